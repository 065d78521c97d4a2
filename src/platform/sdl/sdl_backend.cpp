// The SDL2 window backend.
//
// [SECTION] Key map and text helpers
// [SECTION] Menu label font
// [SECTION] Backend state and layout
// [SECTION] Window
// [SECTION] Events
// [SECTION] Presenting a frame
// [SECTION] Menu strip
// [SECTION] Factory

#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "platform/text_encoding.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

namespace koru {
namespace {

// Sets the window's client size in points. In a browser page the canvas is sized by the page
// (it fills it, and the game is letterboxed inside), so nothing there asks for a size.
void SizeWindow(SDL_Window* window, int width, int height) {
#ifdef __EMSCRIPTEN__
  (void)window;
  (void)width;
  (void)height;
#else
  SDL_SetWindowSize(window, width, height);
#endif
}

// [SECTION] Key map and text helpers

// SDL scan codes name key positions, like DirectInput's; this is the one table between them.
int ScanCodeFromSdl(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return key::k1 + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    return key::kF1 + (code - SDL_SCANCODE_F1);
  }
  switch (code) {
    case SDL_SCANCODE_A:
      return key::kA;
    case SDL_SCANCODE_B:
      return key::kB;
    case SDL_SCANCODE_C:
      return key::kC;
    case SDL_SCANCODE_D:
      return key::kD;
    case SDL_SCANCODE_E:
      return key::kE;
    case SDL_SCANCODE_F:
      return key::kF;
    case SDL_SCANCODE_G:
      return key::kG;
    case SDL_SCANCODE_H:
      return key::kH;
    case SDL_SCANCODE_I:
      return key::kI;
    case SDL_SCANCODE_J:
      return key::kJ;
    case SDL_SCANCODE_K:
      return key::kK;
    case SDL_SCANCODE_L:
      return key::kL;
    case SDL_SCANCODE_M:
      return key::kM;
    case SDL_SCANCODE_N:
      return key::kN;
    case SDL_SCANCODE_O:
      return key::kO;
    case SDL_SCANCODE_P:
      return key::kP;
    case SDL_SCANCODE_Q:
      return key::kQ;
    case SDL_SCANCODE_R:
      return key::kR;
    case SDL_SCANCODE_S:
      return key::kS;
    case SDL_SCANCODE_T:
      return key::kT;
    case SDL_SCANCODE_U:
      return key::kU;
    case SDL_SCANCODE_V:
      return key::kV;
    case SDL_SCANCODE_W:
      return key::kW;
    case SDL_SCANCODE_X:
      return key::kX;
    case SDL_SCANCODE_Y:
      return key::kY;
    case SDL_SCANCODE_Z:
      return key::kZ;
    case SDL_SCANCODE_0:
      return key::k0;
    case SDL_SCANCODE_F11:
      return key::kF11;
    case SDL_SCANCODE_F12:
      return key::kF12;
    case SDL_SCANCODE_RETURN:
      return key::kReturn;
    case SDL_SCANCODE_KP_ENTER:
      return key::kNumpadEnter;
    case SDL_SCANCODE_ESCAPE:
      return key::kEscape;
    case SDL_SCANCODE_SPACE:
      return key::kSpace;
    case SDL_SCANCODE_BACKSPACE:
      return key::kBack;
    case SDL_SCANCODE_TAB:
      return key::kTab;
    case SDL_SCANCODE_UP:
      return key::kUp;
    case SDL_SCANCODE_DOWN:
      return key::kDown;
    case SDL_SCANCODE_LEFT:
      return key::kLeft;
    case SDL_SCANCODE_RIGHT:
      return key::kRight;
    case SDL_SCANCODE_HOME:
      return key::kHome;
    case SDL_SCANCODE_END:
      return key::kEnd;
    case SDL_SCANCODE_PAGEUP:
      return key::kPageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return key::kPageDown;
    case SDL_SCANCODE_INSERT:
      return key::kInsert;
    case SDL_SCANCODE_DELETE:
      return key::kDelete;
    case SDL_SCANCODE_LSHIFT:
      return key::kLShift;
    case SDL_SCANCODE_RSHIFT:
      return key::kRShift;
    case SDL_SCANCODE_LCTRL:
      return key::kLControl;
    case SDL_SCANCODE_RCTRL:
      return key::kRControl;
    case SDL_SCANCODE_LALT:
      return key::kLAlt;
    case SDL_SCANCODE_RALT:
      return key::kRAlt;
    default:
      return -1;
  }
}

int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return kMouseMiddle;
    default:
      return 0;
  }
}

// UTF-8 to code points; a malformed sequence becomes U+FFFD and decoding goes on.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t value = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 7);
    bool good = extra >= 0 && i + extra < text.size();
    for (int k = 1; good && k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      value = value << 6 | (next & 0x3F);
    }
    out.push_back(good ? value : U'\uFFFD');
    i += good ? size_t(extra) + 1 : 1;
  }
  return out;
}

bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// [SECTION] Menu label font

constexpr int kStripPoints = 20;       // height of the menu strip and of a drop-down row
constexpr int kLabelPadPoints = 9;     // space left and right of a label
constexpr int kFontPoints = 13;        // label glyph size
constexpr int kEmptyLabelPoints = 40;  // width of a label with no glyphs (no font)

