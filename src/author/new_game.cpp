#include "author/new_game.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "art/canvas.h"
#include "art/lettering.h"
#include "core/config_template.h"
#include "core/game_config.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

using art::Canvas;
using art::Lettering;

// [SECTION] The layout: everything is placed for a 1280 x 720 screen and scaled to the chosen
// size, as the configuration template scales its entries.

struct Scale {
  int w, h;
  double sx, sy, s;  // width-like, height-like, and pitch-like (the smaller of the two)
  int X(double v) const { return int(std::lround(v * sx)); }
  int Y(double v) const { return int(std::lround(v * sy)); }
  int S(double v) const { return std::max(1, int(std::lround(v * s))); }
};

Scale ScaleOf(const GameConfig& config) {
  const int w = config.gameWidth, h = config.gameHeight;
  const double sx = w / 1280.0, sy = h / 720.0;
  return Scale{w, h, sx, sy, std::min(sx, sy)};
}

// The settings screen's controls. Control numbers are the configuration's settings rectangles
// (see `koru-tool config template`); a control without a label is a slider track.
struct Control {
  int id;
  int x0, y0, x1, y1;
  const char32_t* label;
};
constexpr int Row(int i) { return 110 + 60 * i; }
constexpr Control Choice(int id, int row, int column, const char32_t* label) {
  return {id, 260 + 140 * column, Row(row), 390 + 140 * column, Row(row) + 36, label};
}
constexpr Control Slider(int id, int row) {
  return {id, 880, Row(row) + 4, 1180, Row(row) + 32, nullptr};
}
constexpr Control Button(int id, int i, const char32_t* label) {
  return {id, 215 + 175 * i, 620, 365 + 175 * i, 664, label};
}
constexpr Control kControls[] = {
    Choice(0, 0, 0, U"ウィンドウ"),
    Choice(1, 0, 1, U"全画面"),
    Choice(11, 1, 0, U"既読のみ"),
    Choice(13, 1, 1, U"すべて"),
    Choice(14, 2, 0, U"メニュー"),
    Choice(15, 2, 1, U"窓を消す"),
    Choice(5, 3, 0, U"あり"),
    Choice(6, 3, 1, U"なし"),
    Choice(73, 4, 0, U"そのまま"),
    Choice(74, 4, 1, U"色を変える"),
    Slider(23, 0),
    Slider(24, 1),
    Slider(25, 2),
    Slider(26, 3),
    Slider(81, 4),
    Slider(71, 5),
    Slider(29, 6),
    Button(66, 0, U"初期設定"),
    Button(67, 1, U"タイトルへ"),
    Button(68, 2, U"ゲーム終了"),
    Button(65, 3, U"キャンセル"),
    Button(64, 4, U"OK"),
};
constexpr const char32_t* kLeftLabels[] = {U"画面", U"スキップ", U"右クリック", U"画面効果",
                                           U"既読の文字"};
constexpr const char32_t* kRightLabels[] = {U"全体",     U"音楽",       U"音声",    U"効果音",
                                            U"文字速度", U"オート速度", U"窓の濃さ"};

ConfigRect Scaled(const Scale& k, const Control& c) {
  return ConfigRect{k.X(c.x0), k.Y(c.y0), k.X(c.x1), k.Y(c.y1)};
}

// [SECTION] The configuration

// The folder's name as the game's settings name: letters, digits, '-' and '_' only (it also
// names a save folder), at most 24 of them.
std::string SettingsName(const std::string& folderName) {
  std::string name;
  for (char c : folderName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain && name.size() < 24) name += c;
  }
  return name.empty() ? "NEWGAME" : name;
}

// The folder's name as the window caption when it is one line of text the record can hold
// (Japanese included); otherwise the settings name.
std::string Title(const std::string& folderName, const std::string& settingsName) {
  std::string cp932;
  const bool oneLine = folderName.find_first_of("\r\n") == std::string::npos;
  return oneLine && Utf8ToCp932(folderName, &cp932) && cp932.size() < 64 ? folderName
                                                                         : settingsName;
}

// The message font's glyph cell is (step + 12) x (step + 20) pixels and its em the cell's width
// less 4; a kanji's ink fills about the em, its middle some 58% of the em below the cell's top.
// Glyphs of 26 pixels at 1280 x 720, scaled with the screen.
struct TextCell {
  int step, width, height, em;
};

