// The renderer's frame caching draws again only what changed and keeps the scene below the
// message window as one picture. These tests play the same long scenes with caching on and with
// it off (every draw made at once, the reference) and require every frame to be the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "../graphics/scene_fixture.h"
#include "graphics/layers.h"
#include "graphics/movement.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "present/compose.h"
#include "present/transition.h"

namespace koru {
namespace {

uint64_t FrameHash(const uint32_t* pixels, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    hash = (hash ^ pixels[i]) * 1099511628211ull;
  }
  return hash;
}

// A headless display that keeps a hash of every frame presented.
class HashingBackend : public HeadlessBackend {
 public:
  explicit HashingBackend(HeadlessOptions options) : HeadlessBackend(std::move(options)) {}
  void Present(const uint32_t* pixels, int width, int height, const WindowMenu& menu) override {
    hashes.push_back(FrameHash(pixels, size_t(width) * height));
    HeadlessBackend::Present(pixels, width, height, menu);
  }
  std::vector<uint64_t> hashes;
};

// The demo played by itself with some input of a player on top (hovering the quick buttons, the
// popup menu, the backlog, hiding the window, skipping), `frames` frames or to its end.
std::vector<uint64_t> PlayDemo(bool caching, const std::string& work, int frames) {
  const std::string input =
      "40 move 600 460\n"
      "90 move 60 470\n"
      "130 click 300 200\n"
      "200 key SPACE\n"
      "230 key SPACE\n"
      "300 press right\n"
      "301 release right\n"
      "330 move 300 100\n"
      "360 key ESCAPE\n"
      "420 key BACK\n"
      "440 wheel 2\n"
      "470 key ESCAPE\n"
      "520 keydown LCTRL\n"
      "600 keyup LCTRL\n"
      "700 scale 1.5\n"
      "760 scale 1\n";
  HeadlessOptions headless;
  std::string error;
  EXPECT_TRUE(ParseInputScript(input, &headless.events, &error)) << error;
  auto backend = std::make_unique<HashingBackend>(headless);
  HashingBackend* display = backend.get();
  Platform platform(std::move(backend));
  platform.SetFrameCaching(caching);
  EngineOptions options;
  options.gameDirectory = std::string(KORU_BINARY_DIR) + "/demo-game";
  options.settingsDirectory = work + (caching ? "/cached-config" : "/plain-config");
  options.saveDirectory = work + (caching ? "/cached-saves" : "/plain-saves");
  options.seedGiven = true;
  options.seed = 1;
  options.maxFrames = frames;
  options.autoplay = true;
  options.autoplaySeed = 1;
  {
    Engine engine(platform, options);
    EXPECT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
  }
  return display->hashes;
}

void ExpectSameFrames(const std::vector<uint64_t>& cached, const std::vector<uint64_t>& plain) {
  ASSERT_EQ(cached.size(), plain.size());
  size_t first = cached.size();
  size_t differing = 0;
  for (size_t i = 0; i < cached.size(); ++i) {
    if (cached[i] == plain[i]) continue;
    if (differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first differing frame: " << first;
}

TEST(FrameIdentityTest, TheDemoPlaysTheSameFramesWithAndWithoutCaching) {
  if (!FileExists(std::string(KORU_BINARY_DIR) + "/demo-game/_CONFIG.KRU")) {
    GTEST_SKIP() << "this build has no demo game";
  }
  char pattern[] = "/tmp/koru-identity-XXXXXX";
  std::string work = mkdtemp(pattern);
  std::vector<uint64_t> cached = PlayDemo(true, work, 2400);
  std::vector<uint64_t> plain = PlayDemo(false, work, 2400);
  EXPECT_GE(cached.size(), 800u) << "the demo should play for many hundreds of frames";
  ExpectSameFrames(cached, plain);
  std::filesystem::remove_all(work);
}

// A scene of every kind of layer (a background of parts, a colour overlay, objects at three
// depths, arranged and zoomed sprites, the message window, its text, the click-wait cursor)
// changed frame after frame by `step`, composed twice: with caching and without.
class TwinScenes {
 public:
  static constexpr int kW = 320;
  static constexpr int kH = 240;

  TwinScenes() {
    for (int i = 0; i < 2; ++i) {
      scenes_[i] = std::make_unique<testing::Scene>(kW, kH, Pictures());
      scenes_[i]->platform.SetFrameCaching(i == 0);
      Setup(scenes_[i]->engine);
    }
  }

  // Runs `frames` frames; before frame f, step(engine, f) changes both scenes alike.
  void Play(int frames, const std::function<void(Engine&, int)>& step) {
    for (int f = 0; f < frames; ++f) {
      for (auto& scene : scenes_) {
        step(scene->engine, f);
        ComposeFrame(scene->engine);
        scene->platform.ShowBackBuffer();
      }
      const uint32_t* a = scenes_[0]->platform.ScreenPixels();
      const uint32_t* b = scenes_[1]->platform.ScreenPixels();
      size_t differing = 0;
      for (size_t i = 0; i < size_t(kW) * kH; ++i) differing += a[i] != b[i];
      ASSERT_EQ(differing, 0u) << "frame " << frames_ + f << " differs";
    }
    frames_ += frames;
  }

 private:
  static std::vector<testing::TestPicture> Pictures() {
    auto gradient = [](std::string name, int w, int h, uint32_t seed, bool soft) {
      testing::TestPicture p{std::move(name), w, h, 0, std::vector<uint32_t>(size_t(w) * h)};
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          uint32_t alpha = 255;
          if (soft) alpha = uint32_t(std::clamp(((x * 7 + y * 3) % 300), 0, 255));
          p.pixels[size_t(y) * w + x] = alpha << 24 | uint32_t((x * 3 + seed) & 0xFF) << 16 |
                                        uint32_t((y * 5 + seed * 7) & 0xFF) << 8 |
                                        uint32_t((x + y + seed * 13) & 0xFF);
        }
      }
      return p;
    };
    return {gradient("BG", kW, kH, 1, false),  gradient("BG2", kW, kH, 2, false),
            gradient("PART", 60, 40, 3, true), gradient("BODY", 90, 150, 4, true),
            gradient("ARM", 30, 50, 5, true),  gradient("OBJ", 40, 40, 6, true),
            gradient("RULE", 64, 48, 7, false)};
  }

  static void Setup(Engine& engine) {
    GameState& state = engine.state;
    Platform& platform = engine.platform;
    state.backgroundSetList = {"#ROOM", "BG", "PART,20,30", "PART,200,120"};
    ShowBackground(engine, "#ROOM", -1);
    state.vars.s[18] = 1;
    ShowOverlay(engine, "S0208", -1);
    for (int i = 0; i < 3; ++i) {
      SetObject(engine, i, "OBJ", 30 + 90 * i, 20 + 30 * i);
      state.vars.s[200 + 8 * i] = 1 + i;
    }
    state.spriteSetList = {"#GIRL", "BODY,0", "ARM,60,80"};
    state.vars.s[73] = 80, state.vars.s[74] = 240;
    StageSprites(engine, {"#GIRL", "#GIRL"});
    ShowSprites(engine, -1);

    WindowImages& window = state.graphics.window;
    auto make = [&](int w, int h, uint32_t colour, int* image, int* memory) {
      *memory = platform.MakeMemoryImage(w, h);
      platform.FillMemoryImage(*memory, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF,
                               colour >> 24);
      *image = platform.ImageFromMemoryImage(*memory);
    };
    make(300, 70, 0xC0203050u, &window.windowImage, &window.windowMemoryImage);
    make(280, 50, 0x00000000u, &window.textImage, &window.textMemoryImage);
    make(48, 16, 0xFFF0E020u, &window.clickCursorImage, &window.clickCursorMemoryImage);
    window.cursorCellWidth = 16;
    window.cursorCellHeight = 16;
    state.vars.s[14] = 1;
    state.vars.s[184] = 10, state.vars.s[185] = 165;
    state.vars.s[186] = 10, state.vars.s[187] = 10;
  }

  std::unique_ptr<testing::Scene> scenes_[2];
  int frames_ = 0;
};

// Writes one more "character" into the text layer, as typing does.
void TypeCharacter(Engine& engine, int n) {
  WindowImages& window = engine.state.graphics.window;
  uint32_t* pixels = engine.platform.MemoryImagePixels(window.textMemoryImage);
  int w = 0;
  int h = 0;
  engine.platform.GetMemoryImageSize(window.textMemoryImage, &w, &h);
  int x0 = (n * 12) % (w - 10);
  for (int y = 5; y < 20; ++y) {
    for (int x = x0; x < x0 + 9; ++x) pixels[size_t(y) * w + x] = 0xFFF8F8F8u - uint32_t(n);
  }
  window.textDirty = 1;
}

TEST(FrameIdentityTest, ScenesOfEveryLayerChangeAndTransition) {
  TwinScenes twins;
  // Still frames, the click-wait cursor stepping, typing.
  twins.Play(40, [](Engine& engine, int f) {
    engine.state.modes.waitState = f >= 10 ? 1 : 0;
    if (f % 3 == 0) TypeCharacter(engine, f);
  });
  // Sprites moving, fading, zooming; objects moving and leaving; the overlay's colour.
  twins.Play(60, [](Engine& engine, int f) {
    engine.state.modes.waitState = 0;
    SpriteSlot& sprite = engine.state.graphics.sprites[0];
    sprite.moveX = f * 3 - 40;
    sprite.moveY = f % 7;
    SetSpriteAlpha(engine, 1, 255 - f * 4);
    engine.state.vars.s[201 + 8] = 100 + f * 2;
    if (f == 20) ClearObject(engine, 2);
    if (f == 30) ShowOverlay(engine, "S8034", -1);
    if (f == 45) engine.state.vars.s[18] = 0;
  });
  // The free layout with zoom (stretched draws), partly off screen.
  twins.Play(30, [](Engine& engine, int f) {
    if (f == 0) {
      PlaceSprite(engine, 3, "BODY", 160, 0);
      PlaceSprite(engine, 4, "ARM", 10, 0);
    }
    SetSpriteZoom(engine, 3, 60 + f * 7);
    SetSpriteZoom(engine, 4, f % 2 == 0 ? 0 : 250);
  });
  // A shake, the window fading out and in, a new background.
  twins.Play(40, [](Engine& engine, int f) {
    if (f == 0) StartShake(engine, 2, 12, 90);
    if (f == 10) engine.state.modes.windowCloseStep = 1;
    if (f == 20) engine.state.modes.windowOpenStep = 1;
    if (f == 25) ShowBackground(engine, "BG2", -1);
  });
  // Transitions: rule wipes, a fade, strips, the iris, a rule picture, each to its end, with
  // the cursor blinking and a sprite moving under some of them.
  for (int code : {5, 14, 19, 22, 11, 12, 17, 18, 1, 2}) {
    twins.Play(1, [code](Engine& engine, int) {
      ShowBackground(engine, code % 2 == 0 ? "BG" : "BG2", code);
    });
    twins.Play(70, [](Engine& engine, int f) {
      engine.state.modes.waitState = f % 20 < 10 ? 1 : 0;
      if (f % 10 == 0) engine.state.graphics.sprites[1].moveX = f;
    });
  }
  // A rule picture of another size than the screen, over a timed wipe.
  twins.Play(1, [](Engine& engine, int) {
    ShowBackground(engine, "BG", 0);
    StartRuleTransition(engine, 700, "RULE");
  });
  twins.Play(50, [](Engine& engine, int f) { engine.state.modes.waitState = f % 2; });
}

}  // namespace
}  // namespace koru
