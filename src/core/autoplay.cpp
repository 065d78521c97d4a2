#include "core/autoplay.h"

#include "core/engine.h"
#include "core/routes.h"
#include "screens/pick_screen.h"
#include "script/compiled_script.h"
#include "script/interpreter.h"
#include "script/opcodes.h"

namespace koru {
namespace {

// Frames beyond a choice's rest that autoplay looks at a screen the story opened.
constexpr int kOverlayFrames = 10;

// splitmix64: nearby seeds give unrelated sequences.
uint32_t Next(AutoplayState& a) {
  uint64_t z = (a.random += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

void Press(Engine& engine, AutoplayState& a) {
  engine.platform.Input().mouseButtons |= kMouseLeft;
  a.releaseNext = true;
  a.waited = 0;
  a.target = 0;
}

// Moves the pointer to the middle of box (x1, y1)-(x2, y2) of the game screen.
void PointAt(Engine& engine, int x1, int y1, int x2, int y2) {
  InputDevice& input = engine.platform.Input();
  input.mouseX = engine.state.display.originX + (x1 + x2) / 2;
  input.mouseY = engine.state.display.originY + (y1 + y2) / 2;
}

// The 1-based item to take among `count`: the chooser's, else the seeded generator's.
int ChooseItem(Engine& engine, AutoplayState& a, AutoplayBranch kind, int count) {
  if (a.chooser) {
    const int chosen = a.chooser(engine, kind, count);
    if (chosen >= 0 && chosen < count) return chosen + 1;
  }
  return 1 + static_cast<int>(Next(a) % static_cast<uint32_t>(count));
}

}  // namespace

void StartAutoplay(AutoplayState& autoplay, uint32_t seed) {
  autoplay = AutoplayState{};
  autoplay.enabled = true;
  autoplay.random = seed;
}

void AutoplayStep(Engine& engine, AutoplayState& a) {
  if (!a.enabled) return;
  if (a.releaseNext) {
    engine.platform.Input().mouseButtons &= ~(kMouseLeft | kMouseRight);
    a.releaseNext = false;
    return;
  }
  const GameState& state = engine.state;
  const Modes& modes = state.modes;
  if (modes.confirmOpen != 0) {
    // Questions of the story: the hero name stays the default (OK), the game's end is accepted
    // (Yes), anything else declined; the "saved" notice fades by itself.
    const PanelState& panel = state.menu.panel;
    if (modes.confirmOpen == kPanelSavedNotice || panel.buttonWidth <= 0) return;
    const int place = modes.confirmOpen == kPanelQuit ? 0 : 1;
    PointAt(engine, panel.buttonX[place], panel.buttonY[place],
            panel.buttonX[place] + panel.buttonWidth, panel.buttonY[place] + panel.buttonHeight);
    if (++a.waited >= a.choiceFrames) Press(engine, a);
    return;
  }
  if (modes.busyState != 0 || modes.windowOpenStep != 0 || modes.windowCloseStep != 0) return;
  if (modes.screenOverlay != 0) {
    // A screen the story opened (settings, save/load, a title menu's 設定 or ロード) is left
    // as a player who only looked would leave it: with the right button, after a moment. A
    // seeded run that picked 設定 on a title menu thus comes back to the menu and plays on. A
    // steered run leaves every overlay so; a seeded one only the screens a story can open.
    const bool storyScreen = modes.screenOverlay == kOverlaySettings ||
                             modes.screenOverlay == kOverlaySaveLoad;
    if ((a.chooser || storyScreen) && ++a.waited >= a.choiceFrames + kOverlayFrames) {
      engine.platform.Input().mouseButtons |= kMouseRight;
      a.releaseNext = true;
      a.waited = 0;
    }
    return;
  }
  switch (modes.gameMode) {
    case kModeScript: {
      if (HeldOnGameClear(state)) {
        if (++a.waited >= a.endFrames) engine.state.timing.quitRequested = 1;
        return;
      }
      // A click wait inside a line holds the typing, so a wait is clicked even mid-line.
      const bool waiting = modes.waitState == 1 || modes.waitState == 2;
      // A page still being typed is clicked too when asked: the click shows it whole.
      const bool typing = modes.typingState != 0;
      const bool clickable = waiting || (a.clickThroughTyping && typing);
      if (!clickable || modes.skipMode != 0) {
        a.waited = 0;
        return;
      }
      if (++a.waited >= a.pageFrames) Press(engine, a);
      return;
    }
    case kModeChoice:
    case kModeClickMap: {
      const ChoiceState& choice = state.choice;
      const int count = modes.gameMode == kModeChoice ? choice.choiceCount : choice.regionCount;
      if (count <= 0) return;
      if (a.target == 0 || a.target > count) {
        a.target = ChooseItem(
            engine, a,
            modes.gameMode == kModeChoice ? AutoplayBranch::kChoice : AutoplayBranch::kClickMap,
            count);
        a.waited = 0;
      }
      if (modes.gameMode == kModeChoice) {
        const ChoiceItem& item = choice.items[a.target - 1];
        PointAt(engine, item.x1, item.y1, item.x2, item.y2);
      } else {
        const MapRegion& region = choice.regions[a.target - 1];
        PointAt(engine, region.x1, region.y1, region.x2, region.y2);
      }
      if (++a.waited >= a.choiceFrames) Press(engine, a);
      return;
    }
    case kModePick:
      // A pick screen: the pointer goes to one of the items it offers (never the status
      // button: autoplay does not close overlay screens), rests there, and clicks.
      if (a.target == 0) {
        const std::vector<PickPoint> points = PickScreenPoints(engine);
        if (points.empty()) return;
        const int chosen =
            a.chooser
                ? ChooseItem(engine, a, AutoplayBranch::kPick, static_cast<int>(points.size())) - 1
                : static_cast<int>(Next(a) % points.size());
        const PickPoint& point = points[static_cast<size_t>(chosen)];
        PointAt(engine, point.x, point.y, point.x, point.y);
        a.target = point.item;
        a.waited = 0;
      }
      if (++a.waited >= a.choiceFrames) Press(engine, a);
      return;
    case kModeGallery:
      // Nothing in the gallery waits for the story: after a page's time it is left (a cancel
      // click, the right button).
      if (++a.waited >= a.pageFrames) {
        engine.platform.Input().mouseButtons |= kMouseRight;
        a.releaseNext = true;
        a.waited = 0;
      }
      return;
    case kModeIdle:
      // The story has ended (or is held by the game-cleared record, above): the run ends too,
      // once the last sounds have had two seconds.
      if (++a.waited >= a.endFrames) engine.state.timing.quitRequested = 1;
      return;
    default:
      a.waited = 0;
      return;
  }
}

}  // namespace koru
