// The game library: the one door through which the engine reaches the window, the screen, input,
// time and the pixels of pictures.
//
// Owns: the tables of memory images, drawable images, rule images and text inputs (integer
// handles, -1 for none), the back buffer (the screen), the window-menu model, the input device
// state, the dropped-file list and the chosen backend. Touches no GameState.
//
// Every draw is made by the software renderer in this unit, so a frame is the same pixels in a
// window and headless. A `Backend` supplies only what differs between a real window and a
// headless run: events, the clock, presenting a finished frame.
//
// Pixel layout everywhere: 32-bit values 0xAARRGGBB, stored little-endian, so the bytes of a
// pixel are blue, green, red, alpha. Memory images hold straight (not premultiplied) alpha.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gamepad.h"

namespace koru {

// DirectInput scan codes, the key numbering every key test of the engine uses.
namespace key {
constexpr int kEscape = 0x01;
constexpr int k1 = 0x02;  // k1..k9 = 0x02..0x0A, k0 = 0x0B
constexpr int k0 = 0x0B;
constexpr int kBack = 0x0E;
constexpr int kTab = 0x0F;
constexpr int kQ = 0x10;
constexpr int kW = 0x11;
constexpr int kE = 0x12;
constexpr int kR = 0x13;
constexpr int kT = 0x14;
constexpr int kY = 0x15;
constexpr int kU = 0x16;
constexpr int kI = 0x17;
constexpr int kO = 0x18;
constexpr int kP = 0x19;
constexpr int kReturn = 0x1C;
constexpr int kLControl = 0x1D;
constexpr int kA = 0x1E;
constexpr int kS = 0x1F;
constexpr int kD = 0x20;
constexpr int kF = 0x21;
constexpr int kG = 0x22;
constexpr int kH = 0x23;
constexpr int kJ = 0x24;
constexpr int kK = 0x25;
constexpr int kL = 0x26;
constexpr int kLShift = 0x2A;
constexpr int kZ = 0x2C;
constexpr int kX = 0x2D;
constexpr int kC = 0x2E;
constexpr int kV = 0x2F;
constexpr int kB = 0x30;
constexpr int kN = 0x31;
constexpr int kM = 0x32;
constexpr int kRShift = 0x36;
constexpr int kLAlt = 0x38;
constexpr int kSpace = 0x39;
constexpr int kF1 = 0x3B;  // kF1..kF10 = 0x3B..0x44
constexpr int kF10 = 0x44;
constexpr int kF11 = 0x57;
constexpr int kF12 = 0x58;
constexpr int kNumpadEnter = 0x9C;
constexpr int kRControl = 0x9D;
constexpr int kRAlt = 0xB8;
constexpr int kHome = 0xC7;
constexpr int kUp = 0xC8;
constexpr int kPageUp = 0xC9;
constexpr int kLeft = 0xCB;
constexpr int kRight = 0xCD;
constexpr int kEnd = 0xCF;
constexpr int kDown = 0xD0;
constexpr int kPageDown = 0xD1;
constexpr int kInsert = 0xD2;
constexpr int kDelete = 0xD3;
}  // namespace key

// Mouse button bits, as `GetMouseButtons` reports them.
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseMiddle = 4;

// A picture in main memory. `pixels` holds width x height values, rows top to bottom, no
// padding. A palette image (rule patterns) keeps one byte per pixel in `indexes` and a
// 256-entry palette; its `pixels` are kept expanded through the palette so that every reader
// of 32-bit pixels sees the same picture.
struct MemoryImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool paletted = false;
  std::vector<uint8_t> indexes;
  std::array<uint32_t, 256> palette{};
};

// Decoded pictures kept for a tool that plays the same game again and again, in one engine
// after another (the route explorer): a picture read from an archive is decoded once and every
// later load copies it. Keyed by archive path and the entry's place in it; pictures beyond `limitBytes` are not
// kept. Nothing uses it unless a tool hands one to the platform (`SetPictureMemo`).
struct PictureMemo {
  std::unordered_map<std::string, std::shared_ptr<const MemoryImage>> pictures;
  size_t bytes = 0;
  size_t limitBytes = size_t(512) << 20;
};

// One item of the window menu. Items form a tree through `parentId` (0 = top level) and keep
// the order in which they were added.
struct MenuItem {
  int id = 0;
  int parentId = 0;
  std::string label;  // cp932
  bool enabled = true;
};