TextCell TextCellOf(const Scale& k) {
  const int step = k.S(18);
  return TextCell{step, step + 12, step + 20, step + 8};
}

// The choice bar's height: room for a glyph cell and a margin around it.
int ChoiceBarHeight(const Scale& k) { return std::max(k.S(48), TextCellOf(k).height + 12); }

// Lays the text out for the glyph cell: characters far enough apart not to touch, rows with room
// for ruby above their glyphs, as many rows as the text layer holds (up to four), the name
// plate tall enough for a name, the backlog's lines apart, and the choice texts centred in their
// bars.
void FitText(const Scale& k, GameConfig* config) {
  const TextCell cell = TextCellOf(k);
  int* e = config->entries.data();
  e[16] = cell.step;
  e[17] = std::max(k.S(27), cell.em + 1);
  e[18] = std::max(k.S(42), cell.height + 4);
  e[26] = k.Y(176);  // the text layer: from 12 pixels below the frame's top to 12 above its end
  e[28] = k.Y(12);
  e[19] = std::max(1, e[25] / e[17]);
  e[20] = std::clamp((e[26] - 12 - cell.height) / e[18] + 1, 1, 4);
  e[48] = std::max(e[48], e[50] + cell.height);
  e[104] = std::max(k.S(44), cell.height + 6);
  e[161] = ChoiceBarHeight(k) / 2 - (cell.em * 58 + 50) / 100;
}

bool NewGameConfig(int sizePreset, const std::string& folderName, GameConfig* config,
                   std::string* error) {
  const std::string name = SettingsName(folderName);
  GameConfig base;
  if (!TemplateConfig(sizePreset, name, &base)) {
    *error = "no configuration template for size preset " + std::to_string(sizePreset);
    return false;
  }
  // The speaker of the scene, the caption, and a settings section named like the game (each
  // checked as the readable form checks it: it must fit its field).
  base.defaultNames[0] = Cp932Text("あおい");
  base.registrySection = name;
  base.windowTitle = Cp932Text(Title(folderName, name));
  if (!GameConfigFromText(GameConfigToText(base), config, error)) return false;
  const Scale k = ScaleOf(*config);
  for (const Control& c : kControls) config->settingsRects[c.id] = Scaled(k, c);
  FitText(k, config);
  return true;
}

// [SECTION] The pictures

constexpr uint32_t kPlain = 0xF0385070U, kLit = 0xF0E0A040U, kHover = 0xF070A8D8U;
constexpr uint32_t kInk = 0xFFFFFFFFU, kDimInk = 0xFFB8C4DCU;

// A rounded box with a thin light rim.
void Box(Canvas& c, int x0, int y0, int x1, int y1, double r, uint32_t fill) {
  c.RoundRect(x0, y0, x1, y1, r, fill);
  c.RoundRect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, std::max(1.0, r - 2), 0x28FFFFFFU);
}

// A box with its label centred, the largest size up to `size` that fits.
void LabelledBox(Canvas& c, Lettering& font, int x0, int y0, int x1, int y1, double r,
                 uint32_t fill, const std::u32string& label, int size) {
  Box(c, x0, y0, x1, y1, r, fill);
  size = std::min(size, (y1 - y0) * 3 / 5);
  while (size > 8 && font.Measure(label, size) > x1 - x0 - 8) --size;
  font.Centred(c, x0, x1, (y0 + y1 + size) / 2 - size / 8, label, size, kInk);
}

// The backdrop of a full-screen system picture: a dark translucent gradient and a heading in
// the top left corner, above where the backlog's text and the settings' first row begin.
Canvas ScreenBackdrop(const Scale& k, Lettering& font, const char32_t* heading) {
  Canvas c(k.w, k.h);
  c.VerticalGradient(0xE0141C30U, 0xE0243048U);
  font.Draw(c, k.X(40), k.Y(52), heading, k.S(28), kDimInk);
  return c;
}

Canvas Background(const Scale& k) {
  Canvas c(k.w, k.h);
  c.VerticalGradient(0xFF8EC5F0U, 0xFFF6E8D2U);
  c.Ellipse(k.X(1000), k.Y(160), k.S(60), k.S(60), 0xFFFFF6D8U);
  c.Ellipse(k.X(300), k.Y(820), k.X(700), k.Y(260), 0xFF88B878U);
  c.Ellipse(k.X(1000), k.Y(860), k.X(760), k.Y(300), 0xFF6FA262U);
  return c;
}

