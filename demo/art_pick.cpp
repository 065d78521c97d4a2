// The demo's pictures of the pick screens and the status screen: the town map with its colour
// map and icons, the heroine select screen with its colour map, the clear marks and the
// hovered-heroine pictures, and the parts of the status screen. Shapes, gradients and lettering
// only, computed here; the picture names and places are the ones the engine's screens read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "art/canvas.h"
#include "art/lettering.h"
#include "demo_art.h"

namespace {

using koru::art::Canvas;
using koru::art::Lettering;

constexpr uint32_t kPromptInk = 0xFFFFF4E0u;

// ---- The town map ----

constexpr int kSlotDx[10] = {0, 68, 139, 208, 278, 0, 68, 139, 208, 278};
constexpr int kSlotDy[10] = {37, 0, 37, 0, 37, 115, 79, 115, 79, 115};
constexpr int kTownOrigins[4][2] = {{458, 34}, {223, 388}, {693, 388}, {289, 87}};
constexpr int kIconSize = 60;
// Icon hues 1..15 (13, 14 and 15 are the map's buttons).
constexpr uint32_t kIconHues[15] = {0xE05050, 0x50A0E0, 0xE0B040, 0x60C060, 0xB060D0,
                                    0xE08040, 0x40C0C0, 0xD06090, 0x8090A0, 0xA0A040,
                                    0x7070E0, 0xC07050, 0xD04040, 0x4080C0, 0x40A060};

uint32_t SlotColour(int g, int s) {
  const uint32_t v = 0xFFu - 0x11u * uint32_t(s);
  const uint32_t colours[4] = {v << 16, v << 8, v, (v << 16) | (v << 8)};
  return 0xFF000000u | colours[g];
}

// The districts' names, one per group of icon slots (the demo's places: the station and the
// bakery, the library, the harbour, the shrine).
constexpr const char32_t* kDistricts[4] = {U"駅前", U"図書館通り", U"港", U"神社"};

Canvas TownMap(Lettering& font) {
  Canvas c(1280, 720);
  c.VerticalGradient(0xFFB9D3A8u, 0xFF9DBF8Cu);
  // A river across the town, two roads and the four districts as pale blocks.
  for (int y = 0; y < 720; ++y) {
    const int centre = int(180 + 60 * std::sin(y / 110.0));
    c.Rect(centre - 35, y, centre + 35, y + 1, 0xFF5E9BD0u);
  }
  c.Rect(0, 350, 1280, 372, 0xFFE0D4B8u);
  c.Rect(640, 0, 662, 720, 0xFFE0D4B8u);
  for (const auto& o : kTownOrigins) {
    c.Rect(o[0] - 14, o[1] - 12, o[0] + 352, o[1] + 190, 0x50FFFFFFu, true);
    c.Frame(o[0] - 14, o[1] - 12, o[0] + 352, o[1] + 190, 3, 0x80405040u);
  }
  // Each district's name in the lower right corner of its block, below its icon rows.
  for (int g = 0; g < 4; ++g) {
    const int right = kTownOrigins[g][0] + 346, base = kTownOrigins[g][1] + 184;
    const int w = font.Measure(kDistricts[g], 22);
    c.Rect(right - w - 10, base - 22, right, base + 4, 0xA0203020u, true);
    font.Draw(c, right - w - 5, base, kDistricts[g], 22, 0xFFFFFFFFu);
  }
  // The prompt, in the free corner below the river's bend.
  c.Rect(16, 630, 600, 700, 0xB0203020u, true);
  font.Draw(c, 32, 678, U"どこへ行く？　行き先を選んでください", 28, kPromptInk);
  return c;
}

Canvas TownColours() {
  Canvas c(1280, 720, 0xFF000000u);
  for (int g = 0; g < 4; ++g) {
    for (int s = 0; s < 10; ++s) {
      const int x = kTownOrigins[g][0] + kSlotDx[s], y = kTownOrigins[g][1] + kSlotDy[s];
      c.Rect(x, y, x + kIconSize, y + kIconSize, SlotColour(g, s));
    }
  }
  return c;
}

// Icon n: a badge in its hue with a mark of its own (n dots on a ring); the hovered form is
// brighter and ringed in white. The buttons (13-15) are the size of their areas and say what
// they do.
Canvas Icon(int n, bool lit, Lettering& font) {
  int w = kIconSize, h = kIconSize;
  if (n == 13) w = 120, h = 112;
  if (n == 14) w = 167, h = 41;
  if (n == 15) w = 167, h = 39;
  Canvas c(w, h);
  uint32_t hue = kIconHues[n - 1];
  if (lit) {
    uint32_t brighter = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      brighter |= uint32_t(std::min(255u, ((hue >> shift) & 255) + 70)) << shift;
    }
    hue = brighter;
  }
  if (n >= 13) {
    c.Rect(0, 0, w, h, 0xF0000000u | hue);
    c.Frame(0, 0, w, h, 3, lit ? 0xFFFFFFFFu : 0xFF303030u);
    static const char32_t* const kLabels[3] = {U"出来事", U"ステータス", U"出来事"};
    font.Centred(c, 0, w, n == 13 ? h / 2 + 10 : h / 2 + 9, kLabels[n - 13], 24, 0xFFFFFFFFu);
    return c;
  }
  c.Disc(w / 2.0, h / 2.0, 27, 0xFF202020u);
  c.Disc(w / 2.0, h / 2.0, 25, 0xFF000000u | hue);
  if (lit) c.Disc(w / 2.0, h / 2.0, 29, 0x70FFFFFFu);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    c.Disc(w / 2.0 + 14 * std::sin(a), h / 2.0 - 14 * std::cos(a), 4, 0xFFFFFFFFu);
  }
  return c;
}