struct WindowMenu {
  std::vector<MenuItem> items;
  bool visible = true;  // the engine shows the menu only in window mode 0
  int revision = 0;     // bumped on every change, so a backend redraws only when needed
};

// The state of the input devices as the backend last delivered it. Positions are game-screen
// back-buffer pixels; a press in the window menu strip is not delivered as a mouse press.
struct InputDevice {
  int mouseX = 0;
  int mouseY = 0;
  int mouseButtons = 0;                   // kMouseLeft | kMouseRight | kMouseMiddle
  int wheelNotches = 0;                   // accumulated since the last GetWheelNotches
  std::array<uint8_t, 256> keys{};        // 0x80 while held, by scan code
  bool active = true;                     // the window has the focus
  std::vector<int> menuPicks;             // menu item ids picked, oldest first
  std::vector<std::string> droppedFiles;  // cp932 paths
  std::string typedText;                  // cp932 text typed since the last frame (text inputs)
  std::string composingText;              // cp932 text the input method is composing, not typed yet
  GamepadState pad;                       // the game controllers, as one pad
  bool closeRequested = false;
};

// A display mode the system lists.
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits = 32;
};

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Where an audio device pulls its sound from: the engine's mixer. The format is fixed: 44100
// sample frames per second, interleaved stereo, signed 16-bit. `Mix` may be called from the
// device's own thread; the source guards its state itself.
constexpr int kAudioRate = 44100;
// What changed on the screen since the frame presented before: nothing, some boxes of pixels
// (x1, y1) to (x2, y2) exclusive, or the whole screen. A backend that keeps the last frame (a
// texture) uploads only the boxes, and need not present an unchanged frame again.
struct ScreenBox {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};
struct FrameDamage {
  bool whole = true;
  std::vector<ScreenBox> boxes;
  bool Unchanged() const { return !whole && boxes.empty(); }
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Mix(int16_t* out, int frames) = 0;
};

// What a window or a headless run must provide. The software renderer owns every pixel; a
// backend only moves finished frames out and events in.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Makes the game window with a client area of width x height game pixels.
  virtual bool Open(int width, int height, const std::string& titleUtf8, bool resizable) = 0;
  virtual void Close() = 0;
  virtual void SetTitle(const std::string& titleUtf8) = 0;
  // The back buffer changed size (a new screen mode).
  virtual void Resize(int width, int height) = 0;
  // Moves pending window events into `input`. Returns false once the window has been closed.
  virtual bool PumpEvents(InputDevice& input) = 0;
  // Shows a finished frame and returns when the display is ready for the next one.
  virtual void Present(const uint32_t* pixels, int width, int height, const WindowMenu& menu) = 0;
  // Present with what changed since the last frame; a backend that cannot use it presents.
  virtual void PresentChanged(const uint32_t* pixels, int width, int height, const WindowMenu& menu,
                              const FrameDamage& /*damage*/) {
    Present(pixels, width, height, menu);
  }
  // False when nobody will look at the next frame (a headless run that keeps no picture of it):
  // the frame is then presented without its pixels (nullptr) and its recorded draws are never
  // made, unless something reads the screen.
  virtual bool NextFrameSeen() { return true; }
  virtual uint32_t Milliseconds() = 0;
  virtual void SleepMilliseconds(int ms) = 0;
  virtual void DesktopSize(int* width, int* height) = 0;
  // Vertical refresh rate in Hz; 0 when the system does not know it.
  virtual int RefreshRate() = 0;
  virtual void ShowCursor(bool /*shown*/) {}
  virtual void SetFrameStyle(int /*style*/) {}
  virtual void MoveWindowTo(int /*x*/, int /*y*/) {}
  virtual double WindowScale() { return 1.0; }
  virtual void SetWindowScale(double /*scale*/) {}
  // Full screen on the desktop's own mode (the back buffer scaled with its aspect ratio kept),
  // or back to a window. False when refused.
  virtual bool SetFullscreen(bool /*fullscreen*/) { return true; }
  // The display modes the system lists; the desktop's own size at least.
  virtual std::vector<DisplayMode> DisplayModes();
  // Height of the desktop's work area (without panels and task bars).
  virtual int WorkAreaHeight();
  // Hands an address (already checked: http, https or mailto) to the desktop's opener.
  virtual void OpenAddress(const std::string& /*address*/) {}
  // The local date and time (headless runs answer a fixed, reproducible one).
  virtual LocalDateTime Now();
  // False once no further input can arrive (a headless run whose input script is used up), so
  // that a wait for a key does not wait forever.
  virtual bool MoreInputPending() { return true; }
  // Shows a message to the player in a box of the system's (used for unexpected errors while a
  // window is open). Does nothing where there is no window.
  virtual void ShowMessageBox(const std::string& /*titleUtf8*/, const std::string& /*textUtf8*/) {}
  // The audio device: from now on it pulls sound from `source` at its own pace (a real device),
  // or exactly as the virtual clock advances (headless). False with a reason when no device
  // can be opened; the engine then plays without sound.
  virtual bool OpenAudio(AudioSource* /*source*/, std::string* why) {
    if (why) *why = "this backend has no audio device";
    return false;
  }
  // Stops pulling; the source may be destroyed afterwards.
  virtual void CloseAudio() {}
};