// UTF-8 text as code points (the lettering draws those); a broken sequence is skipped.
std::u32string Utf32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size() + (extra == 0)) {
      ++i;
      continue;
    }
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int n = 1; n <= extra; ++n) code = (code << 6) | (utf8[i + size_t(n)] & 0x3F);
    out += code;
    i += size_t(extra) + 1;
  }
  return out;
}

// The title picture: the background at dusk with the game's name in the lower third, below the
// menu's choice bars (they stand centred on half the message window's y).
Canvas TitlePicture(const Scale& k, Lettering& font, const std::u32string& name) {
  Canvas c(k.w, k.h);
  c.VerticalGradient(0xFF23304EU, 0xFFE8A070U);
  c.Ellipse(k.X(300), k.Y(860), k.X(700), k.Y(300), 0xFF3A5040U);
  c.Ellipse(k.X(1000), k.Y(900), k.X(760), k.Y(330), 0xFF2E4234U);
  int size = k.S(72);
  while (size > 12 && font.Measure(name, size) > k.w - k.X(80)) --size;
  font.Centred(c, 0, k.w, k.Y(600), name, size, 0xFFFFF4E0U);
  return c;
}

// A plain standing figure, most of the screen's height.
Canvas Figure(const Scale& k) {
  const int h = k.Y(620), w = h * 6 / 10;
  const double u = h / 100.0;  // the figure is drawn on a 60 x 100 grid
  Canvas c(w, h);
  c.RoundRect(12 * u, 42 * u, 48 * u, 100 * u, 10 * u, 0xFF5A78A8U);  // body
  c.RoundRect(26 * u, 34 * u, 34 * u, 46 * u, 2 * u, 0xFFF2D6C2U);    // neck
  c.Ellipse(30 * u, 22 * u, 15 * u, 17 * u, 0xFF4A3428U);             // hair
  c.Ellipse(30 * u, 25 * u, 12 * u, 14 * u, 0xFFF6DECCU);             // face
  c.Ellipse(30 * u, 13 * u, 14 * u, 7 * u, 0xFF4A3428U);              // fringe
  c.Ellipse(25 * u, 26 * u, 1.3 * u, 1.8 * u, 0xFF303040U);           // eyes
  c.Ellipse(35 * u, 26 * u, 1.3 * u, 1.8 * u, 0xFF303040U);
  return c;
}

Canvas WindowFrame(const GameConfig& config, const Scale& k) {
  const int w = config.Entry(21), h = config.Entry(22);
  Canvas c(w, h);
  c.RoundRect(0, 0, w, h, k.S(16), 0xB0101828U);
  c.RoundRect(k.S(6), k.S(6), w - k.S(6), h - k.S(6), k.S(12), 0x30FFFFFFU);
  c.RoundRect(k.S(8), k.S(8), w - k.S(8), h - k.S(8), k.S(10), 0xB0101828U);
  return c;
}

// The 48 x 48 sheet of window parts (3 x 3 cells) that choice bars fall back on.
Canvas WindowParts() {
  Canvas c(48, 48);
  Box(c, 0, 0, 48, 48, 8, 0xC0203048U);
  return c;
}

Canvas NamePlate(const GameConfig& config, const Scale& k) {
  Canvas c(config.Entry(47), config.Entry(48));
  Box(c, 0, 0, c.w, c.h, k.S(10), 0xD0304870U);
  return c;
}

// The click-wait cursor: a small triangle that bobs, in as many square cells as entry 84 says.
Canvas ClickCursor(const GameConfig& config, const Scale& k) {
  const int cells = std::max(1, config.Entry(84)), size = std::max(12, k.S(32));
  Canvas c(cells * size, size);
  for (int i = 0; i < cells; ++i) {
    const double half = size * 0.28, x = i * size + size / 2.0;
    const double y = size * 0.4 + size * 0.1 * std::sin(i * 2 * M_PI / cells);
    c.Fill(i * size, 0, (i + 1) * size, size, 0xFFFFFFFFU, [&](double px, double py) {
      return py >= y - half / 2 && py <= y + half && std::fabs(px - x) <= (y + half - py) * 0.66;
    });
  }
  return c;
}

Canvas ChoiceBar(const Scale& k, bool lit) {
  Canvas c(k.X(600), ChoiceBarHeight(k));
  Box(c, 0, 0, c.w, c.h, k.S(14), lit ? 0xE0D08040U : 0xC0203048U);
  return c;
}