constexpr uint32_t kStripColour = 0xF0F0F0;
constexpr uint32_t kStripLineColour = 0xC8C8C8;
constexpr uint32_t kOpenItemColour = 0xCCE4F7;
constexpr uint32_t kDropColour = 0xFBFBFB;
constexpr uint32_t kDropBorderColour = 0x969696;
constexpr uint32_t kHoverColour = 0x91C9F7;
constexpr uint32_t kTextColour = 0x141414;
constexpr uint32_t kGreyTextColour = 0x9A9A9A;

// One face found through fontconfig. The pattern carries lang=ja: without it fontconfig
// prefers faces that have no Japanese glyphs at all.
class LabelFont {
 public:
  ~LabelFont() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  bool Load(std::string* error) {
    if (FT_Init_FreeType(&library_) != 0) {
      *error = "FreeType could not start";
      return false;
    }
#ifdef __EMSCRIPTEN__
    // A page has no fontconfig: the face is the one packaged with it.
    std::string path = kBrowserFontFile;
    int index = 0;
#else
    if (!FcInit()) {
      *error = "fontconfig could not start";
      return false;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
      if (match != nullptr) FcPatternDestroy(match);
      *error = "no font found for the window menu";
      return false;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    std::string path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
#endif
    if (FT_New_Face(library_, path.c_str(), index, &face_) != 0) {
      face_ = nullptr;
      *error = "cannot open the menu font " + path;
      return false;
    }
    return true;
  }

  // Renders `utf8` into a strip `height` pixels high: straight-alpha pixels of `colour`, the
  // glyph coverage as alpha. Without a face the label stays empty, of a fixed width.
  void Render(const std::string& utf8, int pixelSize, int height, uint32_t colour,
              std::vector<uint32_t>* pixels, int* width) {
    std::u32string text = DecodeUtf8(utf8);
    if (face_ == nullptr || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize)) != 0) {
      *width = kEmptyLabelPoints * pixelSize / kFontPoints;
      pixels->assign(size_t(*width) * height, 0);
      return;
    }
    // Outlines only: the face's embedded bitmaps are one-bit and look rough beside the rest.
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
    int advance = 0;
    for (char32_t c : text) {
      if (FT_Load_Char(face_, c, flags) == 0) advance += int(face_->glyph->advance.x >> 6);
    }
    *width = std::max(advance, 1);
    pixels->assign(size_t(*width) * height, 0);
    int ascender = int(face_->size->metrics.ascender >> 6);
    int descender = int(-face_->size->metrics.descender >> 6);
    int baseline = (height - ascender - descender) / 2 + ascender;
    int pen = 0;
    for (char32_t c : text) {
      if (FT_Load_Char(face_, c, flags | FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot glyph = face_->glyph;
      const FT_Bitmap& bitmap = glyph->bitmap;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
          int y = baseline - glyph->bitmap_top + int(row);
          if (y < 0 || y >= height) continue;
          for (unsigned column = 0; column < bitmap.width; ++column) {
            int x = pen + glyph->bitmap_left + int(column);
            if (x < 0 || x >= *width) continue;
            uint8_t coverage = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
            uint32_t& p = (*pixels)[size_t(y) * (*width) + x];
            p = std::max(p >> 24, uint32_t(coverage)) << 24 | (colour & 0xFFFFFF);
          }
        }
      }
      pen += int(glyph->advance.x >> 6);
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

struct Label {
  SDL_Texture* texture = nullptr;
  int width = 0;  // window pixels
  int height = 0;
};

}  // namespace

// [SECTION] Backend state and layout

struct SdlBackend::Impl {
  bool videoStarted = false;
  bool closed = false;       // the player closed the window; it stays closed
  bool windowShown = false;  // shown with the first presented frame
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  int frameWidth = 0;
  int frameHeight = 0;
  int gameWidth = 640;
  int gameHeight = 480;

  LabelFont font;
  bool fontTried = false;

  // The window menu as last presented, and its drawn state.
  std::vector<MenuItem> menuItems;
  int menuRevision = -1;
  bool menuVisible = false;
  bool stripShown = false;
  bool borderless = false;     // the covering window of the full-screen modes has no frame
  std::vector<pid_t> openers;  // started xdg-open processes not yet reaped
  int openItem = 0;            // top-level item whose drop-down is open, 0 for none
  std::unordered_map<int, Label> labels;
  float labelScale = 0;
  int hoverX = -1;  // pointer in window pixels, for highlighting
  int hoverY = -1;
  // A button or key let go in the same pump that pressed it (a quick tap) would never be seen
  // down by the frame: its release is kept back until the next pump.
  int pressedThisPump = 0;
  int heldRelease = 0;
  std::array<bool, 256> keyPressedThisPump{};
  std::array<bool, 256> keyHeldRelease{};

  // The game controllers open now, by joystick instance id, each with its own buttons and axes;
  // the engine sees them merged into one pad. A tap within one pump is seen for one reading.
  struct Pad {
    SDL_GameController* controller = nullptr;
    std::array<uint8_t, kPadButtonCount> buttons{};
    std::array<int16_t, kPadAxisCount> axes{};
  };
  bool controllersStarted = false;
  std::unordered_map<SDL_JoystickID, Pad> pads;
  std::array<uint8_t, kPadButtonCount> padPressedThisPump{};

