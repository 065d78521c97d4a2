// The software renderer behind Platform: the drawable-image and rule-image table and the back
// buffer, and every draw into it. Platform's "Drawable images" operations are defined in
// software_renderer.cpp over this state; the memory images they are made from stay Platform's.
//
// Drawable images are snapshots: a picture keeps its pixels premultiplied by alpha (made once,
// when the image is made) so that every transparent draw is a plain source-over; pictures that
// are not wholly opaque also keep their straight colours for opaque draws, which ignore alpha.
// Image handles carry a generation, so a handle kept after its image was deleted is refused
// instead of drawing whatever image took its slot. The pixel buffers of deleted pictures are
// kept (up to 48 MB) for the next picture of about their size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace koru {

class SoftwareRenderer {
 public:
  // Starts with a 640 x 480 opaque black screen, the size Platform assumes before a mode is set.
  SoftwareRenderer();
  ~SoftwareRenderer();
  SoftwareRenderer(const SoftwareRenderer&) = delete;
  SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

  // Resizes the back buffer (cleared to opaque black). A size that is not positive or too
  // large leaves an empty screen, into which every draw clips to nothing. Images survive.
  void ResizeScreen(int width, int height);
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  // width x height pixels 0xFFRRGGBB.
  uint32_t* Screen() { return screen_.data(); }
  const uint32_t* Screen() const { return screen_.data(); }

  // Implementation state, open to software_renderer.cpp.
  struct State;
  std::unique_ptr<State> state;

 private:
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<uint32_t> screen_;
};

// Largest side and area of any drawable image or screen, so that sizes never overflow.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

}  // namespace koru