// The confirmation panel and its Yes, No and OK buttons.
Canvas Panel(const Scale& k) {
  Canvas c(k.S(520), k.S(200));
  Box(c, 0, 0, c.w, c.h, k.S(16), 0xE8203048U);
  return c;
}

Canvas PanelButton(const Scale& k, Lettering& font, const char32_t* label, bool lit) {
  Canvas c(k.S(140), k.S(44));
  LabelledBox(c, font, 0, 0, c.w, c.h, k.S(12), lit ? kLit : kPlain, label, k.S(24));
  return c;
}

// The backlog: the backdrop, the scroll bar (its picture spans the up button, the track and the
// down button, as entries 92..99 place them), the thumb, the arrows and the voice icon.
int BacklogButton(const Scale& k) { return k.S(32); }

Canvas BacklogBar(const GameConfig& config, const Scale& k) {
  const int b = BacklogButton(k);
  Canvas c(b, config.Entry(98) + b);
  c.RoundRect(b / 4.0, config.Entry(94), b - b / 4.0, config.Entry(98) - k.S(4), b / 4.0,
              0x80FFFFFFU);
  return c;
}

Canvas BacklogThumb(const Scale& k) {
  Canvas c(BacklogButton(k), k.S(48));
  c.RoundRect(1, 0, c.w - 1, c.h, c.w / 3.0, kLit);
  return c;
}

Canvas BacklogArrow(const Scale& k, bool up, bool lit) {
  const int b = BacklogButton(k);
  Canvas c(b, b);
  Box(c, 0, 0, b, b, b / 4.0, lit ? kLit : kPlain);
  c.Fill(0, 0, b, b, kInk, [&](double x, double y) {
    const double t = up ? b * 0.75 - y : y - b * 0.25;  // 0 at the base, b / 2 at the tip
    return t >= 0 && t <= b / 2.0 && std::fabs(x - b / 2.0) <= (b / 2.0 - t) / 2;
  });
  return c;
}

Canvas VoiceIcon(const Scale& k, bool lit) {
  const int b = BacklogButton(k);
  Canvas c(b, b);
  const double u = b / 32.0;
  c.Fill(0, 0, b, b, lit ? 0xFFF0C060U : 0xFFC0D0F0U, [u](double x, double y) {
    x /= u, y /= u;
    if (x >= 5 && x < 11 && y >= 12 && y < 20) return true;                   // the box
    if (x >= 11 && x < 17 && std::fabs(y - 16) <= (x - 11) + 4) return true;  // the horn
    const double r = std::hypot(x - 17, y - 16);
    return x > 19 && r >= 7 && r < 9.5;  // a wave
  });
  return c;
}

// The save/load screen: style 0 the base picture, 1 every button lit (the highlight picture),
// 2 the buttons alone as hovered (the hover picture). Buttons and page tabs sit where the
// configuration's entries 114..156 put them.
Canvas SaveScreen(const GameConfig& config, const Scale& k, Lettering& font, bool load, int style) {
  Canvas c = style == 2 ? Canvas(k.w, k.h) : ScreenBackdrop(k, font, load ? U"ロード" : U"セーブ");
  if (style != 2) {
    c.RoundRect(config.ThumbX() - 4, config.ThumbY() - 4, config.ThumbX() + config.ThumbWidth() + 4,
                config.ThumbY() + config.ThumbHeight() + 4, k.S(6), 0x40FFFFFFU);
  }
  const uint32_t fill = style == 0 ? kPlain : style == 1 ? kLit : kHover;
  static const char32_t* const kTabs[] = {U"1", U"2", U"3", U"4", U"5", U"6", U"7", U"Q", U"A"};
  for (int t = 0; t < 9; ++t) {
    const int x = config.PageTabX() + t * config.PageTabPitchX();
    const int y = config.PageTabY() + t * config.PageTabPitchY();
    LabelledBox(c, font, x, y, x + config.PageTabWidth(), y + config.PageTabHeight(), k.S(8), fill,
                kTabs[t], k.S(24));
  }
  const std::pair<ConfigRect, const char32_t*> buttons[] = {
      {config.CloseRect(), U"閉じる"},   {config.DeleteRect(), U"削除"},
      {config.CopyRect(), U"コピー"},    {config.MoveRect(), U"移動"},
      {config.PagePrevRect(), U"◀"},     {config.PageNextRect(), U"▶"},
      {config.SaveTabRect(), U"セーブ"}, {config.LoadTabRect(), U"ロード"}};
  for (const auto& [r, label] : buttons) {
    LabelledBox(c, font, r.x1, r.y1, r.x2, r.y2, k.S(10), fill, label, k.S(24));
  }
  return c;
}

