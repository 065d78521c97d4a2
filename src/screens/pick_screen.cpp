// [SECTION] Layout
// [SECTION] Pictures and the control script
// [SECTION] Placement and hit test
// [SECTION] Open, draw, hover, click, close

#include "screens/pick_screen.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "core/engine.h"
#include "core/input.h"
#include "graphics/blend.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "present/message_text.h"
#include "present/transition.h"
#include "save/save_data.h"
#include "screens/system_menu.h"
#include "script/compiled_script.h"
#include "sound/sound.h"

namespace koru {
namespace {

// [SECTION] Layout

constexpr char kControlScript[] = "mapctrl";
constexpr int kAutoSaveSlot = 81;  // the save made whenever a pick screen opens

struct Point {
  int x;
  int y;
};

// Heroines 1..7 on the select screen: where their pictures go, and their colour in the colour map.
constexpr Point kHeroinePlaces[kPickHeroines] = {{443, 95},  {97, 196},  {789, 196}, {97, 397},
                                                 {789, 397}, {443, 497}, {443, 296}};
constexpr uint32_t kHeroineColours[kPickHeroines] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                                     0x00FFFF, 0xFF00FF, 0x000000};

// Slot s of a group lies at the group's origin plus (kSlotDx[s], kSlotDy[s]): two staggered rows.
constexpr int kSlotDx[kPickGroupSlots] = {0, 68, 139, 208, 278, 0, 68, 139, 208, 278};
constexpr int kSlotDy[kPickGroupSlots] = {37, 0, 37, 0, 37, 115, 79, 115, 79, 115};
// Group origins, by map (town, resort) and group 1..4.
constexpr Point kGroupOrigins[2][kPickGroups] = {{{458, 34}, {223, 388}, {693, 388}, {289, 87}},
                                                 {{289, 87}, {51, 352}, {680, 303}, {873, 61}}};

// The fixed buttons of the maps: hit number, icon, where the icon is drawn and the area the
// pointer must be in (both ends included).
struct MapButton {
  int hit;
  int icon;
  Point at;
  int x1, y1, x2, y2;
};
constexpr MapButton kButtons[3] = {{kPickHitEventButton, 13, {660, 608}, 660, 608, 779, 719},
                                   {kPickHitResortButton, 15, {1073, 661}, 1073, 661, 1239, 699},
                                   {kPickHitStatusButton, 14, {1073, 609}, 1073, 609, 1239, 649}};

PickScreenState& Screen(Engine& engine) { return engine.state.pick; }

bool Flag(const Engine& engine, int n) { return TestFlagF(engine.state.vars, n); }
int V(const Engine& engine, int n) { return engine.state.vars.v[size_t(n)]; }

void Report(Engine& engine, const std::string& message) {
  engine.reporter.ScriptError(kRunTimeError, "MAP: " + message);
}

// The colour of slot s (0..9) of group g (0..3) in the maps' colour maps: reds, greens, blues
// and yellows, each shade 0x11 darker than the slot before.
uint32_t SlotColour(int g, int s) {
  const uint32_t v = 0xFFu - 0x11u * uint32_t(s);
  switch (g) {
    case 0:
      return v << 16;
    case 1:
      return v << 8;
    case 2:
      return v;
    default:
      return (v << 16) | (v << 8);
  }
}

bool ButtonPresent(const Engine& engine, int hit) {
  const int mode = engine.state.pick.mode;
  switch (hit) {
    case kPickHitEventButton:
      return mode == kPickTownMap && !Flag(engine, 26);
    case kPickHitResortButton:
      return (mode == kPickTownMap && !Flag(engine, 26)) ||
             (mode == kPickResortMap && !Flag(engine, 29));
    default:
      return true;
  }
}

// The script a button calls; the status button opens the status screen instead.
const char* ButtonTarget(int mode, int hit) {
  if (hit == kPickHitEventButton) return "evBP1501";
  if (hit == kPickHitResortButton) return mode == kPickTownMap ? "evbp1502" : "evBP1001";
  return "";
}

bool HeroineSelectable(const Engine& engine, int k) {
  const bool thirdPicture = V(engine, 31) == 5 && Flag(engine, 107);
  if (k == 7) return thirdPicture;
  if (k == 1 && V(engine, 31) == 1) return false;
  return !Flag(engine, 100 + k);
}

// [SECTION] Pictures and the control script

// A picture of the archives as a memory image owned by the screen; a missing one (or one the
// JPEG archive holds, which cannot be a memory image) is reported and gives -1, which draws
// nothing and has no colours.
int LoadScreenPicture(Engine& engine, const std::string& name) {
  const int image = LoadOwnedPicture(engine, name);
  if (image == -1) Report(engine, "the picture " + name + " is missing");
  return image;
}

void ReleasePictures(Engine& engine) {
  PickScreenState& screen = Screen(engine);
  Platform& platform = engine.platform;
  ReleaseImage(platform, &screen.baseImage);
  ReleaseMemoryImage(platform, &screen.baseMemoryImage);
  ReleaseMemoryImage(platform, &screen.colourMemoryImage);
  for (int k = 0; k < kPickHeroines; ++k) {
    ReleaseImage(platform, &screen.heroineImages[size_t(k)]);
    ReleaseMemoryImage(platform, &screen.heroineMemoryImages[size_t(k)]);
  }
  for (int i = 0; i < kPickIcons; ++i) {
    for (size_t j = 0; j < 2; ++j) {
      ReleaseImage(platform, &screen.iconImages[size_t(i)].images[j]);
      ReleaseMemoryImage(platform, &screen.iconMemoryImages[size_t(i)].images[j]);
    }
  }
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal number of at most four digits filling the whole field; false otherwise.
bool ReadField(std::string_view field, int* value) {
  field = Trim(field);
  if (field.empty() || field.size() > 4) return false;
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// One location line, "NUMBER,ICON,GROUP,TARGET". A line that does not read, or whose number,
// icon or group lies outside the table, is reported and changes nothing.
void ReadLocationLine(Engine& engine, const std::string& line) {
  std::string_view rest = line;
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      Report(engine, "mapctrl: \"" + line + "\" is not NUMBER,ICON,GROUP,TARGET; passed over");
      return;
    }
    field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  int number = 0, icon = 0, group = 0;
  if (!ReadField(fields[0], &number) || !ReadField(fields[1], &icon) ||
      !ReadField(fields[2], &group)) {
    Report(engine, "mapctrl: \"" + line + "\" has a field that is not a number; passed over");
    return;
  }
  if (number < 1 || number >= kPickLocations || icon < 1 || icon > kPickIcons ||
      group > kPickGroups) {
    Report(engine, "mapctrl: \"" + line +
                       "\": the location must be 1-199, the icon 1-15 and the group 0-4; passed "
                       "over");
    return;
  }
  PickLocation& location = Screen(engine).locations[size_t(number)];
  location.icon = icon;
  location.group = group;
  location.target = std::string(Trim(rest));
}

void LoadSelectPictures(Engine& engine) {
  PickScreenState& screen = Screen(engine);
  Platform& platform = engine.platform;
  const char* base = "Achara_select2a";
  if (V(engine, 31) == 1) {
    base = "Achara_select1a";
  } else if (V(engine, 31) == 5 && Flag(engine, 107)) {
    base = "Achara_select3a";
  }
  screen.baseMemoryImage = LoadScreenPicture(engine, base);
  screen.colourMemoryImage = LoadScreenPicture(engine, "Achara_select_color");
  char name[16];
  for (int k = 1; k <= 6; ++k) {
    if (!Flag(engine, 100 + k) || screen.baseMemoryImage == -1) continue;
    std::snprintf(name, sizeof name, "clear%d", k);
    int mark = LoadScreenPicture(engine, name);
    const Point at = kHeroinePlaces[k - 1];
    BlendMemoryImage(platform, screen.baseMemoryImage, at.x, at.y, mark);
    ReleaseMemoryImage(platform, &mark);
  }
  // Done: the drawable image shares its pixels.
  platform.SealMemoryImage(screen.baseMemoryImage);
  for (int k = 1; k <= kPickHeroines; ++k) {
    std::snprintf(name, sizeof name, "chara%d", k);
    screen.heroineMemoryImages[size_t(k - 1)] = LoadScreenPicture(engine, name);
  }
}

// The section's location lines: from `first` up to the next line beginning with ":".
void LoadMapPictures(Engine& engine, const std::vector<std::string>& lines, size_t first) {
  PickScreenState& screen = Screen(engine);
  if (screen.mode == kPickTownMap) {
    screen.baseMemoryImage = LoadScreenPicture(engine, "map_base");
    screen.colourMemoryImage = LoadScreenPicture(engine, "map_color");
  } else {
    screen.baseMemoryImage =
        LoadScreenPicture(engine, Flag(engine, 27) ? "map_resort_base2" : "map_resort_base1");
    screen.colourMemoryImage = LoadScreenPicture(engine, "map_resort_color");
  }
  for (size_t i = first; i < lines.size() && (lines[i].empty() || lines[i][0] != ':'); ++i) {
    if (!lines[i].empty()) ReadLocationLine(engine, lines[i]);
  }
  char name[16];
  for (int icon = 1; icon <= kPickIcons; ++icon) {
    for (int lit = 0; lit < 2; ++lit) {
      std::snprintf(name, sizeof name, "mpi%02d%d", icon, lit + 1);
      screen.iconMemoryImages[size_t(icon - 1)].images[size_t(lit)] =
          LoadScreenPicture(engine, name);
    }
  }
}

// [SECTION] Placement and hit test

// Shown locations take their group's slots in order of their numbers: one location per icon
// in a group, ten at most; a shown location of group 0 ends the placement.
void PlaceLocations(Engine& engine) {
  PickScreenState& screen = Screen(engine);
  for (auto& group : screen.slotLocations) group.fill(0);
  std::array<int, kPickGroups> count{};
  for (int n = 1; n < kPickLocations; ++n) {
    if (V(engine, 800 + n) == 0) continue;
    const PickLocation& location = screen.locations[size_t(n)];
    if (location.group == 0) break;
    const size_t g = size_t(location.group - 1);
    auto& slots = screen.slotLocations[g];
    if (count[g] >= kPickGroupSlots) continue;
    const bool iconTaken = std::any_of(slots.begin(), slots.begin() + count[g], [&](int m) {
      return screen.locations[size_t(m)].icon == location.icon;
    });
    if (iconTaken) continue;
    slots[size_t(count[g]++)] = n;
  }
}

// The colour map's colour at (x, y) of the game screen (the low 24 bits), or -1 where there is
// none: no colour map, or a point outside it. (Heroine 7's colour is black, so a point off the
// picture must not read as black.)
int64_t ColourAt(Engine& engine, int x, int y) {
  const MemoryImage* map = engine.platform.ReadMemoryImage(Screen(engine).colourMemoryImage);
  if (!map || x < 0 || y < 0 || x >= map->width || y >= map->height) return -1;
  return GetMemoryImagePixel(*map, x, y) & 0xFFFFFFu;
}

// What the pointer at (x, y) hovers, with the locations placed as they are now.
int HitAt(Engine& engine, int x, int y) {
  const PickScreenState& screen = Screen(engine);
  const int64_t colour = ColourAt(engine, x, y);
  if (screen.mode == kPickHeroineSelect) {
    for (int k = 1; k <= kPickHeroines; ++k) {
      if (colour == kHeroineColours[k - 1] && HeroineSelectable(engine, k)) return k;
    }
    return 0;
  }
  int hit = 0;
  for (int g = 0; g < kPickGroups && hit == 0 && colour >= 0; ++g) {
    for (int s = 0; s < kPickGroupSlots; ++s) {
      if (colour != SlotColour(g, s)) continue;
      // A slot no location took this frame is not there.
      if (screen.slotLocations[size_t(g)][size_t(s)] != 0) hit = 10 * g + s + 1;
      break;
    }
  }
  for (const MapButton& button : kButtons) {
    if (x >= button.x1 && x <= button.x2 && y >= button.y1 && y <= button.y2 &&
        ButtonPresent(engine, button.hit)) {
      hit = button.hit;
    }
  }
  return hit;
}

void DrawIcon(Engine& engine, int icon, bool lit, int x, int y) {
  if (icon < 1 || icon > kPickIcons) return;
  const int image = Screen(engine).iconImages[size_t(icon - 1)].images[lit ? 1 : 0];
  const Display& display = engine.state.display;
  if (image != -1) engine.platform.DrawImage(display.originX + x, display.originY + y, image, true);
}

}  // namespace

// [SECTION] Open, draw, hover, click, close

void OpenPickScreen(Engine& engine, const std::string& name) {
  GameState& state = engine.state;
  PickScreenState& screen = state.pick;
  if (LoadScript(engine, kControlScript, 1)) return;  // reported by the loader
  const std::vector<std::string>& lines = state.slots[1].texts;
  const std::string header = ":" + UpperCaseCp932(name);
  const auto found = std::find(lines.begin(), lines.end(), header);
  if (found == lines.end()) {
    Report(engine, "mapctrl has no section " + header);
    return;
  }
  size_t next = size_t(found - lines.begin()) + 1;
  while (next < lines.size() && lines[next].empty()) ++next;
  if (next >= lines.size() || lines[next].compare(0, 5, "MODE:") != 0) {
    Report(engine, "mapctrl section " + header + " has no MODE: line");
    return;
  }
  const char digit = lines[next].size() > 5 ? lines[next][5] : '\0';
  if (digit < '0' || digit > '2') {
    Report(engine, "mapctrl section " + header + ": \"" + lines[next] +
                       "\" names no screen (MODE:0, 1 or 2)");
    return;
  }

  ReleasePictures(engine);  // whatever a screen left open had
  screen = PickScreenState{};
  screen.mode = digit - '0';
  if (screen.mode == kPickHeroineSelect) {
    LoadSelectPictures(engine);
  } else {
    LoadMapPictures(engine, lines, next + 1);
  }

  FlushPictures(engine, false);
  StartTransition(engine, 2);
  screen.open = true;
  RemakePickImages(engine);
  UpdatePickHover(engine);
  ClearPage(engine);
  state.modes.gameMode = kModePick;
  // The automatic save of the screen (only while a game runs, S1 = 1): the slot itself, the
  // automatic ring is not shifted. It holds the MAP record's position, so loading it opens the
  // screen again.
  if (!WriteSaveFile(engine, kAutoSaveSlot)) TellSaveFailure(engine);
}

void DrawPickScreen(Engine& engine) {
  GameState& state = engine.state;
  PickScreenState& screen = state.pick;
  if (!screen.open) return;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  platform.SetDrawBlend(kBlendAlpha, 255);
  if (screen.baseImage != -1) {
    platform.DrawImage(display.originX, display.originY, screen.baseImage, false);
  }
  if (screen.mode == kPickHeroineSelect) {
    const int k = screen.hovered;
    if (k >= 1 && k <= kPickHeroines && screen.heroineImages[size_t(k - 1)] != -1) {
      const Point at = kHeroinePlaces[k - 1];
      platform.DrawImage(display.originX + at.x, display.originY + at.y,
                         screen.heroineImages[size_t(k - 1)], true);
    }
    return;
  }
  for (const MapButton& button : kButtons) {
    if (!ButtonPresent(engine, button.hit)) continue;
    DrawIcon(engine, button.icon, screen.hovered == button.hit, button.at.x, button.at.y);
  }
  PlaceLocations(engine);
  const Point* origins = kGroupOrigins[screen.mode == kPickTownMap ? 0 : 1];
  for (int g = 0; g < kPickGroups; ++g) {
    for (int s = 0; s < kPickGroupSlots; ++s) {
      const int n = screen.slotLocations[size_t(g)][size_t(s)];
      if (n == 0) break;
      DrawIcon(engine, screen.locations[size_t(n)].icon, screen.hovered == 10 * g + s + 1,
               origins[g].x + kSlotDx[s], origins[g].y + kSlotDy[s]);
    }
  }
}

void UpdatePickHover(Engine& engine) {
  PickScreenState& screen = Screen(engine);
  if (!screen.open) return;
  if (screen.mode != kPickHeroineSelect) PlaceLocations(engine);
  screen.hovered = HitAt(engine, engine.state.input.mouseX, engine.state.input.mouseY);
}

void ClickPickScreen(Engine& engine, int pressedButtons) {
  GameState& state = engine.state;
  PickScreenState& screen = state.pick;
  if (!screen.open || !(pressedButtons & kMouseLeft) || screen.hovered == 0) return;
  const int item = screen.hovered;
  if (screen.mode == kPickHeroineSelect) {
    state.vars.v[32] = static_cast<int16_t>(item);
    ClosePickScreen(engine);
    return;
  }
  if (item == kPickHitStatusButton) {
    Call(state.routes.openStatusScreen, engine);
    return;
  }
  std::string target;
  if (item >= kPickHitEventButton) {
    target = ButtonTarget(screen.mode, item);
  } else {
    const int n = screen.slotLocations[size_t((item - 1) / 10)][size_t((item - 1) % 10)];
    if (n != 0) target = screen.locations[size_t(n)].target;
  }
  if (target.empty()) return;
  ClosePickScreen(engine);
  state.modes.gameMode = kModeScript;
  // A call: the map's script goes on after its MAP record once the target returns.
  Jump(engine, target, true);
}

void ClosePickScreen(Engine& engine) {
  GameState& state = engine.state;
  PickScreenState& screen = state.pick;
  if (!screen.open) return;
  // The scene behind the screen comes back: its pictures left the cache when the screen
  // opened, so every layer is made again from its name (in script mode, hence the mode first).
  state.modes.gameMode = kModeScript;
  RestoreImages(engine, 1);
  state.modes.skipMode = 0;
  StopEffects(engine);
  engine.platform.ShowMouseCursor(true);
  ReleasePictures(engine);
  screen.open = false;
  screen.hovered = 0;
  RefreshWindowMenu(engine, 0);
}

void RemakePickImages(Engine& engine) {
  PickScreenState& screen = Screen(engine);
  if (!screen.open) return;
  Platform& platform = engine.platform;
  RemakeImage(platform, &screen.baseImage, screen.baseMemoryImage);
  if (screen.mode == kPickHeroineSelect) {
    for (size_t k = 0; k < size_t(kPickHeroines); ++k) {
      RemakeImage(platform, &screen.heroineImages[k], screen.heroineMemoryImages[k]);
    }
    return;
  }
  for (size_t i = 0; i < size_t(kPickIcons); ++i) {
    for (size_t j = 0; j < 2; ++j) {
      RemakeImage(platform, &screen.iconImages[i].images[j], screen.iconMemoryImages[i].images[j]);
    }
  }
}

void CapturePickScreen(Engine& engine, int capture) {
  const PickScreenState& screen = Screen(engine);
  if (!screen.open) return;
  CopyMemoryImage(engine.platform, capture, 0, 0, screen.baseMemoryImage);
}

std::vector<PickPoint> PickScreenPoints(Engine& engine) {
  std::vector<PickPoint> points;
  PickScreenState& screen = Screen(engine);
  if (!screen.open) return points;
  if (screen.mode != kPickHeroineSelect) PlaceLocations(engine);
  const Display& display = engine.state.display;
  // Every region and button is far wider than the grid step.
  constexpr int kStep = 4;
  for (int y = 0; y < display.gameHeight; y += kStep) {
    for (int x = 0; x < display.gameWidth; x += kStep) {
      const int item = HitAt(engine, x, y);
      if (item == 0 || (screen.mode != kPickHeroineSelect && item == kPickHitStatusButton)) {
        continue;
      }
      const bool known = std::any_of(points.begin(), points.end(),
                                     [item](const PickPoint& p) { return p.item == item; });
      if (!known) points.push_back({item, x, y});
    }
  }
  return points;
}

namespace {

// Every item the pointer can hover now, found on the colour map as the autoplay finds them: the
// box of its grid points, and the grid point nearest the box's centre as the place to hover it.
void PickFocusItems(Engine& engine, FocusItems& list) {
  PickScreenState& screen = Screen(engine);
  if (!screen.open) return;
  if (screen.mode != kPickHeroineSelect) PlaceLocations(engine);
  const Display& display = engine.state.display;
  constexpr int kStep = 4;
  struct Found {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> points;
  };
  std::array<Found, kPickHitStatusButton + 1> found{};
  for (int y = 0; y < display.gameHeight; y += kStep) {
    for (int x = 0; x < display.gameWidth; x += kStep) {
      const int item = HitAt(engine, x, y);
      if (item <= 0 || item > kPickHitStatusButton) continue;
      Found& f = found[size_t(item)];
      if (f.points.empty()) {
        f.x1 = f.x2 = x;
        f.y1 = f.y2 = y;
      }
      f.x1 = std::min(f.x1, x), f.y1 = std::min(f.y1, y);
      f.x2 = std::max(f.x2, x + kStep), f.y2 = std::max(f.y2, y + kStep);
      f.points.emplace_back(x, y);
    }
  }
  for (int item = 1; item <= kPickHitStatusButton; ++item) {
    const Found& f = found[size_t(item)];
    if (f.points.empty()) continue;
    const int cx = (f.x1 + f.x2) / 2, cy = (f.y1 + f.y2) / 2;
    auto nearest = std::min_element(f.points.begin(), f.points.end(), [&](auto a, auto b) {
      const long da = long(a.first - cx) * (a.first - cx) + long(a.second - cy) * (a.second - cy);
      const long db = long(b.first - cx) * (b.first - cx) + long(b.second - cy) * (b.second - cy);
      return da < db;
    });
    if (screen.hovered == item) list.current = static_cast<int>(list.items.size());
    list.items.push_back(FocusItem{f.x1, f.y1, f.x2, f.y2, nearest->first, nearest->second, item});
  }
}

}  // namespace

bool OpMap(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  const std::string name =
      index < 0 ? std::string()
                : TextOf(engine.state.slots[size_t(record.slot)], index, engine.reporter);
  OpenPickScreen(engine, name);
  return EndFrame(engine, record);
}

void InstallPickScreen(Engine& engine) {
  ScreenRoute& route = engine.state.routes.modes[kModePick];
  route.press = ClickPickScreen;
  route.hover = UpdatePickHover;
  route.close = ClosePickScreen;
  route.focusItems = PickFocusItems;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawPickScreen = DrawPickScreen;
  hooks.capturePickScreen = CapturePickScreen;
  hooks.remakePickImages = RemakePickImages;
  hooks.forgetImages.push_back([](Engine& e) {
    PickScreenState& screen = e.state.pick;
    screen.baseImage = -1;
    screen.heroineImages.fill(-1);
    for (PickIconPair& pair : screen.iconImages) pair.images.fill(-1);
  });
}

}  // namespace koru
