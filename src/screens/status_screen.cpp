/*
 * Builds one picture of the player's progress when the status overlay opens, and shows it until a
 * right click closes it. OpenStatusScreen loads a base picture and its parts from the archives. It
 * stamps the rank mark onto the base, copies the lit entries from the lit picture, and blends in
 * the cleared and chosen marks. It then frees the parts and keeps only the base. RemakeStatusImage
 * turns that kept picture into the drawable copy that DrawStatusScreen draws at the display
 * origin. CloseStatusScreen frees both and gives the overlay back.
 */
#include "screens/status_screen.h"

#include <cstdio>
#include <string>

#include "archive/archives.h"
#include "core/engine.h"
#include "graphics/blend.h"

namespace koru {
namespace {

struct Point {
  int x;
  int y;
};

// Top-left corner of the rank mark on the base picture.
constexpr Point kRankMarkAt = {971, 54};
// The fourteen entries lit by F30..F43: where each lies (the same place in the base and in its
// lit version), 354 pixels wide and 54 high, entry 12 88 high.
constexpr int kEntries = 14;
constexpr Point kEntryAt[kEntries] = {{459, 101}, {459, 163}, {99, 201},  {99, 263},  {820, 201},
                                      {820, 263}, {99, 403},  {99, 465},  {820, 403}, {820, 465},
                                      {459, 501}, {459, 563}, {459, 294}, {459, 380}};
constexpr int kEntryWidth = 354;
constexpr int kEntryHeight = 54;
// Entry 12, at {459, 294}, is the only one copied 88 rows high instead of 54.
constexpr int kTallEntry = 12;
constexpr int kTallEntryHeight = 88;
// Heroines 1..7: the "cleared" mark and the "chosen" mark.
constexpr Point kClearedAt[7] = {{546, 88},  {190, 189}, {901, 189}, {190, 390},
                                 {901, 390}, {546, 490}, {446, 289}};
// Index k-1 holds the place for heroine k, so V32 = 3 uses {867, 327}.
constexpr Point kChosenAt[7] = {{512, 226}, {155, 327}, {867, 327}, {155, 528},
                                {867, 528}, {512, 628}, {512, 427}};

bool Flag(const Engine& engine, int n) { return TestFlagF(engine.state.vars, n); }
int V(const Engine& engine, int n) { return engine.state.vars.v[size_t(n)]; }

// On failure it reports a run-time script error and returns -1, and the screen goes on without
// that part.
int LoadPart(Engine& engine, const char* name) {
  const int image = LoadPictureEntry(engine.state.archives, engine.platform, name);
  if (image >= 0 && engine.platform.ReadMemoryImage(image)) return image;
  engine.reporter.ScriptError(kRunTimeError,
                              std::string("status screen: the picture ") + name + " is missing");
  return -1;
}

// Always leaves the handle at -1, so a second call does nothing.
void Release(Platform& platform, int* memoryImage) {
  if (*memoryImage != -1) platform.DeleteMemoryImage(*memoryImage);
  *memoryImage = -1;
}

// The rank mark by the number of routes seen so far (V33).
int RankMark(int v33) {
  // V33 of 0 to 2 gives stat_mark1, 3 to 5 gives stat_mark2, 6 to 11 gives stat_mark3, and 12 or
  // more gives stat_mark4; for example, V33 = 7 loads stat_mark3.
  if (v33 <= 2) return 1;
  if (v33 <= 5) return 2;
  if (v33 <= 11) return 3;
  return 4;
}

}  // namespace

void OpenStatusScreen(Engine& engine) {
  GameState& state = engine.state;
  StatusScreenState& screen = state.status;
  Platform& platform = engine.platform;
  // Any overlay already up blocks the open, so this screen never stacks over another.
  if (state.modes.screenOverlay != kOverlayNone) return;
  CloseStatusScreen(engine);  // nothing of an earlier one stays

  // Only V32 = 7 switches the pair of pictures; every other value uses ASTATUS1 and ASTATUS2.
  const bool seventh = V(engine, 32) == 7;
  int base = LoadPart(engine, seventh ? "ASTATUS3" : "ASTATUS1");
  int lit = LoadPart(engine, seventh ? "ASTATUS4" : "ASTATUS2");
  char name[16];
  std::snprintf(name, sizeof name, "stat_mark%d", RankMark(V(engine, 33)));
  int mark = LoadPart(engine, name);
  int cleared = LoadPart(engine, "stat_comp");
  int chosen = LoadPart(engine, "stat_kouryaku");

  // Every step draws onto the base; without a base they all do nothing.
  BlendMemoryImage(platform, base, kRankMarkAt.x, kRankMarkAt.y, mark);
  for (int i = 0; i < kEntries; ++i) {
    if (!Flag(engine, 30 + i)) continue;
    const Point at = kEntryAt[i];
    const int height = i == kTallEntry ? kTallEntryHeight : kEntryHeight;
    // Takes the same rectangle from lit and puts it on base; entry 0 spans x 459 to 813 and y 101
    // to 155.
    CopyMemoryImageRect(platform, base, at.x, at.y, lit, at.x, at.y, at.x + kEntryWidth,
                        at.y + height);
  }
  for (int k = 1; k <= 7; ++k) {
    if (Flag(engine, 100 + k)) {
      BlendMemoryImage(platform, base, kClearedAt[k - 1].x, kClearedAt[k - 1].y, cleared);
    }
  }
  const int v32 = V(engine, 32);
  // A V32 outside 1..7, such as 0, draws no chosen mark and keeps the index in range.
  if (v32 >= 1 && v32 <= 7) {
    BlendMemoryImage(platform, base, kChosenAt[v32 - 1].x, kChosenAt[v32 - 1].y, chosen);
  }
  for (int* part : {&lit, &mark, &cleared, &chosen}) Release(platform, part);

  screen.memoryImage = base;
  screen.open = true;
  // Must come after open is set, because RemakeStatusImage builds the copy only for an open
  // screen.
  RemakeStatusImage(engine);
  state.modes.screenOverlay = kOverlayStatus;
}

void DrawStatusScreen(Engine& engine) {
  const StatusScreenState& screen = engine.state.status;
  if (!screen.open || screen.image == -1) return;
  const Display& display = engine.state.display;
  engine.platform.SetDrawBlend(kBlendAlpha, 255);
  engine.platform.DrawImage(display.originX, display.originY, screen.image, false);
}

void ClickStatusScreen(Engine& engine, int pressedButtons) {
  if (pressedButtons & kMouseRight) CloseStatusScreen(engine);
}

void CloseStatusScreen(Engine& engine) {
  GameState& state = engine.state;
  StatusScreenState& screen = state.status;
  if (screen.image != -1) engine.platform.DeleteImage(screen.image);
  screen.image = -1;
  Release(engine.platform, &screen.memoryImage);
  // Gives the overlay back only when this screen holds it, so the cleanup call at the start of
  // OpenStatusScreen leaves screenOverlay alone.
  if (screen.open && state.modes.screenOverlay == kOverlayStatus) {
    state.modes.screenOverlay = kOverlayNone;
  }
  screen.open = false;
}

void RemakeStatusImage(Engine& engine) {
  StatusScreenState& screen = engine.state.status;
  Platform& platform = engine.platform;
  if (screen.image != -1) platform.DeleteImage(screen.image);
  screen.image = -1;
  // With the screen closed or the picture unreadable, the drawable copy stays -1 and nothing is
  // drawn.
  if (screen.open && platform.ReadMemoryImage(screen.memoryImage)) {
    screen.image = platform.ImageFromMemoryImage(screen.memoryImage);
  }
}

void InstallStatusScreen(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.openStatusScreen = OpenStatusScreen;
  ScreenRoute& route = routes.overlays[kOverlayStatus];
  route.press = ClickStatusScreen;
  route.close = CloseStatusScreen;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawStatusScreen = DrawStatusScreen;
  hooks.remakeStatusImage = RemakeStatusImage;
  // When all drawable images are dropped, the handle is only reset here; the remake hook rebuilds
  // it from the kept picture.
  hooks.forgetImages.push_back([](Engine& e) { e.state.status.image = -1; });
}

}  // namespace koru