Canvas SaveSlot(const GameConfig& config, const Scale& k, bool hovered) {
  Canvas c(config.SlotWidth(), config.SlotHeight());
  Box(c, 0, 0, c.w, c.h, k.S(12), hovered ? 0xC0806030U : 0xA0203048U);
  return c;
}

// The settings screen: style 0 the screen, 1 every control lit, 2 hovered. The backdrop is the
// same in all three, so a control's rectangle cut from one matches the others around it.
Canvas SettingsScreen(const GameConfig& config, const Scale& k, Lettering& font, int style) {
  Canvas c = ScreenBackdrop(k, font, U"設定");
  const int size = k.S(22);
  for (int i = 0; i < 5; ++i)
    font.Draw(c, k.X(80), k.Y(Row(i) + 27), kLeftLabels[i], size, kDimInk);
  for (int i = 0; i < 7; ++i) {
    font.Draw(c, k.X(700), k.Y(Row(i) + 27), kRightLabels[i], size, kDimInk);
  }
  const uint32_t fill = style == 0 ? kPlain : style == 1 ? kLit : kHover;
  for (const Control& control : kControls) {
    const ConfigRect r = config.settingsRects[control.id];
    if (control.label == nullptr) {
      const int mid = (r.y1 + r.y2) / 2;
      c.RoundRect(r.x1, mid - k.S(3), r.x2, mid + k.S(3), k.S(3),
                  style == 2 ? 0xFFA0C8F0U : 0xFF8090B0U);
      continue;
    }
    LabelledBox(c, font, r.x1, r.y1, r.x2, r.y2, k.S(8), fill, control.label, k.S(20));
  }
  return c;
}

// The slider knob, as tall as a slider's rectangle.
Canvas Knob(const GameConfig& config, const Scale& k) {
  const ConfigRect r = config.settingsRects[kControls[10].id];
  Canvas c(k.S(16), r.y2 - r.y1);
  c.RoundRect(0, 0, c.w, c.h, k.S(5), 0xFFF0E0C0U);
  c.RoundRect(k.S(3), k.S(3), c.w - k.S(3), c.h - k.S(3), k.S(3), 0xFFD08040U);
  return c;
}

struct Picture {
  const char* name;
  std::function<Canvas()> draw;
};

std::vector<Picture> Pictures(const GameConfig& config, Lettering& font) {
  const Scale k = ScaleOf(config);
  const GameConfig* g = &config;
  Lettering* f = &font;
  const std::u32string name = Utf32(Cp932ToUtf8(config.windowTitle));
  return {
      {"TITLE", [=] { return TitlePicture(k, *f, name); }},
      {"BG01", [=] { return Background(k); }},
      {"CHR01", [=] { return Figure(k); }},
      {"sys_tw", [=] { return WindowFrame(*g, k); }},
      {"win_parts", [] { return WindowParts(); }},
      {"sys_np", [=] { return NamePlate(*g, k); }},
      {"sys_clickw", [=] { return ClickCursor(*g, k); }},
      {"sys_sel", [=] { return ChoiceBar(k, false); }},
      {"sys_sel2", [=] { return ChoiceBar(k, true); }},
      {"sys_panel", [=] { return Panel(k); }},
      {"sys_panel_y1", [=] { return PanelButton(k, *f, U"はい", false); }},
      {"sys_panel_y2", [=] { return PanelButton(k, *f, U"はい", true); }},
      {"sys_panel_n1", [=] { return PanelButton(k, *f, U"いいえ", false); }},
      {"sys_panel_n2", [=] { return PanelButton(k, *f, U"いいえ", true); }},
      {"sys_panel_o1", [=] { return PanelButton(k, *f, U"OK", false); }},
      {"sys_panel_o2", [=] { return PanelButton(k, *f, U"OK", true); }},
      {"sys_bl_base", [=] { return ScreenBackdrop(k, *f, U"バックログ"); }},
      {"sys_bl_bar", [=] { return BacklogBar(*g, k); }},
      {"sys_bl_cur", [=] { return BacklogThumb(k); }},
      {"sys_bl_up1", [=] { return BacklogArrow(k, true, false); }},
      {"sys_bl_up2", [=] { return BacklogArrow(k, true, true); }},
      {"sys_bl_down1", [=] { return BacklogArrow(k, false, false); }},
      {"sys_bl_down2", [=] { return BacklogArrow(k, false, true); }},
      {"sys_bl_vr1", [=] { return VoiceIcon(k, false); }},
      {"sys_bl_vr2", [=] { return VoiceIcon(k, true); }},
      {"sys_sv1", [=] { return SaveScreen(*g, k, *f, false, 0); }},
      {"sys_sv2", [=] { return SaveScreen(*g, k, *f, false, 1); }},
      {"sys_sv_on", [=] { return SaveScreen(*g, k, *f, false, 2); }},
      {"sys_ld1", [=] { return SaveScreen(*g, k, *f, true, 0); }},
      {"sys_ld2", [=] { return SaveScreen(*g, k, *f, true, 1); }},
      {"sys_ld_on", [=] { return SaveScreen(*g, k, *f, true, 2); }},
      {"sys_sv3", [=] { return SaveSlot(*g, k, false); }},
      {"sys_sv4", [=] { return SaveSlot(*g, k, true); }},
      {"sys_cfg1", [=] { return SettingsScreen(*g, k, *f, 0); }},
      {"sys_cfg2", [=] { return SettingsScreen(*g, k, *f, 1); }},
      {"sys_cfg4", [=] { return SettingsScreen(*g, k, *f, 2); }},
      {"sys_cfg3", [=] { return Knob(*g, k); }},
  };
}