// Drawing blend modes of `SetDrawBlend`.
constexpr int kBlendNone = 0;
constexpr int kBlendAlpha = 1;

// Text input states.
constexpr int kTextInputTyping = 0;
constexpr int kTextInputFinished = 1;
constexpr int kTextInputCancelled = 2;

class SoftwareRenderer;

class Platform {
 public:
  explicit Platform(std::unique_ptr<Backend> backend);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Backend& backend() { return *backend_; }

  // ---- Window and screen ----
  // Opens the window (or the headless screen) at the screen mode set before. 0, or -1.
  int InitLibrary();
  void EndLibrary();
  bool LibraryInitialised() const { return initialised_; }
  // Windowed or full screen; 0 when accepted, non-zero when refused.
  int ChangeWindowMode(bool windowed);
  bool Windowed() const { return windowed_; }
  // Sets the back buffer size; 0 on success, non-zero when refused (bad size, bits not 32).
  int SetScreenMode(int width, int height, int bitsPerPixel, int refreshRate);
  void SetDrawTarget(int /*backBuffer*/) {}
  void SetWindowTitle(const std::string& titleCp932);
  void SetWindowIcon(int /*resourceNumber*/) {}
  void AllowWindowResize(bool allowed) { resizable_ = allowed; }
  void SetWindowFrameStyle(int style);
  void MoveWindowTo(int x, int y);
  double GetWindowScale();
  void SetWindowScale(double scale);
  bool WindowIsActive() const { return input_.active; }
  // Non-zero while a window (or the headless screen) exists.
  int MainWindowHandle() const { return initialised_ ? 1 : 0; }
  void ShowMouseCursor(bool shown);
  // Moves pending events into the input state. -1 once the window has been closed.
  int ProcessWindowMessages();
  // Presents the back buffer; paced by the display (virtual time headless).
  void ShowBackBuffer();
  // Called when drawable images must be rebuilt (after a screen mode change).
  void SetRestoreCallback(std::function<void()> callback) { restore_ = std::move(callback); }
  void SetArchiveExtension(const std::string& /*extension*/) {}
  void SetLibraryOption(int /*option*/, int /*value*/) {}
  int ScreenWidth() const;
  int ScreenHeight() const;

  // ---- Window menu and dropped files ----
  void ClearWindowMenu();
  void AddWindowMenuItem(int id, int parentId, const std::string& labelCp932);
  void DeleteWindowMenuItem(int id);
  void EnableWindowMenuItem(int id, bool enabled);
  void ShowWindowMenu(bool visible);
  const WindowMenu& Menu() const { return menu_; }
  // True once per pick of the item since the last call for it.
  bool WindowMenuItemSelected(int id);
  int DroppedFileCount() const { return static_cast<int>(input_.droppedFiles.size()); }
  std::string GetDroppedFile(int index) const;
  void ClearDroppedFiles() { input_.droppedFiles.clear(); }

