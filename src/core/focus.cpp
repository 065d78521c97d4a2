// [SECTION] Nearest item
// [SECTION] The screen that owns the focus
// [SECTION] Moving and acting

#include "core/focus.h"

#include <algorithm>
#include <cstdlib>

#include "core/input.h"
#include "present/message_window.h"
#include "screens/system_menu.h"

namespace koru {

// [SECTION] Nearest item

int NearestInDirection(const std::vector<FocusItem>& items, int from, NavMove move) {
  if (from < 0 || from >= static_cast<int>(items.size())) return -1;
  int ux = 0, uy = 0;
  switch (move) {
    case NavMove::kUp:
      uy = -1;
      break;
    case NavMove::kDown:
      uy = 1;
      break;
    case NavMove::kLeft:
      ux = -1;
      break;
    case NavMove::kRight:
      ux = 1;
      break;
    default:
      return -1;
  }
  const FocusItem& a = items[size_t(from)];
  // Centres doubled, so that halves stay whole.
  const int ax = a.x1 + a.x2, ay = a.y1 + a.y2;
  // First among the items within 45 degrees of the move, else among all that lie ahead.
  for (const bool cone : {true, false}) {
    int best = -1;
    long bestScore = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (i == from) continue;
      const FocusItem& b = items[size_t(i)];
      const int dx = b.x1 + b.x2 - ax, dy = b.y1 + b.y2 - ay;
      const int along = dx * ux + dy * uy;
      if (along <= 0) continue;
      // An item level with this one across the move (their extents overlap) is straight ahead;
      // others count their offset twice, so a near item in line beats a nearer one aside.
      const bool level = ux != 0 ? (b.y1 < a.y2 && a.y1 < b.y2) : (b.x1 < a.x2 && a.x1 < b.x2);
      const int offset = std::abs(ux != 0 ? dy : dx);
      if (cone && !level && offset > along) continue;
      const long score = long(along) + 2L * (level ? 0 : offset);
      if (best < 0 || score < bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best >= 0) return best;
  }
  return -1;
}

namespace {

// [SECTION] The screen that owns the focus

int32_t& S(Engine& engine, int n) { return engine.state.vars.s[size_t(n)]; }

constexpr int kPageItem = 0;          // the page of the story: Enter reads on there
constexpr int kQuickButtonIds = 100;  // + button number
constexpr int kCommandBarIds = 200;   // + cell number

const ScreenRoute* OverlayRoute(Engine& engine) {
  const int overlay = engine.state.modes.screenOverlay;
  if (overlay < 0 || overlay >= static_cast<int>(engine.state.routes.overlays.size())) {
    return nullptr;
  }
  return &engine.state.routes.overlays[size_t(overlay)];
}
const ScreenRoute* ModeRoute(Engine& engine) {
  const int mode = engine.state.modes.gameMode;
  if (mode < 0 || mode >= static_cast<int>(engine.state.routes.modes.size())) return nullptr;
  return &engine.state.routes.modes[size_t(mode)];
}

// The route whose screen owns the focus, when a screen of another unit does (an overlay screen
// that takes hovering, or the pick screens and the gallery).
const ScreenRoute* FocusRoute(Engine& engine) {
  const Modes& modes = engine.state.modes;
  if (modes.confirmOpen != 0 || engine.state.menu.popup.kind != kPopupNone) return nullptr;
  switch (modes.screenOverlay) {
    case kOverlayBacklog:
    case kOverlaySettings:
    case kOverlaySaveLoad:
      return OverlayRoute(engine);
    case kOverlayNone:
      break;
    default:
      return nullptr;
  }
  if (modes.gameMode == kModePick || modes.gameMode == kModeGallery) return ModeRoute(engine);
  return nullptr;
}

// The message text area: where a click reads on.
FocusItem PageItem(Engine& engine) {
  const Display& display = engine.state.display;
  int x1 = S(engine, 184) + S(engine, 186), y1 = S(engine, 185) + S(engine, 187);
  int x2 = x1 + S(engine, 188), y2 = y1 + S(engine, 189);
  if (S(engine, 188) <= 0 || S(engine, 189) <= 0) {
    x1 = y1 = 0;
    x2 = display.gameWidth;
    y2 = display.gameHeight;
  }
  return FocusItem{x1, y1, x2, y2, (x1 + x2) / 2, (y1 + y2) / 2, kPageItem};
}

void ChoiceItems(Engine& engine, FocusItems& list) {
  const ChoiceState& choice = engine.state.choice;
  const bool map = engine.state.modes.gameMode == kModeClickMap;
  const int count = std::min(map ? choice.regionCount : choice.choiceCount, kMaxChoiceItems);
  for (int i = 0; i < count; ++i) {
    int x1, y1, x2, y2;
    if (map) {
      const MapRegion& r = choice.regions[size_t(i)];
      x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    } else {
      const ChoiceItem& c = choice.items[size_t(i)];
      x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    }
    if (x2 <= x1 || y2 <= y1) continue;
    if (choice.hoveredItem == i + 1) list.current = static_cast<int>(list.items.size());
    list.items.push_back(FocusItem{x1, y1, x2, y2, (x1 + x2) / 2, (y1 + y2) / 2, i + 1});
  }
}

// The items of whichever screen owns input now, in the order the hover handler asks them.
FocusItems ItemsOf(Engine& engine) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  FocusItems list;
  if (modes.confirmOpen != 0 || state.menu.popup.kind != kPopupNone) {
    SystemMenuFocusItems(engine, list);
    return list;
  }
  if (const ScreenRoute* route = FocusRoute(engine)) {
    Call(route->focusItems, engine, list);
  } else if (modes.screenOverlay == kOverlayNone && S(engine, 20) == 0) {
    switch (modes.gameMode) {
      case kModeScript: {
        const FocusItem page = PageItem(engine);
        const int x = state.input.mouseX, y = state.input.mouseY;
        if (page.x1 <= x && x < page.x2 && page.y1 <= y && y < page.y2) list.current = 0;
        list.items.push_back(page);
        QuickButtonFocusItems(engine, list, kQuickButtonIds);
        break;
      }
      case kModeChoice:
        ChoiceItems(engine, list);
        // A quick button under the pointer wins the click, as it wins the hover.
        if (state.message.hoveredButton != 0) list.current = -1;
        QuickButtonFocusItems(engine, list, kQuickButtonIds);
        break;
      case kModeClickMap:
        ChoiceItems(engine, list);
        break;
      default:
        break;
    }
  }
  // In the covering modes the command bar drops in at the top edge of every game mode.
  const bool gameModes = modes.gameMode >= kModeScript && modes.gameMode <= kModeGallery;
  if (gameModes && modes.screenOverlay == kOverlayNone && state.display.windowMode != 0 &&
      !list.items.empty()) {
    CommandBarFocusItems(engine, list, kCommandBarIds);
  }
  list.start = std::clamp(list.start, 0, std::max(0, static_cast<int>(list.items.size()) - 1));
  return list;
}

// A number that changes whenever another screen (or another state of one, such as the picture
// view inside the gallery or the font chooser inside the settings) takes the input.
int32_t ScreenKey(Engine& engine) {
  const GameState& state = engine.state;
  const Modes& modes = state.modes;
  int32_t inner = 0;
  if (modes.screenOverlay == kOverlaySettings) inner = state.settingsScreen.chooser.open ? 1 : 0;
  if (modes.screenOverlay == kOverlaySaveLoad) inner = state.saveScreen.mode;
  if (modes.gameMode == kModeGallery) {
    inner = (state.viewer.view.open ? 1 : 0) + (state.viewer.hidden ? 2 : 0) +
            4 * (state.viewer.page.number & 0xFF);
  }
  if (modes.gameMode == kModePick) inner = state.pick.mode;
  return modes.confirmOpen + 16 * state.menu.popup.kind + 64 * modes.screenOverlay +
         1024 * modes.gameMode + 16384 * inner;
}

// The pointer to `item`'s point, and the screen's hover as a mouse moved there would run it.
void PointAt(Engine& engine, const FocusItem& item) {
  InputState& input = engine.state.input;
  input.focusDrivesPointer = true;
  input.focusScreen = ScreenKey(engine);
  input.mouseX = item.pointX;
  input.mouseY = item.pointY;
  PointerMoved(engine);
}

}  // namespace