// [SECTION] The scripts and the author's README

struct TextFile {
  const char* path;
  const char* text;
};

constexpr TextFile kScripts[] = {
    {"scripts/_start.S",
     ";; Where the game begins: the engine runs _start first. It shows the title screen.\n"
     "@JMP STITLE\n"},
    {"scripts/STITLE.S",
     ";; The title screen: the game begins here, and the engine comes back here for "
     "タイトルへ戻る.\n"
     ";; No game runs on the title (S1 0) and nothing can be saved (SAVECTRL 1).\n"
     "!S1=0\n"
     "@SAVECTRL 1\n"
     "@MUSIC 0\n"
     "@DEL_CHAR -1\n"
     "@BG TITLE,2\n"
     ";; The menu: choices over the title picture. It comes back after each screen it "
     "opens.\n"
     "@LOOP\n"
     "{\n"
     "@SELECT\n"
     "{\n"
     "<はじめから\n"
     ";; A new game: every variable of the last one is cleared.\n"
     "@GAMEINIT\n"
     "@JMP SCENE1\n"
     ";; つづきから is offered once a game has been started (the global flag E1, set by SCENE1).\n"
     "<(E1=1)つづきから\n"
     "@LOAD 0\n"
     "<設定\n"
     "@CONFIG\n"
     "<終了\n"
     ";; The game asks first; declined, the menu comes back.\n"
     "@EXITGAME\n"
     "}\n"
     "}\n"},
    {"scripts/_DEF.S",
     ";; Definitions: \"#NAME<TAB>text\" puts the text wherever #NAME stands. This first line is\n"
     ";; never read.\n"
     "#PLACE\t小さな町\n"},
    {"scripts/_sprset.S",
     "#RULE_SPR\n"
     ";; Sprite sets: a \"#\" line names a set, the lines after it are its parts (picture, and\n"
     ";; optionally x, y).\n"
     "#AOI\n"
     "CHR01\n"},
    {"scripts/_bgset.S",
     "#RULE_BG\n"
     ";; Background sets: a \"#\" line names a set, the lines after it are its parts (picture,\n"
     ";; and optionally x, y).\n"
     "#HILLS\n"
     "BG01\n"},
    {"scripts/SCENE1.S",
     ";; The first scene: a background, a figure, a speaker, a choice and waits. Edit it freely;\n"
     ";; `koru-tool build` compiles every .S file of this folder.\n"
     ";; S1 = 1 says a game is running, so the system menu, saving and the quick keys are "
     "offered.\n"
     "!S1=1\n"
     "@SAVECTRL 0\n"
     ";; A game has been started: the title offers つづきから from now on.\n"
     "!E1=1\n"
     ";; The caption of the saves made from here on.\n"
     "@TITLE 第一話\n"
     "@BG #HILLS,1\n"
     "@SLEEP 300\n"
     "ここは#PLACE。新しい物語が、ここから始まる。\n"
     "@SPR #AOI,1\n"
     "@SLEEP 200\n"
     ">$0\n"
     "「はじめまして。わたしは＄０。よろしくね」\n"
     ">$0\n"
     "「少し歩いてみる？　それとも、ここで話を続ける？」\n"
     "@SELECT\n"
     "{\n"
     "<丘の上まで歩く\n"
     "!V1=1\n"
     "<ここで話を続ける\n"
     "!V1=2\n"
     "}\n"
     "@IF V1=2 @GO TALK\n"
     ">$0\n"
     "「いいね。[W 500]風が気持ちいいよ」\n"
     "@GO DONE\n"
     ":TALK\n"
     ">$0\n"
     "「それじゃあ、[W 500]もう少しだけ話そうか」\n"
     ":DONE\n"
     "@SLEEP 500\n"
     "短い場面は、ここでおしまい。\n"
     ";; The end asks before it closes the game; declined, the title screen comes back.\n"
     "@EXITGAME\n"
     "@JMP STITLE\n"},
};