  // ---- Memory images ----
  int MakeMemoryImage(int width, int height);         // transparent black
  int MakeOpaqueMemoryImage(int width, int height);   // opaque black
  int MakePaletteMemoryImage(int width, int height);  // 8-bit indexes, grey ramp palette
  void SetMemoryImagePalette(int handle, int index, int red, int green, int blue);
  void FillMemoryImage(int handle, int red, int green, int blue, int alpha);
  // Writes width and height; -1 for an invalid handle.
  int GetMemoryImageSize(int handle, int* width, int* height) const;
  // The top row's first pixel; rows follow directly. nullptr for an invalid handle.
  uint32_t* MemoryImagePixels(int handle);
  // For writing: a sealed memory image stops being sealed, and one whose pixels a drawable
  // image shares becomes a copy of its own first (the drawable keeps what it was made from).
  MemoryImage* GetMemoryImage(int handle);
  // For reading only (nothing is unsealed or copied). nullptr for an invalid handle.
  const MemoryImage* ReadMemoryImage(int handle) const;
  // Promises that nothing writes `handle` again through a pointer taken before now (a decoded
  // picture, say): drawable images made from it then share its pixels instead of copying them,
  // where a copy would be the same bits. A later GetMemoryImage ends the promise (see there).
  void SealMemoryImage(int handle);
  // For a palette image: its index bytes (rows follow directly), else nullptr.
  uint8_t* MemoryImageIndexes(int handle);
  // Re-expands a palette image's pixels after its indexes were written.
  void RefreshPaletteImage(int handle);
  void DeleteMemoryImage(int handle);
  void DeleteAllMemoryImages();
  // Takes `image` as a new memory image; its handle, or -1 for a size out of range or pixels
  // that do not match it.
  int AdoptMemoryImage(MemoryImage image);
  // The memo of decoded pictures shared with other platforms (see PictureMemo), or none.
  void SetPictureMemo(std::shared_ptr<PictureMemo> memo) { pictureMemo_ = std::move(memo); }
  PictureMemo* GetPictureMemo() const { return pictureMemo_.get(); }
  int MemoryImageCount() const;