  void OpenPad(int deviceIndex, InputDevice& input) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || pads.count(id) != 0) return;  // SDL may announce a pad twice at start
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    pads[id].controller = controller;
    const char* name = SDL_GameControllerName(controller);
    input.pad.name = name != nullptr ? name : "";
    ++input.pad.connections;
  }

  void ClosePad(SDL_JoystickID id) {
    auto found = pads.find(id);
    if (found == pads.end()) return;
    SDL_GameControllerClose(found->second.controller);
    pads.erase(found);
  }

  void ClosePads() {
    for (auto& [id, pad] : pads) SDL_GameControllerClose(pad.controller);
    pads.clear();
  }

  // Every open pad as one: a button is held when it is held on any pad, and each axis takes the
  // value pushed furthest from rest.
  void MergePads(InputDevice& input) {
    GamepadState& merged = input.pad;
    merged.connected = !pads.empty();
    merged.buttons = padPressedThisPump;
    merged.axes.fill(0);
    for (const auto& [id, pad] : pads) {
      for (size_t b = 0; b < merged.buttons.size(); ++b) merged.buttons[b] |= pad.buttons[b];
      for (size_t a = 0; a < merged.axes.size(); ++a) {
        if (std::abs(int(pad.axes[a])) > std::abs(int(merged.axes[a]))) {
          merged.axes[a] = pad.axes[a];
        }
      }
    }
  }

  // Layout in window pixels, recomputed before every draw and event batch.
  int outputWidth = 0;
  int outputHeight = 0;
  float pixelsPerPoint = 1;
  int strip = 0;
  SDL_Rect game{0, 0, 0, 0};
  std::vector<std::pair<int, SDL_Rect>> topItems;   // id, label area in the strip
  std::vector<std::pair<int, SDL_Rect>> dropItems;  // id, row of the open drop-down
  SDL_Rect dropBox{0, 0, 0, 0};

  // Pacing: a display that reports no rate, a renderer without vsync, or a present that does
  // not block (some virtual displays) is paced by sleeping to a deadline instead.
  bool sleepPacing = false;
  double periodMs = 1000.0 / 60;
  double nextDueMs = 0;
  double lastPresentMs = 0;
  int fastPresents = 0;
  // Something other than the frame changed what the window shows (an exposure, the layout, the
  // menu strip): the next frame is presented even when it is unchanged.
  bool needsPresent = true;
  int hoveredItem = 0;  // the menu item under the pointer, 0 for none

  ~Impl() { DestroyWindow(); }

  static double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // The menu item whose label or drop-down row is under the pointer, 0 for none.
  int HoveredItem() const {
    if (!stripShown) return 0;
    for (const auto* list : {&dropItems, &topItems}) {
      for (const auto& [id, area] : *list) {
        if (Inside(area, hoverX, hoverY)) return id;
      }
    }
    return 0;
  }

  int DisplayIndex() const {
    int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    return index < 0 ? 0 : index;
  }

  void DestroyLabels() {
    for (auto& [id, label] : labels) {
      if (label.texture != nullptr) SDL_DestroyTexture(label.texture);
    }
    labels.clear();
    labelScale = 0;
  }

  void DestroyWindow() {
    DestroyLabels();
    if (frame != nullptr) SDL_DestroyTexture(frame);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    frame = nullptr;
    renderer = nullptr;
    window = nullptr;
    frameWidth = frameHeight = 0;
  }

  bool HasChildren(int id) const {
    return std::any_of(menuItems.begin(), menuItems.end(),
                       [id](const MenuItem& item) { return item.parentId == id && item.id != id; });
  }
  const MenuItem* FindItem(int id) const {
    for (const MenuItem& item : menuItems) {
      if (item.id == id) return &item;
    }
    return nullptr;
  }

  int Points(int points) const { return int(std::lround(points * pixelsPerPoint)); }

  void UpdateLayout() {
    if (window == nullptr || renderer == nullptr) return;
    const SDL_Rect oldGame = game;
    const int oldWidth = outputWidth;
    const int oldHeight = outputHeight;
    const int oldStrip = strip;
    const size_t oldDrop = dropItems.size();
    LayOut();
    if (game.x != oldGame.x || game.y != oldGame.y || game.w != oldGame.w || game.h != oldGame.h ||
        outputWidth != oldWidth || outputHeight != oldHeight || strip != oldStrip ||
        dropItems.size() != oldDrop) {
      needsPresent = true;
    }
  }

  void LayOut() {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    pixelsPerPoint = windowWidth > 0 ? float(outputWidth) / float(windowWidth) : 1.0f;
    if (pixelsPerPoint <= 0) pixelsPerPoint = 1;
    if (labelScale != pixelsPerPoint) RebuildLabels();

    strip = stripShown ? Points(kStripPoints) : 0;
    topItems.clear();
    if (stripShown) {
      int x = 0;
      for (const MenuItem& item : menuItems) {
        if (item.parentId != 0) continue;
        int w = labels[item.id].width + 2 * Points(kLabelPadPoints);
        topItems.push_back({item.id, SDL_Rect{x, 0, w, strip}});
        x += w;
      }
    }
    dropItems.clear();
    dropBox = SDL_Rect{0, 0, 0, 0};
    if (openItem != 0) {
      auto top = std::find_if(topItems.begin(), topItems.end(),
                              [&](const auto& entry) { return entry.first == openItem; });
      if (top == topItems.end()) {
        openItem = 0;
      } else {
        int width = top->second.w;
        for (const MenuItem& item : menuItems) {
          if (item.parentId == openItem && item.id != openItem) {
            width = std::max(width, labels[item.id].width + 4 * Points(kLabelPadPoints));
          }
        }
        int y = strip;
        for (const MenuItem& item : menuItems) {
          if (item.parentId != openItem || item.id == openItem) continue;
          dropItems.push_back({item.id, SDL_Rect{top->second.x + 1, y, width - 2, strip}});
          y += strip;
        }
        dropBox = SDL_Rect{top->second.x, strip, width, y - strip + 1};
      }
    }

    // The game picture: as large as the area below the strip allows, aspect kept, centred.
    int areaHeight = std::max(outputHeight - strip, 0);
    game = SDL_Rect{0, strip, 0, 0};
    if (gameWidth > 0 && gameHeight > 0 && outputWidth > 0 && areaHeight > 0) {
      double scale = std::min(double(outputWidth) / gameWidth, double(areaHeight) / gameHeight);
      game.w = std::max(1, int(std::lround(gameWidth * scale)));
      game.h = std::max(1, int(std::lround(gameHeight * scale)));
      game.x = (outputWidth - game.w) / 2;
      game.y = strip + (areaHeight - game.h) / 2;
    }
  }

  void RebuildLabels() {
    DestroyLabels();
    labelScale = pixelsPerPoint;
    if (renderer == nullptr) return;
    int height = Points(kStripPoints);
    int pixelSize = std::max(Points(kFontPoints), 6);
    std::vector<uint32_t> pixels;
    for (const MenuItem& item : menuItems) {
      Label label;
      font.Render(Cp932ToUtf8(item.label), pixelSize, height,
                  item.enabled ? kTextColour : kGreyTextColour, &pixels, &label.width);
      label.height = height;
      label.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, label.width, height);
      if (label.texture != nullptr) {
        SDL_UpdateTexture(label.texture, nullptr, pixels.data(), label.width * 4);
        SDL_SetTextureBlendMode(label.texture, SDL_BLENDMODE_BLEND);
      }
      labels[item.id] = label;
    }
  }

  // Window points (SDL mouse coordinates) to window pixels.
  void ToPixels(int x, int y, int* px, int* py) const {
    *px = int(std::floor(x * pixelsPerPoint));
    *py = int(std::floor(y * pixelsPerPoint));
  }

  // Window pixels to game pixels; above the picture (the strip) gives negative rows.
  void ToGame(int px, int py, int* gx, int* gy) const {
    if (game.w <= 0 || game.h <= 0) {
      *gx = px;
      *gy = py;
      return;
    }
    *gx = int(std::floor(double(px - game.x) * gameWidth / game.w));
    *gy = int(std::floor(double(py - game.y) * gameHeight / game.h));
  }

  void FillRect(const SDL_Rect& rect, uint32_t colour) {
    SDL_SetRenderDrawColor(renderer, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                           255);
    SDL_RenderFillRect(renderer, &rect);
  }

  void DrawLabel(int id, const SDL_Rect& area) {
    auto found = labels.find(id);
    if (found == labels.end() || found->second.texture == nullptr) return;
    const Label& label = found->second;
    SDL_Rect target{area.x + Points(kLabelPadPoints), area.y + (area.h - label.height) / 2,
                    label.width, label.height};
    SDL_RenderCopy(renderer, label.texture, nullptr, &target);
  }

  void DrawMenu();
  void DrawFrame();
  // Waits for the next frame's time: after a present the display may already have waited; a
  // frame not presented, or a display that does not pace, sleeps to the deadline.
  void Pace(bool presented);
  // Handles a press in the window pixels (px, py); true when the menu took it.
  bool MenuPress(int px, int py, uint8_t button, InputDevice& input);
  void SyncMenu(const WindowMenu& menu);
};

