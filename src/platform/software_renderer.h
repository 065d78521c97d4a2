// The software renderer behind Platform: the drawable-image and rule-image table and the back
// buffer, and every draw into it. Platform's "Drawable images" operations are defined in
// software_renderer.cpp over this state; the memory images they are made from stay Platform's.
//
// Drawable images are snapshots: a picture keeps its pixels premultiplied by alpha (made once,
// when the image is made) so that every transparent draw is a plain source-over; pictures that
// are not wholly opaque also keep their straight colours for opaque draws, which ignore alpha.
// Made from a sealed memory image, a picture shares that image's pixels for one of the two
// (they are the same bits) and never writes them: Platform copies the memory image before a
// writer changes it, and the picture copies them before it is itself written.
// Image handles carry a generation, so a handle kept after its image was deleted is refused
// instead of drawing whatever image took its slot. The pixel buffers of deleted pictures are
// kept (up to 8 MB: a screen capture and a text layer) for the next picture of about their size.
//
// Frame caching. Draws are not made at once: each is recorded as one draw (its kind, the
// content of its images, position, blend) and the list is played when the screen is needed
// (presenting, reading the screen, copying it into an image). A list that starts with a draw
// covering the whole screen without reading it (a clear, an opaque background) is a whole
// frame: it is compared with the frame played before, draw by draw, and only the union of the
// boxes of the draws that differ is drawn again, every draw clipped to it. The comparison is the
// one place that knows what changed: whatever the engine, a composition hook or a screen of its
// own draws, a pixel that can differ lies in a box of a draw that differs. A drawable image's
// content has an identity that is new whenever its pixels may have changed (a new image, or a
// screen copied into it), so a rebuilt text layer or a recaptured screen is a different draw.
// The draws before `MarkBase` (the layers below the message window) are also kept as one
// picture, updated where they change, so that a change above them copies the base back and
// draws only what lies over it. Images deleted while a draw still needs them live on until the
// list has been played. With caching off every draw is made at once, as the reference.
//
// Drawing. Plain blits and fills go through the span loops of pixel_spans.h (a picture keeps
// the opaque, one-colour and mixed runs of its rows, so opaque runs are copied and transparent
// ones skipped); stretches and rule draws go through pixman, with the same rounding. A recorded
// list played at once clips each large draw to what later opaque draws of the same part (below
// or above the base mark) leave visible of it.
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
  // width x height pixels 0xFFRRGGBB. Plays the recorded draws first.
  const uint32_t* Screen() {
    Flush();
    return screen_.data();
  }

  // Plays the recorded draws into the screen and adds what changed to the damage.
  void Flush();
  // The draws recorded since the last whole-screen draw make the frame's base.
  void MarkBase();
  void SetCaching(bool enabled);
  bool Caching() const { return caching_; }
  // What changed on the screen since the last call (which starts a new count).
  FrameDamage TakeDamage();

  // Implementation state, open to software_renderer.cpp.
  struct State;
  std::unique_ptr<State> state;

 private:
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<uint32_t> screen_;
  bool caching_ = true;
};

// Largest side and area of any drawable image or screen, so that sizes never overflow.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

}  // namespace koru