// ---- The heroine select screen ----

constexpr int kHeroinePlaces[7][2] = {{443, 95},  {97, 196},  {789, 196}, {97, 397},
                                      {789, 397}, {443, 497}, {443, 296}};
constexpr uint32_t kHeroineColours[7] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                         0xFF00FFFFu, 0xFFFF00FFu, 0xFF000000u};
constexpr int kCardW = 394, kCardH = 90;
// The names on the cards: the demo's four characters, then three more.
constexpr const char32_t* kHeroineNames[7] = {U"陽向", U"湊", U"紬", U"蓮", U"葵", U"楓", U"澪"};

// The select picture; `variant` 1..3 (the third shows the seventh heroine's card).
Canvas SelectScreen(int variant, Lettering& font) {
  Canvas c(1280, 720);
  const uint32_t tops[3] = {0xFF30284Au, 0xFF283A4Au, 0xFF4A2838u};
  c.VerticalGradient(tops[variant - 1], 0xFF101018u);
  for (int k = 0; k < 7; ++k) {
    if (k == 6 && variant != 3) continue;
    const int x = kHeroinePlaces[k][0], y = kHeroinePlaces[k][1];
    c.Rect(x, y, x + kCardW, y + kCardH, 0xC0303040u, true);
    c.Frame(x, y, x + kCardW, y + kCardH, 3, 0xFFA0A0C0u);
    c.Disc(x + 50, y + 45, 34, 0xFF000000u | (kHeroineColours[k] & 0xA0A0A0u) | 0x303030u);
    font.Draw(c, x + 108, y + 58, kHeroineNames[k], 36, 0xFFFFFFFFu);
  }
  const std::u32string prompt = U"だれを誘う？　いっしょに出かける人を選んでください";
  font.Centred(c, 0, 1280, 64, prompt, 30, kPromptInk);
  if (variant == 1) c.Rect(443, 95, 443 + kCardW, 95 + kCardH, 0xA0000000u, true);
  return c;
}

Canvas SelectColours() {
  Canvas c(1280, 720, 0xFFFFFFFFu);  // white: no heroine (black is the seventh)
  for (int k = 0; k < 7; ++k) {
    const int x = kHeroinePlaces[k][0], y = kHeroinePlaces[k][1];
    c.Rect(x, y, x + kCardW, y + kCardH, kHeroineColours[k]);
  }
  return c;
}