  // ---- Drawable images ----
  int ImageFromMemoryImage(int memoryImage);
  // Writes the rectangle [x1,x2) x [y1,y2) of `memoryImage` (of the image's own size) into the
  // drawable image again, in place: what changed of a layer such as the message text, without
  // making the whole image anew. The image's later draws differ from its earlier ones only in
  // that rectangle. 0, or -1 (nothing done) when the image or memory image is missing or their
  // sizes differ.
  int UpdateImageFromMemoryImage(int image, int memoryImage, int x1, int y1, int x2, int y2);
  // A rule image holds one 8-bit value per pixel (a palette image's indexes, else the grey
  // level of each pixel), for DrawImageThroughRule.
  int RuleImageFromMemoryImage(int memoryImage);
  int MakeScreenImage(int width, int height);
  // Copies the screen rectangle [x1,x2) x [y1,y2) into `image` at (0,0). 0, or -1.
  int CopyScreenToImage(int x1, int y1, int x2, int y2, int image);
  // Loads a plain picture file (BMP or PNG) from disk. -1 when it cannot be read.
  int LoadImageFile(const std::string& path);
  int GetImageSize(int image, int* width, int* height) const;
  void DeleteImage(int image);
  void DeleteAllImages();
  int ImageCount() const;
  // Fills the whole back buffer with opaque black.
  void ClearScreen();
  // kBlendNone, or kBlendAlpha with a global alpha 0..255 for the following draws.
  void SetDrawBlend(int mode, int param);
  // `transparent` draws through the image's alpha; otherwise its colours cover the area.
  // -1 for an invalid image.
  int DrawImage(int x, int y, int image, bool transparent);
  int DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent);
  // Draws the w x h rectangle of `image` at (srcX, srcY) to (x, y).
  int DrawImageRect(int x, int y, int srcX, int srcY, int w, int h, int image, bool transparent);
  // Draws `image` at (x, y) where the rule lets it through: a rule value well above `border`
  // shows the image, well below hides it, and `borderRange` (1..255) is the width of the soft
  // edge. Border 0 shows all of it, border 255 none of it. The rule set with SetRuleImage is
  // used when `rule` is -1; it is stretched to the image's size when sizes differ.
  int DrawImageThroughRule(int x, int y, int image, int rule, int border, int borderRange);
  void SetRuleImage(int rule) { currentRule_ = rule; }
  // Fills (or outlines) a rectangle with 0xRRGGBB under the current blend.
  void DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, bool filled);
  // The back buffer itself, for screenshots and tests (every draw made so far is in it).
  const uint32_t* ScreenPixels() const;
  // Frame caching (see software_renderer.h): the draws so far make the frame's base, which the
  // renderer keeps as one picture while they do not change. Only a hint: what is drawn is the
  // same with or without it.
  void MarkFrameBase();
  // Tests only: with caching off every draw goes to the screen at once and nothing is kept or
  // compared, which is the reference the cached frames must equal pixel for pixel.
  void SetFrameCaching(bool enabled);
  // For a platform whose pictures nobody will see (the route explorer without pictures to
  // write): drawable images keep their sizes only and draws are dropped, so the screen stays
  // as it is. Set before any drawable image is made; every size and handle is as with pixels.
  void SetPixelsUnseen();
  // Lets go what the renderer keeps only to be quicker (buffers kept for the next picture of
  // their size, the picture of the frame's unchanging layers), before something large is
  // loaded; the next frame draws whole and the buffers come back as pictures are made.
  void ReleaseSpareMemory();

  // ---- Text input ----
  int MakeTextInput(int maxBytes, bool cancelWithEscape);
  void ActivateTextInput(int handle);
  int TextInputState(int handle) const;  // -1 for an invalid handle
  std::string GetTextInputText(int handle) const;
  void SetTextInputText(int handle, const std::string& textCp932);
  // Ends the input as Enter (finished) or Escape (cancelled) would, for players without keys.
  void EndTextInput(int handle, bool cancelled);
  void DeleteTextInput(int handle);
  void DeleteAllTextInputs();

  // ---- Input ----
  void GetMousePosition(int* x, int* y) const;
  int GetMouseButtons() const { return input_.mouseButtons; }
  // Wheel notches since the last call (positive away from the player).
  int GetWheelNotches();
  // 256 bytes by scan code, 0x80 while held.
  void GetKeyStates(uint8_t keys[256]) const;
  bool KeyDown(int scanCode) const;
  // Blocks until a key or a gamepad button is pressed or the window is closed.
  void WaitForAnyKey();
  InputDevice& Input() { return input_; }

  // ---- Time ----
  uint32_t CurrentMilliseconds() { return backend_->Milliseconds(); }
  void SleepMilliseconds(int ms) { backend_->SleepMilliseconds(ms); }
  LocalDateTime ReadLocalDateTime() const;
  void DesktopSize(int* width, int* height) { backend_->DesktopSize(width, height); }
  int DesktopWorkAreaHeight() { return backend_->WorkAreaHeight(); }
  std::vector<DisplayMode> ListDisplayModes() { return backend_->DisplayModes(); }
  // Opens a web or mail address with the desktop's opener. Only http:, https: and mailto:
  // addresses are opened; false (nothing opened) for any other.
  bool OpenAddress(const std::string& address);
  int RefreshRate() { return backend_->RefreshRate(); }

 private:
  struct TextInput;
  void ApplyTypedText();

  std::unique_ptr<Backend> backend_;
  std::unique_ptr<SoftwareRenderer> renderer_;
  // Memory-image handles are indexes and are never reused, so a stale handle finds nothing.
  // A drawable image made from a sealed one may hold it too (see SealMemoryImage).
  struct MemoryImageEntry {
    std::shared_ptr<MemoryImage> image;
    bool sealed = false;
  };
  std::vector<MemoryImageEntry> memoryImages_;
  std::shared_ptr<PictureMemo> pictureMemo_;
  InputDevice input_;
  WindowMenu menu_;
  std::vector<std::unique_ptr<TextInput>> textInputs_;
  int activeTextInput_ = -1;
  std::function<void()> restore_;
  std::string title_;
  int screenWidth_ = 640;
  int screenHeight_ = 480;
  int currentRule_ = -1;
  bool initialised_ = false;
  bool windowed_ = true;
  bool resizable_ = false;
  bool closed_ = false;
};

// Handles an owner keeps in an int, -1 for none: each is deleted when set and left at -1.
void ReleaseImage(Platform& platform, int* image);
void ReleaseMemoryImage(Platform& platform, int* memoryImage);
// Replaces the drawable image `*image` by one made from `memoryImage`; none when that is -1 or
// no longer exists.
void RemakeImage(Platform& platform, int* image, int memoryImage);

}  // namespace koru