std::string Readme(const std::string& title, const GameConfig& config) {
  const std::string size =
      std::to_string(config.gameWidth) + "x" + std::to_string(config.gameHeight);
  return "# " + title +
         "\n\n"
         "A new game for KORU, made by `koru-tool new` at " +
         size +
         ". It plays as it is:\n\n"
         "```sh\n"
         "koru-tool build . out   # the game folder, from this source tree\n"
         "koru out                # play it\n"
         "```\n\n"
         "## What is here\n\n"
         "- `config.ini`: the configuration, every key under a note saying what it does and in "
         "what unit. The message window, name plate, click-wait cursor, backlog, save/load screen "
         "and settings screen are laid out for " +
         size +
         "; `title`, `registry_key` (the name of the settings and, installed read-only, of the "
         "save folder) and `name.0` (the speaker of the scene) come first.\n"
         "- `scripts/`: the script sources, UTF-8. `_start.S` is where the game begins: it "
         "shows the title screen, `STITLE.S` (a menu of choices over the title picture: new "
         "game, load once a game has been started, settings, quit; the engine also comes back "
         "to it for タイトルへ戻る). "
         "`_DEF.S` holds definitions (`#PLACE`), `_sprset.S` and `_bgset.S` the sprite and "
         "background sets, `SCENE1.S` a short scene with a speaker, a choice and waits.\n"
         "- `pictures/`: placeholder art, one PNG per picture; the file name is the picture's "
         "name. Replace any of them with your own at the same size:\n"
         "  - `TITLE` the title picture, `BG01` the background, `CHR01` the figure;\n"
         "  - `sys_tw` the message window's frame, `sys_np` the name plate, `sys_clickw` the "
         "click-wait cursor (its cells side by side), `win_parts` the window parts, `sys_sel` "
         "and `sys_sel2` the choice bar, plain and lit;\n"
         "  - the save/load screen: `sys_sv1`, `sys_sv2` (lit), `sys_sv_on` (hovered), the same "
         "as `sys_ld*` for loading, and the slot frames `sys_sv3`, `sys_sv4`;\n"
         "  - the backlog: `sys_bl_base`, the scroll bar `sys_bl_bar` with its thumb "
         "`sys_bl_cur`, the arrows `sys_bl_up1/2` and `sys_bl_down1/2`, the voice icon "
         "`sys_bl_vr1/2`;\n"
         "  - the settings screen: `sys_cfg1`, `sys_cfg2` (lit), `sys_cfg4` (hovered) and the "
         "slider knob `sys_cfg3`; the controls sit where the `settings_rect.N` keys say;\n"
         "  - the confirmation panel: `sys_panel` and its buttons `sys_panel_y1/2` (yes), "
         "`sys_panel_n1/2` (no), `sys_panel_o1/2` (OK).\n\n"
         "Add music as `music/M01.wav`, voices as `voice/*.ogg`, effects as `effects/*.ogg` and "
         "movies as `movies/*.mpg`. `koru-tool lint --src scripts out` lists every reference "
         "that cannot work; `koru --developer --watch scripts out` reloads a script as you save "
         "it. The authors' guide of KORU (docs/authoring.md) says more.\n";
}

// [SECTION] Writing the tree