// [SECTION] Window

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL's software renderer draws into the window's own surface; left to itself SDL shows
  // that surface through an OpenGL texture, which on a machine without a graphics processor
  // costs more than the whole frame. The system's own surface (shared memory on X11) is
  // cheaper. Only the default priority, so that the player's environment can still decide.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // Without a graphics processor (no render node) OpenGL is a software rasteriser: showing the
  // frame through it costs more processor time than SDL's own software renderer, and loading
  // it (a compiler for its shaders among it) costs some 60 MB. Again only the default.
  std::error_code noDevice;
  bool renderNode = false;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", noDevice)) {
    renderNode |= entry.path().filename().string().rfind("renderD", 0) == 0 &&
                  ::access(entry.path().c_str(), R_OK | W_OK) == 0;
  }
  if (!renderNode) SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    impl_->videoStarted = true;
  } else {
    lastError_ = std::string("SDL video cannot start: ") + SDL_GetError();
  }
  // Game controllers: SDL's built-in mappings give every known pad (handheld PCs included) the
  // same layout. Pads already plugged in are announced as added with the first events. A
  // system without joystick support plays without pads.
  impl_->controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlBackend::~SdlBackend() {
  CloseAudio();
  bool started = impl_->videoStarted;
  bool controllers = impl_->controllersStarted;
  impl_->ClosePads();
  impl_.reset();
  if (controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::Open(int width, int height, const std::string& titleUtf8, bool /*resizable*/) {
  Impl& s = *impl_;
  if (!s.videoStarted) return false;
  if (s.window != nullptr) Close();
  s.gameWidth = std::max(width, 1);
  s.gameHeight = std::max(height, 1);
  // Always resizable: the picture is scaled to whatever size the player gives the window. It
  // stays hidden until the first frame is presented, so a start-up that fails after the
  // library is up never flashes an empty window.
  s.window = SDL_CreateWindow(titleUtf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              s.gameWidth, s.gameHeight,
                              SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  s.windowShown = false;
  if (s.window == nullptr) {
    lastError_ = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (s.renderer == nullptr) {
    lastError_ = std::string("cannot draw into the window: ") + SDL_GetError();
    s.DestroyWindow();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(s.renderer, &info);
  int rate = RefreshRate();
  s.periodMs = 1000.0 / rate;
  SDL_DisplayMode mode{};
  bool rateKnown = SDL_GetCurrentDisplayMode(s.DisplayIndex(), &mode) == 0 && mode.refresh_rate > 0;
  s.sleepPacing = !rateKnown || (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0;
  s.nextDueMs = 0;
  s.fastPresents = 0;
  if (!s.fontTried) {
    s.fontTried = true;
    std::string error;
    if (!s.font.Load(&error)) lastError_ = error;
  }
  s.closed = false;
  s.menuRevision = -1;
  s.stripShown = false;
  s.openItem = 0;
  SDL_StartTextInput();
  s.UpdateLayout();
  return true;
}

void SdlBackend::Close() {
  if (impl_->window != nullptr) SDL_StopTextInput();
  impl_->DestroyWindow();
}

void SdlBackend::SetTitle(const std::string& titleUtf8) {
  if (impl_->window != nullptr) SDL_SetWindowTitle(impl_->window, titleUtf8.c_str());
}

namespace {

bool WindowIsFree(SDL_Window* window) {
  uint32_t flags = SDL_GetWindowFlags(window);
  return (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0;
}

}  // namespace

void SdlBackend::Resize(int width, int height) {
  Impl& s = *impl_;
  s.gameWidth = std::max(width, 1);
  s.gameHeight = std::max(height, 1);
  if (s.window != nullptr && WindowIsFree(s.window)) {
    SizeWindow(s.window, s.gameWidth, s.gameHeight + (s.stripShown ? kStripPoints : 0));
  }
  s.UpdateLayout();
}

uint32_t SdlBackend::Milliseconds() { return SDL_GetTicks(); }

void SdlBackend::SleepMilliseconds(int ms) {
  if (ms > 0) SDL_Delay(uint32_t(ms));
}

void SdlBackend::DesktopSize(int* width, int* height) {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(impl_->DisplayIndex(), &mode) != 0) {
    mode.w = impl_->gameWidth;
    mode.h = impl_->gameHeight;
  }
  if (width != nullptr) *width = mode.w;
  if (height != nullptr) *height = mode.h;
}

int SdlBackend::RefreshRate() {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(impl_->DisplayIndex(), &mode) != 0 || mode.refresh_rate <= 0) {
    return 60;
  }
  return mode.refresh_rate;
}

void SdlBackend::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::SetFrameStyle(int style) {
  impl_->borderless = style == 4;
  if (impl_->window != nullptr) {
    SDL_SetWindowBordered(impl_->window, impl_->borderless ? SDL_FALSE : SDL_TRUE);
  }
}

bool SdlBackend::SetFullscreen(bool fullscreen) {
  Impl& s = *impl_;
  if (s.window == nullptr) return false;
  // The desktop keeps its own mode: the frame is scaled to it with its aspect ratio kept.
  if (SDL_SetWindowFullscreen(s.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    lastError_ = std::string("full screen refused: ") + SDL_GetError();
    return false;
  }
  if (!fullscreen) {
    // Back at the game's size; the strip comes back with the menu.
    SizeWindow(s.window, s.gameWidth, s.gameHeight + (s.stripShown ? kStripPoints : 0));
  }
  s.UpdateLayout();
  return true;
}

std::vector<DisplayMode> SdlBackend::DisplayModes() {
  std::vector<DisplayMode> modes;
  const int display = impl_->DisplayIndex();
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    const int bits = SDL_BITSPERPIXEL(mode.format) > 16 ? 32 : 16;
    modes.push_back(DisplayMode{mode.w, mode.h, bits});
  }
  if (modes.empty()) return Backend::DisplayModes();
  return modes;
}

int SdlBackend::WorkAreaHeight() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(impl_->DisplayIndex(), &usable) != 0 || usable.h <= 0) {
    return Backend::WorkAreaHeight();
  }
  return usable.h;
}

void SdlBackend::OpenAddress(const std::string& address) {
#ifdef __EMSCRIPTEN__
  // A page starts no processes: the browser opens the address in a new tab.
  BrowserOpenAddress(address);
  return;
#endif
  Impl& s = *impl_;
  // An argument vector, never a command line: nothing in the address is read by a shell.
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) == 0) {
    s.openers.push_back(pid);
  } else {
    lastError_ = "xdg-open could not be started";
  }
}

void SdlBackend::MoveWindowTo(int x, int y) {
  if (impl_->window != nullptr) SDL_SetWindowPosition(impl_->window, x, y);
}

double SdlBackend::WindowScale() {
  Impl& s = *impl_;
  s.UpdateLayout();
  if (s.game.w <= 0 || s.gameWidth <= 0) return 1.0;
  return double(s.game.w) / s.pixelsPerPoint / s.gameWidth;
}

void SdlBackend::SetWindowScale(double scale) {
  Impl& s = *impl_;
  if (s.window == nullptr || !(scale > 0) || scale > 16) return;
  if (!WindowIsFree(s.window)) SDL_RestoreWindow(s.window);
  const bool strip = s.stripShown && !s.borderless;
  SizeWindow(s.window, int(std::lround(s.gameWidth * scale)),
                    int(std::lround(s.gameHeight * scale)) + (strip ? kStripPoints : 0));
  s.UpdateLayout();
}

void SdlBackend::ShowMessageBox(const std::string& titleUtf8, const std::string& textUtf8) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, titleUtf8.c_str(), textUtf8.c_str(),
                           impl_->window);
}

