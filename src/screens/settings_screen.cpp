// [SECTION] Controls
// [SECTION] Pictures
// [SECTION] Font chooser
// [SECTION] The screen

#include "screens/settings_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "core/engine.h"
#include "core/settings.h"
#include "graphics/blend.h"
#include "graphics/picture_cache.h"
#include "platform/text_encoding.h"
#include "present/compose.h"
#include "present/font_set.h"
#include "present/glyph_font.h"
#include "present/message_text.h"
#include "present/transition.h"
#include "screens/system_menu.h"
#include "screens/window_modes.h"
#include "sound/sound.h"

namespace koru {
namespace {

// [SECTION] Controls

SettingsScreenState& Screen(Engine& engine) { return engine.state.settingsScreen; }
// A writable reference into the G variables. The controls below change a setting simply by
// assigning through it.
int32_t& G(Engine& engine, int n) { return engine.state.vars.g[size_t(n)]; }

// Control kinds and the setting each one drives.
enum class Kind { kNone, kWindowMode, kChoice, kSwitch, kSlider, kButton };
// What ControlOf gives for a control number. The numbers are also the indexes of the configured
// settings rectangles.
struct Control {
  Kind kind = Kind::kNone;
  int variable = 0;          // G number (kChoice, kSwitch, kSlider)
  int value = 0;             // the value a choice sets (kWindowMode: the mode)
  bool litWhenZero = false;  // a switch lit while its setting is 0 ("sound on", "heard")
};

// The ranges are fixed. Example: n = 7 lies in 3..10, giving G(61 + 4 / 2) = G63 with the value 4
// % 2 = 0. Numbers outside every range, such as 82 and up, give kNone. Those are left out of the
// focus list and do nothing when clicked.
Control ControlOf(int n) {
  if (n >= 0 && n <= 2) return {Kind::kWindowMode, 0, n};
  if (n >= 3 && n <= 10) return {Kind::kChoice, 61 + (n - 3) / 2, (n - 3) % 2};  // G61..G64
  if (n >= 11 && n <= 13) return {Kind::kChoice, 65, n - 11};
  if (n >= 14 && n <= 18) return {Kind::kChoice, 66, n - 14};
  // Switches 19..22 drive G95..G98 and are lit at 0. Switch 31 drives G68 and is lit at 1.
  // Switches 32..47 drive G70..G85 and are lit at 0.
  if (n >= 19 && n <= 22) return {Kind::kSwitch, 95 + n - 19, 0, true};
  if (n >= 23 && n <= 27) return {Kind::kSlider, 90 + n - 23};
  if (n == 29) return {Kind::kSlider, 67};
  if (n == 31) return {Kind::kSwitch, 68, 0, false};
  if (n >= 32 && n <= 47) return {Kind::kSwitch, 70 + n - 32, 0, true};
  // Four groups of four choices for G86..G89. These are the variables copied from the configured
  // group variables when the screen opens and copied back when it closes. Example: n = 58 gives
  // G(86 + 10 / 4) = G88 with the value 10 % 4 = 2.
  if (n >= 48 && n <= 63) return {Kind::kChoice, 86 + (n - 48) / 4, (n - 48) % 4};
  if (n == 71) return {Kind::kSlider, 69};
  if (n == 72) return {Kind::kSwitch, 59, 0, true};
  if (n >= 73 && n <= 80) return {Kind::kChoice, 54 + (n - 73) / 2, (n - 73) % 2};  // G54..G57
  if (n == 81) return {Kind::kSlider, 58};
  // Buttons carry no variable. ActOnControl tells them apart by their number.
  if (n == 28 || n == 30 || (n >= 64 && n <= 70)) return {Kind::kButton};
  return {};
}

bool Present(const Engine& engine, int n) { return engine.state.config.SettingsRectPresent(n); }
const ConfigRect& RectOf(const Engine& engine, int n) {
  return engine.state.config.settingsRects[size_t(n)];
}
// Half-open test: the right and bottom edges lie outside, so two rectangles that touch never both
// hold the pointer.
bool Inside(int x, int y, const ConfigRect& r) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

// A slider's left or right step button: placed by the configured offsets from the slider's
// top-left corner, all of the configured size.
ConfigRect StepRect(const Engine& engine, int n, int part) {
  // The extras are the left button's offset [0], [1], the right button's offset [2], [3], and the
  // size [4], [5]. Example: a slider at (100, 50) with extras {-20, 0, 110, 0, 16, 16} has its
  // left button at (80, 50)-(96, 66). Step buttons are used only when extras[4] is not 0.
  const auto& extra = engine.state.config.settingsExtras;
  const ConfigRect& r = RectOf(engine, n);
  const int dx = part == kStepLeft ? extra[0] : extra[2];
  const int dy = part == kStepLeft ? extra[1] : extra[3];
  return ConfigRect{r.x1 + dx, r.y1 + dy, r.x1 + dx + extra[4], r.y1 + dy + extra[5]};
}

// The window-mode choice that stands for the mode in force. Modes 1 and 2 behave alike and
// the covering window (3, from W or "最大化") is full screen to the player, so a game that offers
// one full-screen choice shows it lit in all three: the mode's own choice when present, else
// the first full-screen choice present. -1 when there is none.
int WindowModeChoice(const Engine& engine) {
  const int mode = engine.state.display.windowMode;
  if (mode == 0) return 0;
  if ((mode == 1 || mode == 2) && Present(engine, mode)) return mode;
  // Reached for mode 3, or for mode 1 or 2 whose own choice is not configured. Example: mode 3
  // with only choice 2 present returns 2, so that choice is drawn lit.
  for (int n : {1, 2}) {
    if (Present(engine, n)) return n;
  }
  return -1;
}

// A choice is lit while its variable holds its value, and a switch according to litWhenZero.
// Sliders and buttons are never lit; a slider shows its value through the knob.
bool Lit(Engine& engine, int n) {
  const Control c = ControlOf(n);
  switch (c.kind) {
    case Kind::kWindowMode:
      return WindowModeChoice(engine) == n;
    case Kind::kChoice:
      return G(engine, c.variable) == c.value;
    case Kind::kSwitch:
      return c.litWhenZero ? G(engine, c.variable) == 0 : G(engine, c.variable) == 1;
    default:
      return false;
  }
}

// Slider value from the pointer: a step button moves it by 26 per call; the track maps the
// pointer so that the knob's centre follows it, with 0 and 255 at the two ends.
void SlideFromPointer(Engine& engine, int n) {
  SettingsScreenState& screen = Screen(engine);
  int32_t& value = G(engine, ControlOf(n).variable);
  // stepPart comes from the hover pass. Both steps stop at the ends: for example 240 + 26 gives
  // 255.
  if (screen.stepPart == kStepLeft) {
    value = std::max(0, value - 26);
  } else if (screen.stepPart == kStepRight) {
    value = std::min(255, value + 26);
  } else {
    const ConfigRect& r = RectOf(engine, n);
    const int k = screen.knobWidth;
    const int h = k / 2;
    const int x = engine.state.input.mouseX;
    // track is how far the knob's left edge can travel. Example: x1 = 100, x2 = 360 and a knob 20
    // wide give h = 10 and track = 240. A pointer at 230 gives (230 - 100 - 10) * 255 / 240 = 127.
    // Below 110 the value is 0; from 350 on it is 255.
    const int track = r.x2 - r.x1 - k;
    if (x < r.x1 + h || track <= 0) {
      value = 0;
    } else if (x < r.x2 - h) {
      value = std::clamp((x - r.x1 - h) * 255 / track, 0, 255);
    } else {
      value = 255;
    }
  }
  // Only sliders 23..27 (G90..G94) pass through ApplyVolumes. The other sliders change only their
  // G variable here.
  if (n >= 23 && n <= 27) ApplyVolumes(engine);
}

// [SECTION] Pictures

// The picture blended onto a fresh capture of the scene, which then stands for the picture. A
// missing picture leaves the bare scene.
int Composite(Engine& engine, int picture) {
  // Called while the screen is still closed, so each call takes a new capture of the scene behind
  // the screen. The returned image is the one the screen keeps and draws.
  Platform& platform = engine.platform;
  CaptureScene(engine);
  const int capture = engine.state.graphics.captureImage;
  MemoryImage* target = platform.GetMemoryImage(capture);
  if (!target) return picture;
  if (picture != -1) BlendMemoryImage(*target, 0, 0, *platform.ReadMemoryImage(picture));
  // The capture is the whole screen: opaque wherever the scene left its alpha at 0.
  for (uint32_t& pixel : target->pixels) pixel |= 0xFF000000u;
  // Clearing captureImage hands the capture to the caller. From then on the caller's slot in
  // memoryImages holds it.
  engine.state.graphics.captureImage = -1;  // kept by the screen from here on
  return capture;
}

void LoadScreenPictures(Engine& engine) {
  SettingsScreenState& screen = Screen(engine);
  Platform& platform = engine.platform;
  // Pictures from an earlier opening are released before the new ones are made.
  for (int& image : screen.memoryImages) ReleaseMemoryImage(platform, &image);
  const int base = LoadSystemPicture(engine, "sys_cfg1");
  const int lit = LoadSystemPicture(engine, "sys_cfg2");
  const int knob = LoadSystemPicture(engine, "sys_cfg3");
  // sys_cfg4 is optional and is looked up first, so its absence loads nothing. Without it,
  // DrawSettingsScreen draws the hovered control from the lit picture at half strength.
  const bool hasHover = FindPictureEntry(engine.state.archives, "sys_cfg4").found;
  const int hover = hasHover ? LoadSystemPicture(engine, "sys_cfg4") : -1;
  screen.knobWidth = 0;
  // The knob width is 0 when there is no knob. Both the slider mapping and the knob placement
  // subtract it.
  if (knob != -1) platform.GetMemoryImageSize(knob, &screen.knobWidth, nullptr);
  screen.memoryImages[kSettingsPicKnob] = knob;
  screen.memoryImages[kSettingsPicBase] = Composite(engine, base);
  screen.memoryImages[kSettingsPicLit] = Composite(engine, lit);
  screen.hoverFromLit = hover == -1;
  if (!screen.hoverFromLit) screen.memoryImages[kSettingsPicHover] = Composite(engine, hover);
  // The loaded pictures served only as sources for the composites and are deleted here. The knob
  // is kept as it was loaded, because it is drawn over the screen.
  for (int picture : {base, lit, hover}) {
    if (picture != -1) platform.DeleteMemoryImage(picture);
  }
}

// [SECTION] Font chooser

constexpr int kChooserColumnWidth = 200;
constexpr int kChooserRowHeight = 20;
constexpr int kChooserHeader = 32;
constexpr int kChooserRowsPerColumn = 16;
// 48 names per page are 3 columns of 16 rows. Entry e sits in column e / 16 and row e % 16, both
// when drawing and when hit-testing.
constexpr int kChooserNamesPerPage = 48;
// Colours are 0xAARRGGBB. The panel fill is slightly translucent, while the lettering colours are
// opaque.
constexpr uint32_t kChooserFill = 0xF4404040u;
constexpr uint32_t kChooserHovered = 0xFFFFFF00u;
constexpr uint32_t kChooserChosen = 0xFF00FF00u;
constexpr uint32_t kChooserPlain = 0xFFD0D0D0u;

struct HeaderItem {
  int item;
  int left, right;  // the item's span on the header line
  const char* label;
};
// Spans are in panel pixels within the 32-pixel header. The two page arrows come last. With a
// single page, drawing skips them and hit-testing stops at them, through the test h.item >=
// kChooserPrevPage.
constexpr HeaderItem kHeader[] = {
    {kChooserBold, 0, 54, "太字"},      {kChooserSizeNormal, 54, 84, "普"},
    {kChooserSizeLarge, 84, 114, "大"}, {kChooserSizeSmall, 114, 154, "小"},
    {kChooserApply, 154, 200, "適用"},  {kChooserPrevPage, 200, 244, "←"},
    {kChooserNextPage, 244, 284, "→"}};

FontSet& Font(Engine& engine) { return MessageFont(engine); }
const std::vector<std::string>& FontNames(Engine& engine) { return Font(engine).installedFonts; }

// Built once: non-empty cells marks the font as made. A failure is reported, and any later call
// tries again while cells is still empty.
void EnsureGlyphFont(Engine& engine) {
  GlyphFont& glyphs = engine.state.glyphFont;
  if (!glyphs.cells.empty()) return;
  std::string why;
  if (!BuildGlyphFont(glyphs, &why))
    engine.reporter.Report("settings screen: no lettering: " + why);
}

// Redraws the whole panel into its memory image, then remakes the drawable image. It runs on
// opening, on a change of hovered item and after every click that leaves the chooser open. The
// colours rank hovered above chosen above plain.
void DrawChooserPanel(Engine& engine) {
  FontChooserState& chooser = Screen(engine).chooser;
  Platform& platform = engine.platform;
  MemoryImage* panel = platform.GetMemoryImage(chooser.memoryImage);
  if (!panel) return;
  const GlyphFont& glyphs = engine.state.glyphFont;
  FillMemoryImageRect(*panel, 0, 0, panel->width, panel->height, kChooserFill);
  OutlineMemoryImageRect(*panel, 0, 0, panel->width, panel->height, 0xFFFFFFFFu);
  const std::vector<std::string>& names = FontNames(engine);
  // Only the current page is drawn. For example, page 1 shows names 48..95.
  const int first = chooser.page * kChooserNamesPerPage;
  for (int e = 0; e < kChooserNamesPerPage && first + e < int(names.size()); ++e) {
    const uint32_t colour = chooser.hovered == e            ? kChooserHovered
                            : chooser.selected == first + e ? kChooserChosen
                                                            : kChooserPlain;
    // Entry e = 17 lies in column 1, row 1, so it is drawn at (208, 52). The width limit is 180.
    DrawGlyphText(glyphs, names[size_t(first + e)], kChooserColumnWidth * (e / 16) + 8,
                  kChooserRowHeight * (e % 16) + kChooserHeader, *panel, colour, 180);
  }
  for (const HeaderItem& h : kHeader) {
    if (h.item >= kChooserPrevPage && chooser.pages <= 1) continue;
    // Bold is shown chosen while G52 is not 0. A size is shown chosen while G53 equals its offset
    // from kChooserSizeNormal, which is the value ChooserClick stores for it.
    const bool chosen = (h.item == kChooserBold && G(engine, 52) != 0) ||
                        (h.item >= kChooserSizeNormal && h.item <= kChooserSizeSmall &&
                         G(engine, 53) == h.item - kChooserSizeNormal);
    const uint32_t colour = chooser.hovered == h.item ? kChooserHovered
                            : chosen                  ? kChooserChosen
                                                      : kChooserPlain;
    DrawGlyphText(glyphs, Cp932Text(h.label), h.left + 4, 4, *panel, colour, h.right - h.left + 16);
  }
  RemakeImage(platform, &chooser.image, chooser.memoryImage);
}

// G52 and G53 are saved first, so that a cancelled chooser can put them back.
void OpenFontChooser(Engine& engine) {
  FontChooserState& chooser = Screen(engine).chooser;
  const GameState& state = engine.state;
  const std::vector<std::string>& names = FontNames(engine);
  const int n = static_cast<int>(names.size());
  chooser.boldAtOpening = G(engine, 52);
  chooser.sizeAtOpening = G(engine, 53);
  // Columns and pages hold what the list needs, no empty column or page after a full one.
  chooser.rows = std::min(n, kChooserRowsPerColumn);
  // Example: 20 fonts give 16 rows, 2 columns, 1 page and a panel of 400 x 352. 100 fonts give 3
  // columns (the clamp) and 3 pages. No fonts give 0 rows, 1 column and 1 page, a 200 x 32 panel
  // with only the header.
  chooser.columns = std::clamp((n + kChooserRowsPerColumn - 1) / kChooserRowsPerColumn, 1, 3);
  chooser.pages = std::max(1, (n + kChooserNamesPerPage - 1) / kChooserNamesPerPage);
  chooser.width = chooser.columns * kChooserColumnWidth;
  chooser.height = chooser.rows * kChooserRowHeight + kChooserHeader;
  // Centred, then shifted 8 pixels to the left by the extra 16.
  chooser.x = (state.display.gameWidth - chooser.width - 16) / 2;
  chooser.y = (state.display.gameHeight - chooser.height) / 2;
  const auto at = std::find(names.begin(), names.end(), MessageFont(engine).faceName);
  // selected is -1 when the face in use is not among the installed names; the chooser then opens
  // on page 0.
  chooser.selected = at == names.end() ? -1 : static_cast<int>(at - names.begin());
  chooser.page = chooser.selected < 0 ? 0 : chooser.selected / kChooserNamesPerPage;
  chooser.hovered = kChooserNone;
  // A panel left from an earlier opening is released before one of the new size is made.
  ReleaseMemoryImage(engine.platform, &chooser.memoryImage);
  chooser.memoryImage = engine.platform.MakeMemoryImage(chooser.width, chooser.height);
  chooser.open = true;
  EnsureGlyphFont(engine);
  DrawChooserPanel(engine);
}

// restore is true for a cancel: a click outside the chooser, or the screen closing. It is false
// for Apply and for the image remake, which keep the G52 and G53 chosen here.
void CloseFontChooser(Engine& engine, bool restore) {
  FontChooserState& chooser = Screen(engine).chooser;
  if (!chooser.open) return;
  if (restore) {
    G(engine, 52) = chooser.boldAtOpening;
    G(engine, 53) = chooser.sizeAtOpening;
  }
  ReleaseImage(engine.platform, &chooser.image);
  ReleaseMemoryImage(engine.platform, &chooser.memoryImage);
  chooser.open = false;
  chooser.hovered = kChooserNone;
}

// Returns a header item, an entry 0..47 on the current page, or kChooserNone. Example: a panel
// point (250, 72) is row (72 - 32) / 20 = 2 and column 1, so e = 18. That counts only if page * 48
// + 18 is below the number of names.
int ChooserItemAt(Engine& engine, int x, int y) {
  const FontChooserState& chooser = Screen(engine).chooser;
  x -= chooser.x;
  y -= chooser.y;
  if (x < 0 || y < 0 || x >= chooser.width || y >= chooser.height) return kChooserNone;
  if (y < kChooserHeader) {
    for (const HeaderItem& h : kHeader) {
      // Uses the same rule as drawing, so arrows that are not drawn cannot be hit.
      if (h.item >= kChooserPrevPage && chooser.pages <= 1) break;
      if (x >= h.left && x < h.right) return h.item;
    }
    return kChooserNone;
  }
  const int e = (y - kChooserHeader) / kChooserRowHeight + 16 * (x / kChooserColumnWidth);
  const int index = chooser.page * kChooserNamesPerPage + e;
  // Empty space after the last name of the last page counts as nothing.
  return index < static_cast<int>(FontNames(engine).size()) ? e : kChooserNone;
}

void ChooserHover(Engine& engine) {
  FontChooserState& chooser = Screen(engine).chooser;
  const int item = ChooserItemAt(engine, engine.state.input.mouseX, engine.state.input.mouseY);
  // The panel is redrawn only when the item under the pointer changes.
  if (item == chooser.hovered) return;
  chooser.hovered = item;
  DrawChooserPanel(engine);
}

constexpr const char* kBuildCaption = "フォントを作成しています…";
constexpr int kBuildCaptionWidth = 320;

// The message font made anew with `faceName`, G52's boldness and G53's size, the screen showing
// a progress bar over its picture while the glyphs render.
void RebuildMessageFont(Engine& engine, const std::string& faceName) {
  GameState& state = engine.state;
  SettingsScreenState& screen = state.settingsScreen;
  Platform& platform = engine.platform;
  FontSet& font = Font(engine);
  // The size step comes from G53 and the configured size step. The face kMeiryoFaceName gets one
  // step more, and the result is clamped to the allowed range.
  int step = FontStepFor(G(engine, 53), state.config.FontSizeStep());
  if (faceName == kMeiryoFaceName) step += 1;  // as at start-up: that face runs small
  step = std::clamp(step, kMinFontStep, kMaxFontStep);
  ConfigureFontSet(font, faceName, step, state.machine.fontPrimitive, G(engine, 52) != 0);
  state.machine.fontName = faceName;  // for this run only: the settings file keeps its own
  state.machine.fontStep = step;
  // The words over the bar, lettered once for the whole build.
  EnsureGlyphFont(engine);
  const std::string caption = Cp932Text(kBuildCaption);
  // The caption is lettered into a memory image and turned into the drawable buildCaptionImage,
  // which DrawProgressBar shows. The memory copy is released at once.
  int captionMemory = platform.MakeMemoryImage(kBuildCaptionWidth, kGlyphFontCell);
  if (MemoryImage* image = platform.GetMemoryImage(captionMemory)) {
    DrawGlyphText(state.glyphFont, caption, 0, 0, *image, 0xFFFFFFFFu, kBuildCaptionWidth);
    screen.buildCaptionImage = platform.ImageFromMemoryImage(captionMemory);
  }
  ReleaseMemoryImage(platform, &captionMemory);
  std::string why;
  // For each progress report, the callback stores done and total, handles window messages, and
  // composes and shows a whole frame. While buildTotal is above 0, DrawSettingsScreen draws only
  // the base and the bar.
  const bool built = BuildFontSet(font, &why, [&](int done, int total) {
    screen.buildDone = done;
    screen.buildTotal = total;
    platform.ProcessWindowMessages();
    ComposeFrame(engine);
    platform.ShowBackBuffer();
  });
  // Setting buildTotal back to 0 ends the bar, and the controls are drawn again.
  screen.buildDone = screen.buildTotal = 0;
  ReleaseImage(platform, &screen.buildCaptionImage);
  // The face and step were already stored in the machine settings above, whether or not the build
  // succeeds.
  if (!built) engine.reporter.Report("settings screen: the message font: " + why);
}

// Any press other than a left click on an item cancels and restores G52 and G53. That includes a
// right click, or a left click outside the panel.
void ChooserClick(Engine& engine, int pressedButtons) {
  FontChooserState& chooser = Screen(engine).chooser;
  const int item = (pressedButtons & kMouseLeft) ? chooser.hovered : kChooserNone;
  if (item == kChooserNone) {
    CloseFontChooser(engine, true);
    return;
  }
  if (item >= 0 && item < kChooserNamesPerPage) {
    // Choosing a name only marks it; nothing is rebuilt until Apply.
    chooser.selected = chooser.page * kChooserNamesPerPage + item;
  } else if (item == kChooserBold) {
    G(engine, 52) = G(engine, 52) == 0 ? 1 : 0;
  } else if (item >= kChooserSizeNormal && item <= kChooserSizeSmall) {
    G(engine, 53) = item - kChooserSizeNormal;
  } else if (item == kChooserPrevPage) {
    // The page arrows wrap around: with 3 pages, going back from page 0 reaches page 2.
    chooser.page = (chooser.page + chooser.pages - 1) % chooser.pages;
  } else if (item == kChooserNextPage) {
    chooser.page = (chooser.page + 1) % chooser.pages;
  } else if (item == kChooserApply) {
    const std::vector<std::string>& names = FontNames(engine);
    // With no valid name chosen, the face in use is rebuilt, so changes to bold and size still
    // take effect.
    const std::string face = chooser.selected >= 0 && chooser.selected < int(names.size())
                                 ? names[size_t(chooser.selected)]
                                 : Font(engine).faceName;
    // Closed without restoring, so the rebuild reads the G52 and G53 set here.
    CloseFontChooser(engine, false);
    RebuildMessageFont(engine, face);
    return;
  }
  // Recomputed after the click, because a page change alters what lies under the pointer.
  chooser.hovered = ChooserItemAt(engine, engine.state.input.mouseX, engine.state.input.mouseY);
  DrawChooserPanel(engine);
}

// [SECTION] The screen

void ActOnControl(Engine& engine, int n) {
  GameState& state = engine.state;
  SettingsScreenState& screen = state.settingsScreen;
  const Control c = ControlOf(n);
  switch (c.kind) {
    case Kind::kWindowMode:
      // For kSettingsInputLockFrames frames, hover and clicks are ignored. SettingsScreenStep
      // counts the lock down.
      SetWindowMode(engine, c.value);
      screen.inputLock = kSettingsInputLockFrames;
      return;
    case Kind::kChoice:
      G(engine, c.variable) = c.value;
      return;
    case Kind::kSwitch:
      // Toggles between 0 and 1. Any value other than 0 becomes 0.
      G(engine, c.variable) = G(engine, c.variable) == 0 ? 1 : 0;
      if (n == 19) {
        // The music starts again from the top, so that the new switch is heard at once.
        const int music = state.vars.s[808];
        PlayMusic(engine, 0);
        PlayMusic(engine, music);
      }
      // Switches 19..22 (G95..G98) are applied to the sound at once.
      if (n >= 19 && n <= 22) ApplyVolumes(engine);
      return;
    case Kind::kSlider:
      // The keyboard or a gamepad put the pointer on the knob: Enter there leaves the value
      // (Left and Right move it).
      if (state.input.focusDrivesPointer && screen.stepPart == kStepNone) return;
      SlideFromPointer(engine, n);
      return;
    case Kind::kButton:
      break;
    default:
      return;
  }
  // 28 plays a test voice and 30 opens the font chooser. 64, 69 and 70 close and keep; 65 closes
  // and cancels. 66 resets to defaults with the screen left open. 67 and 68 close and keep, then
  // ask the title or quit question.
  switch (n) {
    case 28:
      PlayVoice(engine, "CV_TEST");
      break;
    case 30:
      OpenFontChooser(engine);
      break;
    case 64:
    case 69:
    case 70:
      CloseSettingsScreen(engine, true);
      break;
    case 65:
      CloseSettingsScreen(engine, false);
      break;
    case 66:
      RestoreDefaultSettings(engine);
      break;
    case 67:
      CloseSettingsScreen(engine, true);
      AskPanel(engine, PanelText(kPanelTitle), kPanelTitle);
      break;
    case 68:
      CloseSettingsScreen(engine, true);
      AskPanel(engine, PanelText(kPanelQuit), kPanelQuit);
      break;
    default:
      break;
  }
}

// The bar is 3/5 of the game width and 24 high, centred in the game area. Example: a width of 800
// gives w = 480 at originX + 160.
void DrawProgressBar(Engine& engine) {
  const SettingsScreenState& screen = Screen(engine);
  Platform& platform = engine.platform;
  const GameState& state = engine.state;
  const int w = state.display.gameWidth * 3 / 5, h = 24;
  const int x = state.display.originX + (state.display.gameWidth - w) / 2;
  const int y = state.display.originY + (state.display.gameHeight - h) / 2;
  // A 64-bit product keeps large glyph counts from overflowing, and max(1, ...) covers a total of
  // 0. Example: w = 480 with 30 of 120 done fills 476 * 30 / 120 = 119 pixels.
  const int filled = int(int64_t{w - 4} * screen.buildDone / std::max(1, screen.buildTotal));
  // A dark box behind the caption and the bar, so that both read over any screen picture.
  platform.SetDrawBlend(kBlendAlpha, 220);
  platform.DrawRectangle(x - 12, y - kGlyphFontCell - 20, x + w + 12, y + h + 12, 0x181818, true);
  platform.SetDrawBlend(kBlendNone, 255);
  platform.DrawRectangle(x, y, x + w, y + h, 0xFFFFFF, false);
  if (filled > 0) platform.DrawRectangle(x + 2, y + 2, x + 2 + filled, y + h - 2, 0x60C060, true);
  if (screen.buildCaptionImage != -1) {
    platform.DrawImage(x, y - kGlyphFontCell - 8, screen.buildCaptionImage, true);
  }
}

}  // namespace

void OpenSettingsScreen(Engine& engine) {
  GameState& state = engine.state;
  SettingsScreenState& screen = state.settingsScreen;
  const GameConfig& config = state.config;
  // Does nothing while another overlay is up or the screen is already open.
  if (state.modes.screenOverlay != kOverlayNone || screen.open) return;

  RefreshWindowMenu(engine, 3);
  CompleteLine(engine);
  StartTransition(engine, 1);
  // Runs while open is still false. Since DrawSettingsScreen returns while the screen is closed,
  // it adds nothing to the scenes captured here.
  LoadScreenPictures(engine);
  screen.open = true;
  RemakeSettingsImages(engine);

  // G86..G89 are loaded from the configured group variables. CloseSettingsScreen writes them back
  // whether it keeps or cancels.
  for (int j = 0; j < 4; ++j) {
    G(engine, 86 + j) =
        ReadVar(state.vars, config.settingsGroupVariable[size_t(j)], engine.reporter);
  }
  // The G range and the window mode are saved here; a cancelling close puts them back.
  for (int n = kSettingsBackupFirst; n <= kSettingsBackupLast; ++n) {
    screen.backup[size_t(n - kSettingsBackupFirst)] = G(engine, n);
  }
  screen.backupWindowMode = state.display.windowMode;
  // Step buttons exist only when their configured width is not 0.
  screen.stepButtons = config.settingsExtras[4] != 0;
  screen.hovered = -1;
  screen.stepPart = kStepNone;
  screen.inputLock = 0;
  state.modes.screenOverlay = kOverlaySettings;
}

void UpdateSettingsHover(Engine& engine) {
  GameState& state = engine.state;
  SettingsScreenState& screen = state.settingsScreen;
  if (!screen.open || screen.inputLock > 0) return;
  if (screen.chooser.open) {
    ChooserHover(engine);
    return;
  }
  const int x = state.input.mouseX, y = state.input.mouseY;
  screen.hovered = -1;
  screen.stepPart = kStepNone;
  // The lowest-numbered control under the pointer wins. The loop test also ends the search once a
  // step button matched, since the inner break leaves only the loop over the two parts.
  for (int n = 0; n < kSettingsControls && screen.hovered < 0; ++n) {
    if (!Present(engine, n)) continue;
    if (Inside(x, y, RectOf(engine, n))) {
      screen.hovered = n;
      break;
    }
    if (screen.stepButtons && ControlOf(n).kind == Kind::kSlider) {
      for (int part : {kStepLeft, kStepRight}) {
        if (Inside(x, y, StepRect(engine, n, part))) {
          screen.hovered = n;
          screen.stepPart = part;
          break;
        }
      }
    }
  }
  // Holding the left button while the pointer moves drags the hovered slider, so its value follows
  // the pointer.
  if ((state.input.mouseButtons & kMouseLeft) && screen.hovered >= 0 &&
      ControlOf(screen.hovered).kind == Kind::kSlider) {
    SlideFromPointer(engine, screen.hovered);
  }
}

void ClickSettingsScreen(Engine& engine, int pressedButtons) {
  SettingsScreenState& screen = Screen(engine);
  if (!screen.open || screen.inputLock > 0) return;
  if (screen.chooser.open) {
    ChooserClick(engine, pressedButtons);
    return;
  }
  // A right click anywhere cancels, restoring the backed-up settings.
  if (pressedButtons & kMouseRight) {
    CloseSettingsScreen(engine, false);
    return;
  }
  if ((pressedButtons & kMouseLeft) && screen.hovered >= 0) ActOnControl(engine, screen.hovered);
}

// Draws in this order: the base picture, which is the captured scene with sys_cfg1 blended in.
// During a font build it then draws only the bar, and with the chooser open only its panel.
// Otherwise it draws lit controls, then the hovered control, then the knobs.
void DrawSettingsScreen(Engine& engine) {
  GameState& state = engine.state;
  const SettingsScreenState& screen = state.settingsScreen;
  if (!screen.open) return;
  Platform& platform = engine.platform;
  const int ox = state.display.originX, oy = state.display.originY;
  const auto& images = screen.images;
  auto part = [&](int image, const ConfigRect& r, bool transparent) {
    // The pictures share the screen's layout, so each part copies the same rectangle from its
    // picture to the same place, offset by the game origin. Empty rectangles are skipped.
    if (image != -1 && r.x2 > r.x1 && r.y2 > r.y1) {
      platform.DrawImageRect(ox + r.x1, oy + r.y1, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, image,
                             transparent);
    }
  };

  platform.SetDrawBlend(kBlendNone, 255);
  if (images[kSettingsPicBase] != -1) platform.DrawImage(ox, oy, images[kSettingsPicBase], false);
  if (screen.buildTotal > 0) {
    DrawProgressBar(engine);
    return;
  }
  if (screen.chooser.open) {
    if (screen.chooser.image != -1) {
      platform.DrawImage(ox + screen.chooser.x, oy + screen.chooser.y, screen.chooser.image, true);
    }
    return;
  }
  for (int n = 0; n < kSettingsControls; ++n) {
    if (Present(engine, n) && Lit(engine, n))
      part(images[kSettingsPicLit], RectOf(engine, n), false);
  }
  if (screen.hovered >= 0) {
    const int n = screen.hovered;
    // Without sys_cfg4, the hovered control is the lit picture at alpha 128. Step buttons are
    // drawn with transparency, controls without.
    if (screen.hoverFromLit) {
      platform.SetDrawBlend(kBlendAlpha, 128);
      part(images[kSettingsPicLit], RectOf(engine, n), false);
      if (screen.stepPart != kStepNone) {
        part(images[kSettingsPicLit], StepRect(engine, n, screen.stepPart), true);
      }
      platform.SetDrawBlend(kBlendNone, 255);
    } else {
      part(images[kSettingsPicHover], RectOf(engine, n), false);
      if (screen.stepPart != kStepNone) {
        part(images[kSettingsPicHover], StepRect(engine, n, screen.stepPart), true);
      }
    }
  }
  const int knob = images[kSettingsPicKnob];
  if (knob == -1) return;
  for (int n : {23, 24, 25, 26, 27, 29, 71, 81}) {
    if (!Present(engine, n)) continue;
    const ConfigRect& r = RectOf(engine, n);
    const int value = std::clamp(G(engine, ControlOf(n).variable), 0, 255);
    // Example: a rectangle 260 wide with a knob 20 wide puts value 128 at x1 + 128 * 240 / 256 =
    // x1 + 120.
    platform.DrawImage(ox + r.x1 + value * (r.x2 - r.x1 - screen.knobWidth) / 256, oy + r.y1, knob,
                       true);
  }
}

void CloseSettingsScreen(Engine& engine, bool keep) {
  GameState& state = engine.state;
  SettingsScreenState& screen = state.settingsScreen;
  Platform& platform = engine.platform;
  if (!screen.open) return;
  // The chooser is closed first, with restore, so bold and size changes that were not applied are
  // undone.
  CloseFontChooser(engine, true);
  for (int& image : screen.images) ReleaseImage(platform, &image);
  for (int& image : screen.memoryImages) ReleaseMemoryImage(platform, &image);
  screen.open = false;
  screen.hovered = -1;
  screen.stepPart = kStepNone;
  screen.inputLock = 0;
  state.modes.screenOverlay = kOverlayNone;
  RefreshWindowMenu(engine, 0);

  // Keeping stores the window mode in the registry under CFG_SCR. Cancelling puts back the
  // backed-up G values and window mode and reapplies the volumes.
  if (keep) {
    engine.registry.WriteInt("Software\\" + state.identity.registryKeyName,
                             state.identity.registrySection, "CFG_SCR", state.display.windowMode);
  } else {
    for (int n = kSettingsBackupFirst; n <= kSettingsBackupLast; ++n) {
      G(engine, n) = screen.backup[size_t(n - kSettingsBackupFirst)];
    }
    if (state.display.windowMode != screen.backupWindowMode) {
      SetWindowMode(engine, screen.backupWindowMode);
    }
    ApplyVolumes(engine);
  }
  // Runs on both paths, as do the text speed and the global file below.
  for (int j = 0; j < 4; ++j) {
    WriteVar(state.vars, state.config.settingsGroupVariable[size_t(j)], G(engine, 86 + j),
             engine.reporter);
  }
  state.message.textSpeed = TextSpeedFromSettings(state);
  Call(state.routes.writeGlobalFile, engine);
}

// images and memoryImages share one layout, so slot i is remade from slot i. The forgetImages hook
// marks the drawable copies -1 without releasing them, and this makes them again.
void RemakeSettingsImages(Engine& engine) {
  SettingsScreenState& screen = Screen(engine);
  if (!screen.open) return;
  // The chooser's panel is made for the display it opened on; the player opens it again.
  CloseFontChooser(engine, false);
  for (size_t i = 0; i < screen.images.size(); ++i) {
    RemakeImage(engine.platform, &screen.images[i], screen.memoryImages[i]);
  }
}

void RestoreDefaultSettings(Engine& engine) {
  GameState& state = engine.state;
  const FontSet& font = Font(engine);
  // The slow font rebuild happens only when the face, bold or size differs from the defaults.
  if (font.faceName != font.defaultFaceName || G(engine, 52) != 0 || G(engine, 53) != 0) {
    G(engine, 52) = 0;
    G(engine, 53) = 0;
    RebuildMessageFont(engine, font.defaultFaceName);
  }
  // Defaults by G number; G59 (the second voice location) is the machine's and stays.
  const std::pair<int, int32_t> defaults[] = {
      {54, 0}, {55, 0},  {56, 0}, {57, 0}, {58, 200}, {61, 0},
      {62, 0}, {63, 0},  {64, 0}, {65, 0}, {66, 0},   {67, state.config.Entry(166)},
      {68, 0}, {69, 127}};
  for (const auto& [n, value] : defaults) G(engine, n) = value;
  for (int n = 70; n <= 89; ++n) G(engine, n) = 0;
  // G67 and G90..G94 take their defaults from config entries 166..171. G70..G89, including the
  // four group choices, and G95..G98 become 0. The window mode is left as it is.
  for (int i = 0; i < 5; ++i) G(engine, 90 + i) = state.config.Entry(167 + i);
  for (int n = 95; n <= 98; ++n) G(engine, n) = 0;
  ApplyVolumes(engine);
}

// [SECTION] Keyboard and gamepad focus

namespace {

// Where the pointer sits on a slider: over the knob, at the smallest x the value comes back from
// (where the track is long enough for every value).
int KnobPointX(Engine& engine, int n) {
  // The inverse of SlideFromPointer's track mapping, where (value * track + 254) / 255 rounds up.
  // Example: x1 = 100, x2 = 360, knob 20, value 127 gives 110 + 30734 / 255 = 230, which reads
  // back 127. The cap at x2 - k / 2 - 1 keeps a value below 255 from reading back as 255.
  const ConfigRect& r = RectOf(engine, n);
  const int k = Screen(engine).knobWidth;
  const int track = r.x2 - r.x1 - k;
  const int value = std::clamp(G(engine, ControlOf(n).variable), 0, 255);
  if (track <= 0) return (r.x1 + r.x2) / 2;
  if (value >= 255) return r.x2 - k / 2;
  return std::min(r.x1 + k / 2 + (value * track + 254) / 255, r.x2 - k / 2 - 1);
}

// Header items come first, then the names on the page, in screen coordinates. The ids are the
// values ChooserItemAt returns.
void ChooserFocusItems(Engine& engine, FocusItems& list) {
  const FontChooserState& chooser = Screen(engine).chooser;
  auto add = [&](int x1, int y1, int x2, int y2, int id) {
    if (chooser.hovered == id) list.current = static_cast<int>(list.items.size());
    x1 += chooser.x, x2 += chooser.x, y1 += chooser.y, y2 += chooser.y;
    list.items.push_back(FocusItem{x1, y1, x2, y2, (x1 + x2) / 2, (y1 + y2) / 2, id});
  };
  for (const HeaderItem& h : kHeader) {
    if (h.item >= kChooserPrevPage && chooser.pages <= 1) break;
    add(h.left, 0, h.right, kChooserHeader, h.item);
  }
  const int names = static_cast<int>(FontNames(engine).size());
  const int first = chooser.page * kChooserNamesPerPage;
  for (int e = 0; e < kChooserNamesPerPage && first + e < names; ++e) {
    const int left = kChooserColumnWidth * (e / 16);
    const int top = kChooserHeader + kChooserRowHeight * (e % 16);
    // The chooser opens on the font in use.
    if (first + e == chooser.selected) list.start = static_cast<int>(list.items.size());
    add(left, top, left + kChooserColumnWidth, top + kChooserRowHeight, e);
  }
}

// Controls in reading order: by their middle height, then their left edge.
void SettingsFocusItems(Engine& engine, FocusItems& list) {
  SettingsScreenState& screen = Screen(engine);
  if (!screen.open) return;
  if (screen.chooser.open) {
    ChooserFocusItems(engine, list);
    return;
  }
  std::vector<int> controls;
  for (int n = 0; n < kSettingsControls; ++n) {
    if (Present(engine, n) && ControlOf(n).kind != Kind::kNone) controls.push_back(n);
  }
  std::stable_sort(controls.begin(), controls.end(), [&](int a, int b) {
    const ConfigRect& ra = RectOf(engine, a);
    const ConfigRect& rb = RectOf(engine, b);
    // Sums stand for twice the middle height, so there is no halving. When height and left edge
    // are equal, the stable sort keeps the control-number order.
    const int ya = ra.y1 + ra.y2, yb = rb.y1 + rb.y2;
    return ya != yb ? ya < yb : ra.x1 < rb.x1;
  });
  for (int n : controls) {
    const ConfigRect& r = RectOf(engine, n);
    const bool slider = ControlOf(n).kind == Kind::kSlider;
    if (screen.hovered == n) list.current = static_cast<int>(list.items.size());
    // A slider's point is the knob, so a pointer placed there reads back the slider's current
    // value.
    list.items.push_back(FocusItem{r.x1, r.y1, r.x2, r.y2,
                                   slider ? KnobPointX(engine, n) : (r.x1 + r.x2) / 2,
                                   (r.y1 + r.y2) / 2, n});
  }
}

// Left (-1) or Right (+1) on the hovered control: a slider moves by the step of its step
// buttons; a choice takes the nearest choice of its group that way, as a click on it would.
// False for anything else, and for a choice at the end of its group, so the focus moves on.
bool SettingsFocusAdjust(Engine& engine, int step) {
  SettingsScreenState& screen = Screen(engine);
  if (!screen.open || screen.chooser.open || screen.inputLock > 0 || screen.hovered < 0) {
    return false;
  }
  const int n = screen.hovered;
  const Control c = ControlOf(n);
  if (c.kind == Kind::kSlider) {
    int32_t& value = G(engine, c.variable);
    // The same step of 26 as the step buttons, clamped to 0..255.
    value = std::clamp(value + step * 26, 0, 255);
    if (n >= 23 && n <= 27) ApplyVolumes(engine);
    screen.stepPart = kStepNone;
    return true;
  }
  if (c.kind != Kind::kChoice && c.kind != Kind::kWindowMode) return false;
  const ConfigRect& from = RectOf(engine, n);
  int best = -1;
  int bestDistance = 0;
  for (int m = 0; m < kSettingsControls; ++m) {
    const Control other = ControlOf(m);
    if (m == n || !Present(engine, m) || other.kind != c.kind || other.variable != c.variable) {
      continue;
    }
    const ConfigRect& r = RectOf(engine, m);
    // The doubled centre difference, signed by direction; only controls on that side count, and
    // the nearest wins. Example: the hovered centre sum is 400, others are 600 and 200, and step
    // is +1. The distances are 200 and -200, so the first is taken.
    const int distance = step * ((r.x1 + r.x2) - (from.x1 + from.x2));
    if (distance <= 0) continue;
    if (best < 0 || distance < bestDistance) {
      best = m;
      bestDistance = distance;
    }
  }
  if (best < 0) return false;
  ActOnControl(engine, best);
  // The focus follows the new choice, so the next Left or Right goes on from it.
  if (screen.open) {
    screen.hovered = best;
    screen.stepPart = kStepNone;
  }
  return true;
}

}  // namespace

void SettingsScreenStep(Engine& engine) {
  int& lock = Screen(engine).inputLock;
  // Counts the window-mode input lock down once per step, never below 0.
  if (lock > 0) --lock;
}

bool OpConfig(Engine& engine, Record& record) {
  OpenSettingsScreen(engine);
  return EndFrame(engine, record);
}

void InstallSettingsScreen(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.openSettingsScreen = OpenSettingsScreen;
  ScreenRoute& route = routes.overlays[kOverlaySettings];
  route.press = ClickSettingsScreen;
  route.hover = UpdateSettingsHover;
  // Closed from outside (a return to the script) counts as cancelled.
  route.close = [](Engine& e) { CloseSettingsScreen(e, false); };
  route.step = SettingsScreenStep;
  route.focusItems = SettingsFocusItems;
  route.focusAdjust = SettingsFocusAdjust;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawSettingsScreen = DrawSettingsScreen;
  hooks.remakeSettingsImages = RemakeSettingsImages;
  // Marks the drawable copies -1 without releasing them. The memory images stay, so
  // RemakeSettingsImages can make the copies again.
  hooks.forgetImages.push_back([](Engine& e) {
    SettingsScreenState& screen = e.state.settingsScreen;
    screen.images.fill(-1);
    screen.chooser.image = -1;
    screen.buildCaptionImage = -1;
  });
}

}  // namespace koru