bool WriteText(const std::string& root, const std::string& path, const std::string& text,
               std::string* error) {
  const std::string full = JoinPath(root, path);
  if (!MakeDirectories(std::filesystem::path(full).parent_path().string())) {
    *error = "cannot create the folder of " + full;
    return false;
  }
  return WriteFileAtomically(full, text.data(), text.size(), error);
}

// True when `directory` does not exist or is an empty folder; otherwise false with the reason.
bool IsFreeForNewGame(const std::string& directory, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(directory, ec);
  if (ec || !std::filesystem::exists(status)) return true;
  if (!std::filesystem::is_directory(status)) {
    *error = directory + " exists and is not a folder; nothing was written";
    return false;
  }
  if (!std::filesystem::is_empty(directory, ec) || ec) {
    *error = directory +
             " is not empty; a new game needs a new or empty folder, so nothing "
             "was written";
    return false;
  }
  return true;
}

// The process's file-creation mask (mkdtemp makes its folder 0700; the game's folder should
// look like any other the author makes).
mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool WriteTree(const std::string& root, int sizePreset, const std::string& folderName,
               std::string* error) {
  GameConfig config;
  if (!NewGameConfig(sizePreset, folderName, &config, error)) return false;
  if (!WriteText(root, "config.ini", AnnotatedConfigText(config), error)) return false;
  for (const TextFile& file : kScripts) {
    if (!WriteText(root, file.path, file.text, error)) return false;
  }
  if (!WriteText(root, "README.md", Readme(Cp932ToUtf8(config.windowTitle), config), error)) {
    return false;
  }
  const std::string pictures = JoinPath(root, "pictures");
  if (!MakeDirectories(pictures)) {
    *error = "cannot create " + pictures;
    return false;
  }
  Lettering font(art::kGothic);
  for (const Picture& picture : Pictures(config, font)) {
    const Canvas canvas = picture.draw();
    if (!art::WritePng(canvas, JoinPath(pictures, std::string(picture.name) + ".png"), true,
                       error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int NewGameSizePreset(const std::string& size) {
  static const char* const kSizes[] = {"640x480", "800x600", "1024x768", "1280x720"};
  for (int i = 0; i < 4; ++i) {
    if (size == kSizes[i]) return i;
  }
  return -1;
}

bool MakeNewGame(const std::string& directory, int sizePreset, std::string* error) {
  namespace fs = std::filesystem;
  if (directory.empty()) {
    *error = "no folder given";
    return false;
  }
  if (sizePreset < 0 || sizePreset > 3) {
    *error = "unknown size preset " + std::to_string(sizePreset);
    return false;
  }
  if (!IsFreeForNewGame(directory, error)) return false;
  std::error_code ec;
  std::string trimmed = directory;  // "mygame/" names mygame
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path target = fs::weakly_canonical(fs::absolute(trimmed), ec);
  if (ec || target.filename().empty()) {
    *error = "cannot make a game in " + directory;
    return false;
  }
  // Everything is written into a fresh folder first: beside the target when it does not exist
  // yet (the folder is then renamed to the target), inside it when it is an empty folder (its
  // entries are then moved up, so the folder itself, its owner and permissions stay). A failure
  // half-way leaves nothing behind.
  const bool exists = fs::exists(target, ec);
  const fs::path home = exists ? target : target.parent_path();
  if (!exists && !MakeDirectories(home.string())) {
    *error = "cannot create " + home.string();
    return false;
  }
  std::string temporary = (home / ".koru-new-XXXXXX").string();
  if (::mkdtemp(temporary.data()) == nullptr) {
    *error = "cannot create a folder in " + home.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteTree(temporary, sizePreset, target.filename().string(), error);
  if (ok && !exists) {
    ::chmod(temporary.c_str(), 0777 & ~CurrentUmask());
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
      *error = "cannot move the new game to " + directory + ": " + std::strerror(errno);
      ok = false;
    }
  } else if (ok) {
    std::vector<fs::path> moved;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary, ec)) {
      const fs::path to = target / entry.path().filename();
      if (std::rename(entry.path().c_str(), to.c_str()) != 0) {
        *error = "cannot move " + entry.path().filename().string() + " into " + directory + ": " +
                 std::strerror(errno);
        ok = false;
        break;
      }
      moved.push_back(to);
    }
    for (const fs::path& path : ok ? std::vector<fs::path>{} : moved) fs::remove_all(path, ec);
  }
  fs::remove_all(temporary, ec);
  return ok;
}

}  // namespace koru