uint32_t SdlBackend::WindowId() const {
  return impl_->window != nullptr ? SDL_GetWindowID(impl_->window) : 0;
}

WindowRect SdlBackend::GameRect() const {
  const SDL_Rect& g = impl_->game;
  return WindowRect{g.x, g.y, g.w, g.h};
}

int SdlBackend::MenuStripHeight() const { return impl_->strip; }

bool SdlBackend::MenuItemRect(int id, WindowRect* rect) const {
  const Impl& s = *impl_;
  for (const auto* list : {&s.topItems, &s.dropItems}) {
    for (const auto& [itemId, area] : *list) {
      if (itemId != id) continue;
      float k = s.pixelsPerPoint;
      *rect = WindowRect{int(area.x / k), int(area.y / k), int(area.w / k), int(area.h / k)};
      return true;
    }
  }
  return false;
}

// [SECTION] Events

bool SdlBackend::PumpEvents(InputDevice& input) {
  Impl& s = *impl_;
  if (s.window == nullptr || s.closed) return false;
  // Openers that have finished are reaped, so none stays behind as a zombie.
  std::erase_if(s.openers, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  s.UpdateLayout();
  SDL_Event event;
  bool open = true;
  input.mouseButtons &= ~s.heldRelease;
  s.heldRelease = 0;
  s.pressedThisPump = 0;
  for (size_t code = 0; code < s.keyHeldRelease.size(); ++code) {
    if (s.keyHeldRelease[code]) input.keys[code] = 0;
  }
  s.keyHeldRelease.fill(false);
  s.keyPressedThisPump.fill(false);
  s.padPressedThisPump.fill(0);
  auto movePointer = [&](int x, int y) {
    int px = 0;
    int py = 0;
    s.ToPixels(x, y, &px, &py);
    s.hoverX = px;
    s.hoverY = py;
    int hovered = s.HoveredItem();
    if (hovered != s.hoveredItem) {
      s.hoveredItem = hovered;
      s.needsPresent = true;  // the strip highlights another item
    }
    s.ToGame(px, py, &input.mouseX, &input.mouseY);
    return std::pair<int, int>(px, py);
  };
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        // Exposed, shown, restored, resized, moved between displays: show the frame again.
        s.needsPresent = true;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            open = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            input.active = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys and buttons released elsewhere never reach this window: let them go now.
            input.active = false;
            input.keys.fill(0);
            input.mouseButtons = 0;
            for (auto& [id, pad] : s.pads) {
              pad.buttons.fill(0);
              pad.axes.fill(0);
            }
            s.openItem = 0;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            s.UpdateLayout();
            break;
          default:
            break;
        }
        break;
      case SDL_MOUSEMOTION:
        movePointer(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN: {
        auto [px, py] = movePointer(event.button.x, event.button.y);
        if (s.MenuPress(px, py, event.button.button, input)) {
          s.needsPresent = true;
        } else {
          input.mouseButtons |= ButtonBit(event.button.button);
          s.pressedThisPump |= ButtonBit(event.button.button);
        }
        break;
      }
      case SDL_MOUSEBUTTONUP: {
        movePointer(event.button.x, event.button.y);
        const int bit = ButtonBit(event.button.button);
        if (s.pressedThisPump & bit) {
          s.heldRelease |= bit;
        } else {
          input.mouseButtons &= ~bit;
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        input.wheelNotches += notches;
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const int code = ScanCodeFromSdl(event.key.keysym.scancode);
        if (code < 0 || size_t(code) >= input.keys.size()) break;
        if (event.type == SDL_KEYDOWN) {
          input.keys[size_t(code)] = 0x80;
          s.keyPressedThisPump[size_t(code)] = true;
        } else if (s.keyPressedThisPump[size_t(code)]) {
          s.keyHeldRelease[size_t(code)] = true;
        } else {
          input.keys[size_t(code)] = 0;
        }
        break;
      }
      case SDL_TEXTINPUT: {
        std::string text;
        Utf8ToCp932(event.text.text, &text);  // what cannot be written in cp932 is dropped
        input.typedText += text;
        input.composingText.clear();
        break;
      }
      case SDL_TEXTEDITING:
        // The input method's composition, shown by the text input until it is committed.
        input.composingText.clear();
        Utf8ToCp932(event.edit.text, &input.composingText);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        s.OpenPad(event.cdevice.which, input);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        s.ClosePad(event.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto pad = s.pads.find(event.cbutton.which);
        const int button = event.cbutton.button;
        if (pad == s.pads.end() || button < 0 || button >= kPadButtonCount) break;
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        pad->second.buttons[size_t(button)] = down ? 1 : 0;
        if (down) s.padPressedThisPump[size_t(button)] = 1;
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        auto pad = s.pads.find(event.caxis.which);
        const int axis = event.caxis.axis;
        if (pad == s.pads.end() || axis < 0 || axis >= kPadAxisCount) break;
        pad->second.axes[size_t(axis)] = event.caxis.value;
        break;
      }
      case SDL_DROPFILE: {
        std::string path;
        // A name that cp932 cannot hold could not be opened again from cp932; leave it out.
        if (event.drop.file != nullptr && Utf8ToCp932(event.drop.file, &path)) {
          input.droppedFiles.push_back(path);
        }
        SDL_free(event.drop.file);
        break;
      }
      default:
        break;
    }
  }
  s.MergePads(input);
  if (!open) {
    input.closeRequested = true;
    s.closed = true;
  }
  return open;
}