// [SECTION] Moving and acting

bool MoveFocus(Engine& engine, NavMove move) {
  FocusItems list = ItemsOf(engine);
  if (list.items.empty()) return false;
  const int count = static_cast<int>(list.items.size());
  if (list.current >= 0 && (move == NavMove::kLeft || move == NavMove::kRight)) {
    // Left and Right on a value (a slider, a choice group) change it instead of moving away.
    const ScreenRoute* route = FocusRoute(engine);
    if (route && route->focusAdjust &&
        route->focusAdjust(engine, move == NavMove::kLeft ? -1 : 1)) {
      FocusItems after = ItemsOf(engine);
      if (after.current >= 0) PointAt(engine, after.items[size_t(after.current)]);
      engine.state.input.focusDrivesPointer = true;
      return true;
    }
  }
  int target = list.current;
  if (list.current < 0) {
    target = list.start;
  } else if (move == NavMove::kNext) {
    target = (list.current + 1) % count;
  } else if (move == NavMove::kPrevious) {
    target = (list.current + count - 1) % count;
  } else {
    const int nearest = NearestInDirection(list.items, list.current, move);
    if (nearest >= 0) target = nearest;
  }
  PointAt(engine, list.items[size_t(target)]);
  return true;
}

bool ActivateFocus(Engine& engine) {
  const FocusItems list = ItemsOf(engine);
  if (list.current < 0) return false;
  PressButtons(engine, kMouseLeft);
  return true;
}

void FocusStep(Engine& engine) {
  InputState& input = engine.state.input;
  if (!input.focusDrivesPointer) return;
  const int32_t key = ScreenKey(engine);
  if (key == input.focusScreen) return;
  input.focusScreen = key;
  // Another screen came up while the player steers by keys or a gamepad: the focus goes to its
  // first item unless the pointer already rests on one of them.
  const FocusItems list = ItemsOf(engine);
  if (list.items.empty() || list.current >= 0) return;
  PointAt(engine, list.items[size_t(list.start)]);
}

}  // namespace koru
