// The window backend: a resizable SDL2 window that shows each finished frame scaled to the
// window with its aspect kept (letterboxed, HiDPI aware), paced by the display (or by sleeping
// to the next frame's time when the display does not pace, or nothing changed); SDL events
// become InputDevice state (mouse in game pixels, DirectInput scan codes, cp932 text and file
// names). SDL has no menu bar, so the window menu is drawn here as a strip above the game
// picture, with one drop-down level, its labels rendered with FreeType in a Japanese face.
//
// Only this directory includes SDL; the header keeps SDL and FreeType types out of sight.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace koru {

// A rectangle in window pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

class SdlBackend : public Backend {
 public:
  // Use MakeSdlBackend, which checks that SDL video can start first.
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  const char* Name() const override { return "sdl"; }
  bool Open(int width, int height, const std::string& titleUtf8, bool resizable) override;
  void Close() override;
  void SetTitle(const std::string& titleUtf8) override;
  void Resize(int width, int height) override;
  bool PumpEvents(InputDevice& input) override;
  void Present(const uint32_t* pixels, int width, int height, const WindowMenu& menu) override;
  // Uploads only the changed boxes to the window's texture, and shows the window again only
  // when something in it changed: the frame, the menu strip (its items, the open drop-down, the
  // hovered item), the window's size or mode, or an exposure. Otherwise only waits for the
  // display's next frame.
  void PresentChanged(const uint32_t* pixels, int width, int height, const WindowMenu& menu,
                      const FrameDamage& damage) override;
  uint32_t Milliseconds() override;
  void SleepMilliseconds(int ms) override;
  void DesktopSize(int* width, int* height) override;
  // The display's rate; 60 when SDL does not know it (virtual displays report 0).
  int RefreshRate() override;
  void ShowCursor(bool shown) override;
  void SetFrameStyle(int style) override;
  void MoveWindowTo(int x, int y) override;
  // Size of the game picture in the window relative to the game's own size.
  double WindowScale() override;
  void SetWindowScale(double scale) override;
  bool SetFullscreen(bool fullscreen) override;
  std::vector<DisplayMode> DisplayModes() override;
  int WorkAreaHeight() override;
  // Starts the desktop's opener (xdg-open) with the address as its one argument; no shell.
  void OpenAddress(const std::string& address) override;
  void ShowMessageBox(const std::string& titleUtf8, const std::string& textUtf8) override;
  // The system's audio device through SDL (sdl_audio.cpp): SDL converts the mix to whatever
  // format the device wants.
  bool OpenAudio(AudioSource* source, std::string* why) override;
  void CloseAudio() override;

  // Why Open failed, or the font could not be loaded (the menu then shows no labels).
  const std::string& LastError() const { return lastError_; }

  // ---- Inspection, for tests and screenshots ----
  // Draws the last presented frame again, without presenting it, and reads the window's pixels
  // (0xFFRRGGBB, window pixels, which are more than window points on a HiDPI display).
  bool ReadWindowPixels(std::vector<uint32_t>* pixels, int* width, int* height);
  // Where the game picture lies, in window pixels.
  WindowRect GameRect() const;
  // The menu strip's height in window pixels; 0 while no strip is shown.
  int MenuStripHeight() const;
  // Where the item is drawn (a top-level label, or a row of the open drop-down), in window
  // points (the coordinates of SDL mouse events). False when it is not on screen.
  bool MenuItemRect(int id, WindowRect* rect) const;
  uint32_t WindowId() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string lastError_;
  uint32_t audioDevice_ = 0;  // SDL_AudioDeviceID, 0 while closed
};

// Starts SDL's video subsystem and returns a window backend, or nullptr with the reason in
// `error` when there is no display to open a window on.
std::unique_ptr<Backend> MakeSdlBackend(std::string* error);

}  // namespace koru