bool SdlBackend::Impl::MenuPress(int px, int py, uint8_t button, InputDevice& input) {
  if (!stripShown) return false;
  if (openItem != 0) {
    for (const auto& [id, row] : dropItems) {
      if (!Inside(row, px, py)) continue;
      const MenuItem* item = FindItem(id);
      if (button == SDL_BUTTON_LEFT && item != nullptr && item->enabled) {
        input.menuPicks.push_back(id);
        openItem = 0;
      }
      return true;
    }
    if (Inside(dropBox, px, py)) return true;
    if (py >= strip) {
      // A press outside an open drop-down only closes it, as menus do.
      openItem = 0;
      return true;
    }
  }
  if (py >= strip) return false;
  for (const auto& [id, area] : topItems) {
    if (!Inside(area, px, py)) continue;
    const MenuItem* item = FindItem(id);
    if (button != SDL_BUTTON_LEFT || item == nullptr || !item->enabled) return true;
    if (HasChildren(id)) {
      openItem = openItem == id ? 0 : id;
    } else {
      input.menuPicks.push_back(id);
      openItem = 0;
    }
    return true;
  }
  openItem = 0;
  return true;
}

// [SECTION] Presenting a frame

void SdlBackend::Impl::SyncMenu(const WindowMenu& menu) {
  if (menu.revision == menuRevision && menu.visible == menuVisible) return;
  menuRevision = menu.revision;
  menuVisible = menu.visible;
  menuItems = menu.items;
  bool anyTop = std::any_of(menuItems.begin(), menuItems.end(),
                            [](const MenuItem& item) { return item.parentId == 0; });
  bool shown = menuVisible && anyTop;
  if (shown != stripShown && window != nullptr && WindowIsFree(window) && !borderless) {
    // Keep the game picture at its size: the window grows or shrinks by the strip.
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SizeWindow(window, w, std::max(h + (shown ? kStripPoints : -kStripPoints), 1));
  }
  stripShown = shown;
  needsPresent = true;
  const MenuItem* open = FindItem(openItem);
  if (!shown || open == nullptr || !open->enabled || !HasChildren(openItem)) openItem = 0;
  labelScale = 0;  // labels are rebuilt by the next layout
}

