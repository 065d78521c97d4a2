// The demo's settings screen pictures: the screen (sys_cfg1), the same with every control lit
// (sys_cfg2), hovered (sys_cfg4), and the slider knob (sys_cfg3). The layout is the one
// demo/config.ini gives as settings rectangles; keep the two in step.
#include <cstdint>
#include <string>

#include "art/canvas.h"
#include "art/lettering.h"
#include "demo_art.h"

namespace {

using koru::art::Canvas;
using koru::art::Lettering;

// The controls as demo/config.ini places them (settings_rect.N = x0 y0 x1 y1).
struct Box {
  int control;
  int x0, y0, x1, y1;
  const char32_t* label;  // nullptr: a slider track
};
constexpr int kChoiceX = 260, kChoicePitch = 140, kChoiceW = 130, kRowH = 36;
constexpr int kTrackX0 = 990, kTrackX1 = 1170, kSwitchX = 1206;
constexpr int Row(int i) { return 110 + 50 * i; }
constexpr Box Choice(int control, int row, int column, const char32_t* label) {
  return Box{control,          kChoiceX + kChoicePitch * column,
             Row(row),         kChoiceX + kChoicePitch * column + kChoiceW,
             Row(row) + kRowH, label};
}
constexpr Box Slider(int control, int row) {
  return Box{control, kTrackX0, Row(row) + 4, kTrackX1, Row(row) + 32, nullptr};
}
constexpr Box Switch(int control, int row) {
  return Box{control, kSwitchX, Row(row), kSwitchX + 50, Row(row) + kRowH, U"ON"};
}
constexpr Box Button(int control, int i, const char32_t* label) {
  return Box{control, 150 + 170 * i, 620, 150 + 170 * i + 150, 664, label};
}
constexpr Box kBoxes[] = {
    Choice(0, 0, 0, U"ウィンドウ"),
    Choice(1, 0, 1, U"フルスクリーン"),
    Choice(11, 1, 0, U"既読のみ"),
    Choice(12, 1, 1, U"既読で再開"),
    Choice(13, 1, 2, U"すべて"),
    Choice(75, 2, 0, U"止める"),
    Choice(76, 2, 1, U"続ける"),
    Choice(14, 3, 0, U"メニュー"),
    Choice(15, 3, 1, U"窓を消す"),
    Choice(16, 3, 2, U"スキップ"),
    Choice(17, 3, 3, U"オート"),
    Choice(5, 4, 0, U"あり"),
    Choice(6, 4, 1, U"なし"),
    Choice(7, 5, 0, U"止める"),
    Choice(8, 5, 1, U"続ける"),
    Choice(73, 6, 0, U"そのまま"),
    Choice(74, 6, 1, U"色を変える"),
    Choice(32, 7, 0, U"陽向"),
    Choice(33, 7, 1, U"湊"),
    Choice(28, 7, 2, U"声のテスト"),
    Slider(23, 0),
    Slider(24, 1),
    Slider(25, 2),
    Slider(26, 3),
    Slider(27, 4),
    Slider(81, 5),
    Slider(71, 6),
    Slider(29, 7),
    Switch(19, 1),
    Switch(20, 2),
    Switch(21, 3),
    Switch(22, 4),
    Button(30, 0, U"フォント"),
    Button(66, 1, U"初期設定"),
    Button(67, 2, U"タイトルへ"),
    Button(68, 3, U"ゲーム終了"),
    Button(65, 4, U"キャンセル"),
    Button(64, 5, U"OK"),
};
constexpr const char32_t* kLeftLabels[] = {U"画面",       U"スキップ",  U"選択肢の後",
                                           U"右クリック", U"画面効果",  U"クリック時の声",
                                           U"既読の文字", U"キャラの声"};
constexpr const char32_t* kRightLabels[] = {U"全体",   U"音楽",     U"音声",       U"効果音",
                                            U"環境音", U"文字速度", U"オート速度", U"窓の濃さ"};
// Step buttons: 24 x 28, 28 to the left of the track and 4 to its right (settings extras).
constexpr int kStepW = 24;

// style 0: the screen, 1: lit, 2: hovered.
Canvas SettingsScreen(Lettering& font, int style) {
  Canvas p(1280, 720);
  const uint32_t fill = style == 0 ? 0xF0304860U : style == 1 ? 0xF0D08040U : 0xF060A0D0U;
  // Every version has the same backdrop, so that a control's rectangle taken from the lit or
  // hovered version matches the screen around its rounded corners.
  {
    for (int y = 0; y < 720; ++y) {
      const uint32_t shade = uint32_t(0x18 + y * 0x10 / 720);
      for (int x = 0; x < 1280; ++x)
        p.px[size_t(y) * 1280 + x] = 0xE0000000u | shade << 16 | shade << 8 | (shade + 0x10);
    }
    font.Draw(p, 80, 72, U"設定", 36, 0xFFD0D8F0U);
    for (int i = 0; i < 8; ++i) {
      font.Draw(p, 80, Row(i) + 26, kLeftLabels[i], 22, 0xFFC0C8E0U);
      font.Draw(p, 850, Row(i) + 26, kRightLabels[i], 22, 0xFFC0C8E0U);
    }
  }
  for (const Box& b : kBoxes) {
    if (b.label == nullptr) {
      // The track, with its step buttons.
      p.RoundRect(b.x0, b.y0 + 11, b.x1, b.y1 - 11, 3, style == 2 ? 0xFFA0C8F0U : 0xFF8090B0U);
      for (int x : {b.x0 - 28, b.x1 + 4}) {
        p.RoundRect(x, b.y0, x + kStepW, b.y1, 5, fill);
        font.Draw(p, x + 4, b.y1 - 8, x < b.x0 ? U"◀" : U"▶", 16, 0xFFFFFFFFU);
      }
      continue;
    }
    p.RoundRect(b.x0, b.y0, b.x1, b.y1, 8, fill);
    p.RoundRect(b.x0 + 2, b.y0 + 2, b.x1 - 2, b.y1 - 2, 6, 0x30FFFFFFU);
    int size = 20;
    while (size > 12 && font.Measure(b.label, size) > b.x1 - b.x0 - 12) --size;
    const int w = font.Measure(b.label, size);
    font.Draw(p, b.x0 + (b.x1 - b.x0 - w) / 2, b.y0 + (b.y1 - b.y0 + size) / 2 - 3, b.label, size,
              style == 0 ? 0xFFB0B8C8U : 0xFFFFFFFFU);
  }
  return p;
}

Canvas Knob() {
  Canvas p(16, 28);
  p.RoundRect(0, 0, 16, 28, 5, 0xFFF0E0C0U);
  p.RoundRect(3, 3, 13, 25, 3, 0xFFD08040U);
  return p;
}

}  // namespace

bool DrawSettingsArt(const std::string& outDir) {
  Lettering font(koru::art::kGothic);
  const struct {
    const char* name;
    Canvas picture;
  } items[] = {{"sys_cfg1", SettingsScreen(font, 0)},
               {"sys_cfg2", SettingsScreen(font, 1)},
               {"sys_cfg4", SettingsScreen(font, 2)},
               {"sys_cfg3", Knob()}};
  for (const auto& item : items) {
    if (!SavePicture(outDir, item.name, item.picture)) return false;
  }
  return true;
}
