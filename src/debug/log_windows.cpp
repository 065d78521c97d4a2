/*
 * Draws the developer's log windows: each log list is painted into its own memory image, converted
 * into a drawable image and drawn stacked down from the top-left corner. DrawLogWindows creates
 * the images on first use through CreateLogWindows. It then repaints only the windows whose
 * `dirty` flag Append set, which RedrawWindow clears. ToggleLogWindowsOnKey flips visibility on
 * the F12 press edge. The highlighted line of a list is the current line of the script slot with
 * the same number.
 */
#include "debug/log_windows.h"

#include <algorithm>

#include "core/engine.h"
#include "debug/error_report.h"

namespace koru {
namespace {

struct Rgb {
  uint32_t red, green, blue;
};
// List 0 has no colour of its own in the log's design; blue sets it apart from the others.
constexpr Rgb kListColours[kLogListCount] = {
    {0, 0, 128}, {128, 0, 0}, {0, 96, 0}, {0, 128, 128}, {96, 96, 96}};
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr int kScrollBarWidth = 16;
// The error log first: it is what a developer opens the windows for.
constexpr int kDrawOrder[kLogListCount] = {1, 0, 2, 3, 4};

// Packs alpha into the top byte, then red, green and blue: Colour({0, 0, 128}, 128) is 0x80000080.
uint32_t Colour(Rgb c, uint32_t alpha) { return alpha << 24 | c.red << 16 | c.green << 8 | c.blue; }

// Ends are exclusive and are clipped to the image before filling.
void FillRect(uint32_t* pixels, int width, int height, int x1, int y1, int x2, int y2,
              uint32_t colour) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width);
  y2 = std::min(y2, height);
  for (int y = y1; y < y2; ++y) {
    std::fill(pixels + static_cast<size_t>(y) * width + x1,
              pixels + static_cast<size_t>(y) * width + x2, colour);
  }
}

void RedrawWindow(Engine& engine, int list) {
  ErrorReporter& reporter = engine.reporter;
  LogWindow& window = reporter.logWindows[list];
  // Without pixels the window stays dirty, so the redraw is tried again on the next draw.
  uint32_t* pixels = engine.platform.MemoryImagePixels(window.memoryImage);
  if (!pixels) return;
  const int w = window.width, h = window.height;
  const Rgb colour = kListColours[list];
  // The background is the list's colour at alpha 128; the highlight band below uses alpha 255.
  FillRect(pixels, w, h, 0, 0, w, h, Colour(colour, 128));

  const std::vector<std::string>& lines = reporter.LogLines(list);
  const int count = static_cast<int>(lines.size());
  // Only lists numbered below kScriptSlotCount highlight a line: list 1 marks index
  // script.line[1].
  const int highlighted = list < kScriptSlotCount ? engine.state.script.line[list] : -1;
  for (int i = 0; i < window.linesPerWindow; ++i) {
    const int n = window.firstShown + i;
    if (n >= count) break;
    const int y = i * kLogLineHeight;
    const bool current = n == highlighted;
    // The band stops at w - 24, short of the scroll bar.
    if (current) FillRect(pixels, w, h, 2, y, w - 24, y + kLogLineHeight, Colour(colour, 255));
    const uint32_t textColour = current ? kYellow : kWhite;
    if (reporter.drawLogText) {
      reporter.drawLogText(window.memoryImage, 4, y, lines[n], textColour);
    } else {
      // No glyphs yet: a bar as long as the line stands in for its text.
      const int length = std::min(static_cast<int>(lines[n].size()) * 4, w - 32);
      FillRect(pixels, w, h, 4, y + 7, 4 + length, y + 9, textColour);
    }
  }

  // The scroll bar: its thumb covers the part of the list in view.
  FillRect(pixels, w, h, w - kScrollBarWidth, 0, w, h,
           Colour({colour.red / 2, colour.green / 2, colour.blue / 2}, 255));
  if (count > 0) {
    // With h 160, count 40, firstShown 30 and 10 lines per window, the thumb spans 120 to 160. The
    // 64-bit products cannot overflow.
    const int top = static_cast<int>(static_cast<int64_t>(window.firstShown) * h / count);
    const int bottom = static_cast<int>(std::min<int64_t>(
        h, static_cast<int64_t>(window.firstShown + window.linesPerWindow) * h / count));
    // The thumb is at least 2 pixels tall even for very long lists.
    FillRect(pixels, w, h, w - kScrollBarWidth + 2, top, w - 2, std::max(bottom, top + 2),
             0xFFC0C0C0);
  }

  window.dirty = false;
  // The old drawable image is freed before its replacement is made from the repainted memory
  // image.
  if (window.drawableImage >= 0) engine.platform.DeleteImage(window.drawableImage);
  window.drawableImage = engine.platform.ImageFromMemoryImage(window.memoryImage);
}

}  // namespace

void CreateLogWindows(Engine& engine) {
  for (LogWindow& window : engine.reporter.logWindows) {
    if (window.drawableImage >= 0) engine.platform.DeleteImage(window.drawableImage);
    if (window.memoryImage >= 0) engine.platform.DeleteMemoryImage(window.memoryImage);
    // Reset so that RedrawWindow does not delete a handle that was already deleted here.
    window.drawableImage = -1;
    window.memoryImage = engine.platform.MakeMemoryImage(window.width, window.height);
    window.linesPerWindow = window.height / kLogLineHeight;
    window.dirty = true;
  }
}

void ToggleLogWindowsOnKey(Engine& engine) {
  if (!engine.reporter.developer) return;
  const InputState& input = engine.state.input;
  // keyStates holds two frames; `currentKeyState ^ 1` is the previous one, and bit 0x80 means
  // held. Acting only on the press edge keeps a held key from flickering the windows.
  const bool down = input.keyStates[input.currentKeyState][key::kF12] & 0x80;
  const bool wasDown = input.keyStates[input.currentKeyState ^ 1][key::kF12] & 0x80;
  if (down && !wasDown) engine.reporter.logWindowsShown = !engine.reporter.logWindowsShown;
}

void DrawLogWindows(Engine& engine) {
  ErrorReporter& reporter = engine.reporter;
  if (!reporter.developer || !reporter.logWindowsShown) return;
  bool created = true;
  // A single missing memory image recreates all five.
  for (const LogWindow& window : reporter.logWindows) created = created && window.memoryImage >= 0;
  if (!created) CreateLogWindows(engine);

  int y = 0;
  for (int list : kDrawOrder) {
    LogWindow& window = reporter.logWindows[list];
    // Empty lists other than the error log are skipped and take no space; the error log is always
    // shown.
    if (list != kErrorLogList && reporter.LogLines(list).empty()) continue;
    // At logViewState 2 or more, the last drawable image is still drawn but not repainted.
    if (window.dirty && reporter.logViewState < 2) RedrawWindow(engine, list);
    if (window.drawableImage >= 0) {
      engine.platform.SetDrawBlend(kBlendNone, 255);
      engine.platform.DrawImage(0, y, window.drawableImage, true);
    }
    // The next window starts below this one: the error log at y 0 with height 160, then the next
    // shown list at 160.
    y += window.height;
  }
}

}  // namespace koru