void SdlBackend::Present(const uint32_t* pixels, int width, int height, const WindowMenu& menu) {
  PresentChanged(pixels, width, height, menu, FrameDamage{});
}

void SdlBackend::PresentChanged(const uint32_t* pixels, int width, int height,
                                const WindowMenu& menu, const FrameDamage& damage) {
  Impl& s = *impl_;
  if (s.window == nullptr || s.renderer == nullptr) return;
  if (!s.windowShown) {
    SDL_ShowWindow(s.window);
    s.windowShown = true;
    s.needsPresent = true;
  }
  s.SyncMenu(menu);
  bool changed = false;
  if (pixels != nullptr && width > 0 && height > 0) {
    bool whole = damage.whole;
    if (s.frame == nullptr || s.frameWidth != width || s.frameHeight != height) {
      if (s.frame != nullptr) SDL_DestroyTexture(s.frame);
      s.frame = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
      s.frameWidth = s.frame != nullptr ? width : 0;
      s.frameHeight = s.frame != nullptr ? height : 0;
      whole = true;
    }
    if (s.frame != nullptr) {
      // The texture keeps the last frame: only the boxes that changed are uploaded. Many small
      // boxes go up as the one band of rows that holds them all.
      std::vector<SDL_Rect> boxes;
      if (whole) {
        boxes.push_back(SDL_Rect{0, 0, width, height});
      } else if (damage.boxes.size() > 16) {
        int top = height;
        int bottom = 0;
        for (const ScreenBox& b : damage.boxes) {
          top = std::min(top, b.y1);
          bottom = std::max(bottom, b.y2);
        }
        if (bottom > top) boxes.push_back(SDL_Rect{0, top, width, bottom - top});
      } else {
        for (const ScreenBox& b : damage.boxes) {
          int x1 = std::clamp(b.x1, 0, width);
          int x2 = std::clamp(b.x2, 0, width);
          int y1 = std::clamp(b.y1, 0, height);
          int y2 = std::clamp(b.y2, 0, height);
          if (x2 > x1 && y2 > y1) boxes.push_back(SDL_Rect{x1, y1, x2 - x1, y2 - y1});
        }
      }
      for (const SDL_Rect& box : boxes) {
        SDL_UpdateTexture(s.frame, &box, pixels + size_t(box.y) * width + box.x, width * 4);
      }
      changed = !boxes.empty();
    }
  }
  s.UpdateLayout();
  if (!changed && !s.needsPresent) {
    // The window already shows this frame: wait for the next one without presenting.
    s.Pace(false);
    return;
  }
  s.needsPresent = false;
  s.DrawFrame();
  SDL_RenderPresent(s.renderer);
  s.Pace(true);
}