Canvas HoveredHeroine(int k) {
  Canvas c(kCardW, kCardH);
  c.Frame(0, 0, kCardW, kCardH, 5, 0xFFFFD060u);
  c.Rect(5, 5, kCardW - 5, kCardH - 5, 0x30FFD060u);
  c.Disc(50, 45, 38, 0xFF000000u | (kHeroineColours[k - 1] & 0xFFFFFFu) | 0x404040u);
  return c;
}

Canvas ClearMark() {
  Canvas c(kCardW, kCardH);
  c.Rect(0, 0, kCardW, kCardH, 0x90000000u);
  c.Frame(kCardW - 120, 20, kCardW - 20, 70, 4, 0xFFE04040u);
  return c;
}

// ---- The status screen ----

constexpr int kEntryAt[14][2] = {{459, 101}, {459, 163}, {99, 201},  {99, 263},  {820, 201},
                                 {820, 263}, {99, 403},  {99, 465},  {820, 403}, {820, 465},
                                 {459, 501}, {459, 563}, {459, 294}, {459, 380}};

// The base (lit: the version whose entries are lit); `seventh` the variant for the seventh
// heroine's route.
Canvas StatusScreen(bool lit, bool seventh) {
  Canvas c(1280, 720);
  c.VerticalGradient(seventh ? 0xFF402A40u : 0xFF2A3040u, 0xFF101018u);
  for (int i = 0; i < 14; ++i) {
    const int x = kEntryAt[i][0], y = kEntryAt[i][1], h = i == 12 ? 88 : 54;
    c.Rect(x, y, x + 354, y + h, lit ? 0xFFE8C870u : 0xFF384050u);
    c.Frame(x, y, x + 354, y + h, 2, lit ? 0xFFFFFFFFu : 0xFF606880u);
  }
  c.Frame(960, 44, 1200, 150, 3, 0xFF8090B0u);
  return c;
}

Canvas RankMark(int rank) {
  Canvas c(220, 86);
  for (int i = 0; i < rank; ++i) c.Disc(30 + 52 * i, 43, 20, 0xFFF0D050u);
  return c;
}

Canvas Stamp(uint32_t argb) {
  Canvas c(60, 60);
  c.Disc(30, 30, 28, argb);
  c.Disc(30, 30, 18, 0xFF202020u);
  c.Disc(30, 30, 12, argb);
  return c;
}

}  // namespace

// Writes the pictures of the pick and status screens into `outDir`; false when one fails.
bool DrawPickArt(const std::string& outDir) {
  Lettering font(koru::art::kGothic);
  bool ok = SavePicture(outDir, "map_base", TownMap(font)) &&
            SavePicture(outDir, "map_color", TownColours());
  char name[16];
  for (int n = 1; n <= 15 && ok; ++n) {
    std::snprintf(name, sizeof name, "mpi%02d1", n);
    ok = SavePicture(outDir, name, Icon(n, false, font));
    std::snprintf(name, sizeof name, "mpi%02d2", n);
    ok = ok && SavePicture(outDir, name, Icon(n, true, font));
  }
  for (int v = 1; v <= 3 && ok; ++v) {
    ok = SavePicture(outDir, "Achara_select" + std::to_string(v) + "a", SelectScreen(v, font));
  }
  ok = ok && SavePicture(outDir, "Achara_select_color", SelectColours());
  for (int k = 1; k <= 7 && ok; ++k) {
    ok = SavePicture(outDir, "chara" + std::to_string(k), HoveredHeroine(k));
    if (k <= 6) ok = ok && SavePicture(outDir, "clear" + std::to_string(k), ClearMark());
  }
  ok = ok && SavePicture(outDir, "ASTATUS1", StatusScreen(false, false)) &&
       SavePicture(outDir, "ASTATUS2", StatusScreen(true, false)) &&
       SavePicture(outDir, "ASTATUS3", StatusScreen(false, true)) &&
       SavePicture(outDir, "ASTATUS4", StatusScreen(true, true));
  for (int r = 1; r <= 4 && ok; ++r) {
    ok = SavePicture(outDir, "stat_mark" + std::to_string(r), RankMark(r));
  }
  return ok && SavePicture(outDir, "stat_comp", Stamp(0xFFE04040u)) &&
         SavePicture(outDir, "stat_kouryaku", Stamp(0xFF40C0E0u));
}