void SdlBackend::Impl::DrawFrame() {
  // The whole output, as large as it is now: a switch to or from full screen can leave the
  // renderer's viewport at the old size until the window's resize event is handled.
  SDL_RenderSetViewport(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (frame != nullptr && game.w > 0 && game.h > 0) {
    // Whole multiples stay sharp; any other scale is smoothed.
    bool whole = game.w % frameWidth == 0 && game.h % frameHeight == 0;
    SDL_SetTextureScaleMode(frame, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer, frame, nullptr, &game);
  }
  if (stripShown) DrawMenu();
}

void SdlBackend::Impl::Pace(bool presented) {
#ifdef __EMSCRIPTEN__
  // In a page the browser paces: the frame loop gives it its turn until the next animation
  // frame (the engine's clock keeps real time by itself).
  (void)presented;
  BrowserWaitForAnimationFrame();
  return;
#endif
  double now = NowMs();
  if (presented && !sleepPacing) {
    // Presents that return much sooner than the display's period are not being paced.
    fastPresents = now - lastPresentMs < periodMs / 2 ? fastPresents + 1 : 0;
    if (fastPresents >= 10) sleepPacing = true;
    lastPresentMs = now;
    nextDueMs = now;
    if (!sleepPacing) return;
  }
  nextDueMs += periodMs;
  // After a long frame start afresh rather than hurrying to catch up.
  if (nextDueMs < now - periodMs) nextDueMs = now;
  // Sleep to the deadline; the system wakes the thread, nothing spins.
  if (nextDueMs > now) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(nextDueMs - now));
  }
  if (presented) lastPresentMs = NowMs();
}

// [SECTION] Menu strip

void SdlBackend::Impl::DrawMenu() {
  SDL_Rect stripRect{0, 0, outputWidth, strip};
  FillRect(stripRect, kStripColour);
  FillRect(SDL_Rect{0, strip - 1, outputWidth, 1}, kStripLineColour);
  for (const auto& [id, area] : topItems) {
    const MenuItem* item = FindItem(id);
    bool hovered = item != nullptr && item->enabled && Inside(area, hoverX, hoverY);
    if (id == openItem || hovered)
      FillRect(SDL_Rect{area.x, area.y, area.w, area.h - 1}, kOpenItemColour);
    DrawLabel(id, area);
  }
  if (openItem == 0 || dropItems.empty()) return;
  FillRect(dropBox, kDropBorderColour);
  FillRect(SDL_Rect{dropBox.x + 1, dropBox.y, dropBox.w - 2, dropBox.h - 1}, kDropColour);
  for (const auto& [id, row] : dropItems) {
    const MenuItem* item = FindItem(id);
    if (item != nullptr && item->enabled && Inside(row, hoverX, hoverY)) {
      FillRect(row, kHoverColour);
    }
    SDL_Rect area = row;
    area.x += Points(kLabelPadPoints);
    DrawLabel(id, area);
  }
}

bool SdlBackend::ReadWindowPixels(std::vector<uint32_t>* pixels, int* width, int* height) {
  Impl& s = *impl_;
  if (s.renderer == nullptr) return false;
  s.UpdateLayout();
  s.DrawFrame();
  if (s.outputWidth <= 0 || s.outputHeight <= 0) return false;
  pixels->assign(size_t(s.outputWidth) * s.outputHeight, 0);
  if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(),
                           s.outputWidth * 4) != 0) {
    return false;
  }
  for (uint32_t& p : *pixels) p |= 0xFF000000u;
  *width = s.outputWidth;
  *height = s.outputHeight;
  return true;
}

// [SECTION] Factory

std::unique_ptr<Backend> MakeSdlBackend(std::string* error) {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->LastError().empty()) {
    if (error != nullptr) *error = backend->LastError();
    return nullptr;
  }
  // The stand-in drivers start without a screen; a window there would show nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver != nullptr ? driver : "";
  if (name.empty() || name == "dummy" || name == "offscreen" || name == "evdev") {
    if (error != nullptr) *error = "no display (SDL video driver \"" + name + "\")";
    return nullptr;
  }
  if (SDL_GetNumVideoDisplays() < 1) {
    if (error != nullptr) *error = "no display";
    return nullptr;
  }
  return backend;
}

}  // namespace koru
