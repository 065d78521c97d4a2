// Generates the demo game's pictures as PNG files: gradients, shapes and lettering, all computed
// here so that the demo holds no art from anywhere else. Deterministic: the same build writes
// the same pixels.
//
// usage: koru-demo-art OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "art/canvas.h"
#include "art/lettering.h"
#include "demo_art.h"
#include "platform/files.h"

namespace {

using koru::art::Canvas;
using koru::art::Hash;
using koru::art::Lettering;

// The title screen's picture: the name and a line under it in the lower third, where the
// message window would stand; the menu's choice bars float in the sky above (they stand
// centred on half the window's y).
Canvas Title(Lettering& font) {
  Canvas c(1280, 720);
  c.VerticalGradient(0xFF1B2A4AU, 0xFFE89A6BU);
  for (int i = 0; i < 60; ++i) {  // stars
    double x = Hash(i * 2 + 1) % 1280, y = Hash(i * 2 + 2) % 300;
    c.Ellipse(x, y, 1.5, 1.5, 0xCCFFFFFFU);
  }
  c.Ellipse(640, 940, 900, 400, 0xFF2C3B2EU);
  c.Ellipse(200, 860, 500, 280, 0xFF1F2B22U);
  std::u32string name = U"KORU";
  int w = font.Measure(name, 120);
  font.Draw(c, 640 - w / 2, 610, name, 120, 0xFFFFF4E0U);
  std::u32string sub = U"小さな物語のはじまり";
  w = font.Measure(sub, 36);
  font.Draw(c, 640 - w / 2, 670, sub, 36, 0xFFFFFFFFU);
  return c;
}

Canvas Background(bool evening) {
  Canvas c(1280, 720);
  c.VerticalGradient(evening ? 0xFF3A2850U : 0xFF7FB8E8U, evening ? 0xFFF0A060U : 0xFFDDEFFAU);
  c.Ellipse(evening ? 980 : 300, evening ? 430 : 150, 70, 70, evening ? 0xFFFFD080U : 0xFFFFFBE0U);
  c.Ellipse(640, 1050, 1100, 480, evening ? 0xFF3B4A35U : 0xFF6FA35AU);
  c.Ellipse(1100, 960, 600, 360, evening ? 0xFF33412EU : 0xFF5C8F4BU);
  // A house: wall, roof, window, door.
  c.Fill(420, 380, 700, 620, 0xFFE9DCC4U,
         [](double x, double y) { return x >= 430 && x < 690 && y >= 470 && y < 620; });
  c.Fill(400, 360, 720, 480, 0xFFA0473DU, [](double x, double y) {
    return y >= 380 && y < 472 && std::fabs(x - 560) <= (y - 380) * 1.6 + 4;
  });
  c.RoundRect(470, 500, 540, 560, 4, evening ? 0xFFFFD27AU : 0xFF9CC8E8U);
  c.RoundRect(590, 530, 650, 620, 4, 0xFF6B4A33U);
  for (int y = 0; y < 720; ++y) {  // a little grain
    for (int x = 0; x < 1280; ++x) {
      uint32_t& p = c.px[size_t(y) * 1280 + x];
      int n = int(Hash(uint32_t(y * 1280 + x)) & 3) - 1;
      uint32_t r = std::clamp(int((p >> 16) & 255) + n, 0, 255),
               g = std::clamp(int((p >> 8) & 255) + n, 0, 255),
               b = std::clamp(int(p & 255) + n, 0, 255);
      p = 0xFF000000U | (r << 16) | (g << 8) | b;
    }
  }
  return c;
}

Canvas Character() {
  Canvas c(420, 660);
  c.RoundRect(110, 300, 310, 660, 60, 0xFF3D5A8AU);  // coat
  c.RoundRect(185, 250, 235, 320, 12, 0xFFF2D2BCU);  // neck
  c.Ellipse(210, 170, 110, 125, 0xFF2B1D1AU);        // hair, back
  c.Ellipse(210, 190, 85, 100, 0xFFF7DCC8U);         // face
  c.Ellipse(210, 110, 100, 55, 0xFF2B1D1AU);         // fringe
  c.Ellipse(178, 200, 9, 13, 0xFF3A2A40U);           // eyes
  c.Ellipse(242, 200, 9, 13, 0xFF3A2A40U);
  c.Ellipse(210, 245, 14, 5, 0xFFD9837AU);          // mouth
  c.RoundRect(150, 330, 270, 350, 8, 0xFFE6C35AU);  // scarf
  return c;
}

Canvas WindowFrame() {
  Canvas c(1200, 200);
  c.RoundRect(0, 0, 1200, 200, 18, 0xB0101828U);
  c.RoundRect(6, 6, 1194, 194, 14, 0x30FFFFFFU);
  c.RoundRect(10, 10, 1190, 190, 12, 0xB0101828U);
  return c;
}

Canvas NamePlate() {
  Canvas c(240, 44);
  c.RoundRect(0, 0, 240, 44, 10, 0xD0304870U);
  c.RoundRect(3, 3, 237, 41, 8, 0x40FFFFFFU);
  c.RoundRect(5, 5, 235, 39, 7, 0xD0304870U);
  return c;
}

Canvas ClickCursor() {
  Canvas c(8 * 32, 32);  // eight cells of 32 x 32: a diamond that pulses
  for (int i = 0; i < 8; ++i) {
    double s = 8 + 4 * std::sin(i * 3.14159265 / 4);
    double cx = i * 32 + 16, cy = 16;
    c.Fill(i * 32, 0, i * 32 + 32, 32, 0xFFFFFFFFU,
           [&](double x, double y) { return std::fabs(x - cx) + std::fabs(y - cy) <= s; });
  }
  return c;
}

Canvas WinParts() {
  Canvas c(48, 48);
  c.RoundRect(0, 0, 48, 48, 10, 0xC0203048U);
  c.RoundRect(2, 2, 46, 46, 8, 0x60FFFFFFU);
  c.RoundRect(4, 4, 44, 44, 6, 0xC0203048U);
  return c;
}

Canvas ChoiceBar(bool lit) {
  Canvas c(600, 48);
  c.RoundRect(0, 0, 600, 48, 14, lit ? 0xE0D08040U : 0xC0203048U);
  c.RoundRect(3, 3, 597, 45, 11, lit ? 0x60FFFFFFU : 0x40FFFFFFU);
  c.RoundRect(5, 5, 595, 43, 10, lit ? 0xE0D08040U : 0xC0203048U);
  return c;
}

// ---- Scene pictures: a second character, sprite and face parts, objects, an overlay, a wide
// picture to scroll, a rule picture, and the parts of a background set ----

Canvas SecondCharacter() {
  Canvas c(400, 620);
  c.RoundRect(100, 280, 300, 620, 50, 0xFF4E7F4AU);  // jacket
  c.RoundRect(180, 235, 220, 300, 10, 0xFFF0CDB4U);  // neck
  c.Ellipse(200, 160, 95, 105, 0xFF7A4A2AU);         // hair, back
  c.Ellipse(200, 178, 80, 92, 0xFFF5D8C2U);          // face
  c.Ellipse(200, 100, 92, 45, 0xFF7A4A2AU);          // fringe
  c.Ellipse(172, 186, 8, 11, 0xFF2E3A28U);           // eyes
  c.Ellipse(228, 186, 8, 11, 0xFF2E3A28U);
  c.RoundRect(188, 226, 212, 232, 3, 0xFFC0706AU);  // mouth
  c.RoundRect(130, 295, 270, 318, 8, 0xFFE8E4D8U);  // collar
  return c;
}

// Laid over CHR01's eyes: closed, smiling eyes and a blush.
Canvas SmilePart() {
  Canvas c(160, 80);
  const uint32_t skin = 0xFFF7DCC8U;
  for (double ex : {48.0, 112.0}) {
    c.Ellipse(ex, 30, 12, 16, skin);
    c.Fill(int(ex) - 14, 16, int(ex) + 14, 40, 0xFF3A2A40U, [ex](double x, double y) {
      double d = std::hypot(x - ex, y - 38);
      return y < 36 && std::fabs(d - 11) < 1.8;
    });
    c.Ellipse(ex - 20 + (ex > 80 ? 40 : 0), 52, 14, 6, 0x90F08080U);
  }
  return c;
}

Canvas Tree() {
  Canvas c(260, 440);
  c.RoundRect(112, 230, 148, 440, 8, 0xFF5A3A24U);
  c.Ellipse(130, 150, 115, 120, 0xFF2F6B34U);
  c.Ellipse(80, 200, 70, 60, 0xFF3A7D3EU);
  c.Ellipse(185, 190, 65, 62, 0xFF33743AU);
  c.Ellipse(130, 90, 70, 60, 0xFF4A8D48U);
  return c;
}

Canvas Sparkle() {
  Canvas c(96, 96);
  c.Ellipse(48, 48, 30, 30, 0x50FFF0A0U);
  c.Fill(0, 0, 96, 96, 0xFFFFE070U, [](double x, double y) {
    return std::sqrt(std::fabs(x - 48)) + std::sqrt(std::fabs(y - 48)) <= std::sqrt(44.0);
  });
  return c;
}

Canvas Petal() {
  Canvas c(90, 60);
  c.Fill(0, 0, 90, 60, 0xFFF4A6C0U, [](double x, double y) {
    double dx = x - 45, dy = y - 30;
    double u = dx * 0.866 + dy * 0.5, v = -dx * 0.5 + dy * 0.866;
    return (u / 40) * (u / 40) + (v / 17) * (v / 17) <= 1;
  });
  return c;
}

Canvas FacePortrait() {
  Canvas c(180, 180);
  c.RoundRect(0, 0, 180, 180, 24, 0xE0304870U);
  c.RoundRect(8, 8, 172, 172, 18, 0xFFE9EEF6U);
  c.Ellipse(90, 95, 62, 70, 0xFF2B1D1AU);   // hair
  c.Ellipse(90, 108, 48, 56, 0xFFF7DCC8U);  // face
  c.Ellipse(90, 62, 58, 30, 0xFF2B1D1AU);   // fringe
  c.Ellipse(72, 112, 6, 9, 0xFF3A2A40U);    // eyes
  c.Ellipse(108, 112, 6, 9, 0xFF3A2A40U);
  c.Ellipse(90, 140, 9, 3, 0xFFD9837AU);  // mouth
  return c;
}

Canvas FaceBlush() {
  Canvas c(100, 30);
  c.Ellipse(18, 15, 14, 6, 0x90F08080U);
  c.Ellipse(82, 15, 14, 6, 0x90F08080U);
  return c;
}

// A darkened edge and falling rain over the whole screen.
Canvas RainOverlay() {
  Canvas c(1280, 720);
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      double dx = (x - 640) / 640.0, dy = (y - 360) / 360.0;
      double a = std::clamp((std::sqrt(dx * dx + dy * dy) - 0.6) * 1.4, 0.0, 0.8);
      c.px[size_t(y) * 1280 + x] = uint32_t(std::lround(a * 255)) << 24 | 0x101828U;
    }
  }
  for (uint32_t i = 0; i < 140; ++i) {
    double x0 = Hash(i * 3 + 7) % 1280, y0 = Hash(i * 3 + 8) % 720;
    double x1 = x0 - 12, y1 = y0 + 48;
    c.Fill(int(x1) - 2, int(y0) - 2, int(x0) + 3, int(y1) + 3, 0x90C8DCFFU,
           [&](double x, double y) {
             double t = std::clamp(((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) /
                                       ((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)),
                                   0.0, 1.0);
             return std::hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) < 1.2;
           });
  }
  return c;
}

// A landscape wider than the screen, with numbered posts so that a scroll shows its progress.
Canvas Panorama(Lettering& font) {
  Canvas c(1920, 720);
  c.VerticalGradient(0xFF243B6BU, 0xFFF2B880U);
  c.Ellipse(1500, 330, 80, 80, 0xFFFFE2A0U);
  auto ridge = [&](double base, double amp, double freq, double phase, uint32_t colour) {
    c.Fill(0, int(base - amp) - 2, 1920, 720, colour, [=](double x, double y) {
      return y >= base + amp * std::sin(x * freq + phase) +
                      amp * 0.4 * std::sin(x * freq * 2.7 + phase * 1.3);
    });
  };
  ridge(380, 60, 0.006, 0.5, 0xFF5B5F8AU);
  ridge(470, 45, 0.011, 2.0, 0xFF3F5A58U);
  ridge(560, 30, 0.017, 4.0, 0xFF2E4634U);
  for (int i = 0; i < 8; ++i) {
    int x = 120 + i * 240;
    c.RoundRect(x - 6, 560, x + 6, 700, 3, 0xFF6B4A33U);
    c.RoundRect(x - 40, 530, x + 40, 590, 8, i % 2 ? 0xFFE8D8B0U : 0xFFF4F0E6U);
    std::u32string label(1, U'1' + i);
    int w = font.Measure(label, 44);
    font.Draw(c, x - w / 2, 576, label, 44, 0xFF3A2A20U);
  }
  return c;
}

// Grey levels that wipe in a spiral from the middle outwards.
Canvas SpiralRule() {
  Canvas c(1280, 720);
  const double pi = 3.14159265358979;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      double dx = x - 640, dy = y - 360;
      double turn = (std::atan2(dy, dx) + pi) / (2 * pi);
      double r = std::sqrt(dx * dx + dy * dy) / 735.0;
      double v = std::clamp(r * 0.75 + turn * 0.25, 0.0, 1.0);
      uint32_t g = uint32_t(std::lround(v * 255));
      c.px[size_t(y) * 1280 + x] = 0xFF000000U | g << 16 | g << 8 | g;
    }
  }
  return c;
}

Canvas Lamp() {
  Canvas c(60, 300);
  c.RoundRect(26, 60, 34, 300, 3, 0xFF2A2A30U);
  c.Ellipse(30, 40, 28, 28, 0x60FFE6A0U);
  c.RoundRect(16, 22, 44, 62, 6, 0xFFFFE6A0U);
  c.RoundRect(12, 16, 48, 24, 3, 0xFF2A2A30U);
  return c;
}

Canvas Cat() {
  Canvas c(120, 90);
  const uint32_t black = 0xFF18141AU;
  c.Ellipse(60, 62, 34, 26, black);                       // body
  c.Ellipse(88, 34, 20, 18, black);                       // head
  c.Fill(70, 6, 110, 30, black, [](double x, double y) {  // ears
    return (y > 10 && std::fabs(x - 78) < (y - 10) * 0.6) ||
           (y > 10 && std::fabs(x - 98) < (y - 10) * 0.6);
  });
  c.RoundRect(8, 60, 30, 70, 5, black);  // tail
  c.Ellipse(83, 33, 3, 4, 0xFFE8D060U);
  c.Ellipse(95, 33, 3, 4, 0xFFE8D060U);
  return c;
}

// The park map of the click-map scene: a river with a bridge on the left, a wood on the
// right; the lit form is the same map brighter, with the places ringed.
Canvas ParkMap(bool lit, Lettering& font) {
  Canvas c(1280, 720);
  c.VerticalGradient(lit ? 0xFFB8E0A0U : 0xFF8DBA78U, lit ? 0xFF9CD088U : 0xFF6E9A5CU);
  c.Fill(0, 0, 1280, 720, lit ? 0xFF7CC4F0U : 0xFF4F8EC0U, [](double x, double y) {
    double centre = 420 + 60 * std::sin(y / 90.0);
    return std::fabs(x - centre) < 55;
  });
  c.RoundRect(300, 300, 540, 360, 8, lit ? 0xFFE8C890U : 0xFFA07850U);  // the bridge
  for (int i = 0; i < 9; ++i) {                                         // the wood
    double x = 780 + (i % 3) * 90 + (i / 3) * 20, y = 220 + (i / 3) * 80;
    c.Ellipse(x, y, 50, 44, lit ? 0xFF4FA84AU : 0xFF2F6E34U);
  }
  if (lit) {
    c.RoundRect(200, 200, 500, 450, 30, 0x40FFFFFFU);
    c.RoundRect(700, 150, 1060, 480, 30, 0x40FFFFFFU);
  }
  font.Draw(c, 290, 500, U"橋", 48, 0xFF203040U);
  font.Draw(c, 860, 540, U"森", 48, 0xFF203040U);
  return c;
}

// ---- The confirmation panel: a framed box and its Yes, No and OK buttons, plain and lit ----

Canvas Panel() {
  Canvas c(520, 200);
  c.RoundRect(0, 0, 520, 200, 16, 0xE8203048U);
  c.RoundRect(4, 4, 516, 196, 13, 0x50FFFFFFU);
  c.RoundRect(6, 6, 514, 194, 12, 0xE8203048U);
  return c;
}

Canvas PanelButton(Lettering& font, const std::u32string& label, bool lit) {
  Canvas c(140, 44);
  c.RoundRect(0, 0, 140, 44, 12, lit ? 0xF0D08040U : 0xF0405878U);
  c.RoundRect(3, 3, 137, 41, 10, lit ? 0x60FFFFFFU : 0x30FFFFFFU);
  c.RoundRect(5, 5, 135, 39, 9, lit ? 0xF0D08040U : 0xF0405878U);
  const int w = font.Measure(label, 24);
  font.Draw(c, (140 - w) / 2, 31, label, 24, 0xFFFFFFFFU);
  return c;
}

// ---- The backlog screen: a dimmed backdrop, a scroll bar with its thumb and arrow buttons, and
// the voice-replay icon, plain and lit ----

Canvas BacklogBase(Lettering& font) {
  Canvas c(1280, 720);
  c.VerticalGradient(0xE0101828U, 0xE0182038U);
  c.RoundRect(90, 40, 1150, 680, 18, 0x30FFFFFFU);
  font.Draw(c, 100, 34, U"バックログ", 28, 0xFFD0D8F0U);
  return c;
}

Canvas BacklogBar() {
  Canvas c(32, 640);
  c.RoundRect(8, 36, 24, 604, 8, 0x80FFFFFFU);
  return c;
}

Canvas BacklogThumb() {
  Canvas c(32, 48);
  c.RoundRect(2, 0, 30, 48, 10, 0xF0D08040U);
  return c;
}

// An arrow button pointing up or down.
Canvas BacklogArrow(bool up, bool lit) {
  Canvas c(32, 32);
  c.RoundRect(0, 0, 32, 32, 8, lit ? 0xF0D08040U : 0xF0405878U);
  c.Fill(0, 0, 32, 32, 0xFFFFFFFFU, [up](double x, double y) {
    const double t = up ? 24 - y : y - 8;  // 0 at the base, 16 at the tip
    return t >= 0 && t <= 16 && std::fabs(x - 16) <= (16 - t) / 2;
  });
  return c;
}

// A speaker with sound waves.
Canvas VoiceIcon(bool lit) {
  Canvas c(32, 32);
  const uint32_t ink = lit ? 0xFFF0C060U : 0xFFC0D0F0U;
  c.Fill(0, 0, 32, 32, ink, [](double x, double y) {
    if (x >= 4 && x < 10 && y >= 12 && y < 20) return true;                   // the box
    if (x >= 10 && x < 16 && std::fabs(y - 16) <= (x - 10) + 4) return true;  // the horn
    const double r = std::hypot(x - 16, y - 16);
    return x > 18 && ((r >= 5 && r < 7) || (r >= 10 && r < 12));  // the waves
  });
  return c;
}

// ---- The save/load screen: a dimmed backdrop with the title, page tabs and buttons; the same
// with every tab and button lit (the highlight picture); the buttons and tabs alone, hovered
// (the hover picture); and the slot frame, plain and hovered ----

struct SaveButton {
  int x0, y0, x1, y1;
  const char32_t* label;
};

// The layout of demo/config.ini (entries 114..156).
constexpr SaveButton kSaveButtons[] = {
    {1040, 110, 1136, 150, U"セーブ"}, {1144, 110, 1240, 150, U"ロード"},
    {1040, 320, 1240, 364, U"削除"},   {1040, 376, 1240, 420, U"コピー"},
    {1040, 432, 1240, 476, U"移動"},   {1040, 600, 1136, 644, U"◀"},
    {1144, 600, 1240, 644, U"▶"},      {1040, 656, 1240, 700, U"閉じる"}};
constexpr const char32_t* kPageLabels[] = {U"1", U"2", U"3", U"4", U"5", U"6", U"7", U"Q", U"A"};
constexpr int kTabX = 300, kTabY = 56, kTabW = 48, kTabH = 40, kTabPitch = 60;

void SaveScreenButton(Canvas& c, Lettering& font, int x0, int y0, int x1, int y1,
                      const std::u32string& label, int style) {
  const uint32_t fill = style == 0 ? 0xF0405878U : style == 1 ? 0xF0D08040U : 0xF060A0D0U;
  c.RoundRect(x0, y0, x1, y1, 10, fill);
  c.RoundRect(x0 + 3, y0 + 3, x1 - 3, y1 - 3, 8, 0x30FFFFFFU);
  const int size = std::min(24, (y1 - y0) * 3 / 5);
  const int w = font.Measure(label, size);
  font.Draw(c, x0 + (x1 - x0 - w) / 2, y0 + (y1 - y0 + size) / 2 - 2, label, size, 0xFFFFFFFFU);
}

// style 0: the base picture, 1: the highlight picture, 2: the hover picture.
Canvas SaveScreen(Lettering& font, bool load, int style) {
  Canvas c(1280, 720);
  if (style != 2) {
    c.VerticalGradient(load ? 0xD8182818U : 0xD8101828U, load ? 0xD8203820U : 0xD8182038U);
    font.Draw(c, 100, 88, load ? U"ロード" : U"セーブ", 36, 0xFFD0D8F0U);
    c.RoundRect(1036, 166, 1236, 282, 6, 0x40FFFFFFU);  // the preview's frame
  }
  for (int t = 0; t < 9; ++t) {
    const int x = kTabX + t * kTabPitch;
    SaveScreenButton(c, font, x, kTabY, x + kTabW, kTabY + kTabH, kPageLabels[t], style);
  }
  for (const SaveButton& b : kSaveButtons) {
    SaveScreenButton(c, font, b.x0, b.y0, b.x1, b.y1, b.label, style);
  }
  return c;
}

Canvas SaveSlotFrame(bool hovered) {
  Canvas c(440, 96);
  c.RoundRect(0, 0, 440, 96, 12, hovered ? 0xC0806030U : 0xA0203048U);
  c.RoundRect(3, 3, 437, 93, 10, hovered ? 0x60FFE0A0U : 0x30FFFFFFU);
  c.RoundRect(5, 5, 435, 91, 9, hovered ? 0xC0806030U : 0xA0203048U);
  return c;
}

}  // namespace

bool SavePicture(const std::string& dir, const std::string& name, const Canvas& canvas,
                 bool alpha) {
  std::string error;
  if (koru::art::WritePng(canvas, koru::JoinPath(dir, name + ".png"), alpha, &error)) return true;
  std::fprintf(stderr, "koru-demo-art: %s\n", error.c_str());
  return false;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: koru-demo-art OUT_DIR\n");
    return 2;
  }
  std::string out = argv[1];
  if (!koru::MakeDirectories(out)) {
    std::fprintf(stderr, "koru-demo-art: cannot create %s\n", out.c_str());
    return 1;
  }
  Lettering font;
  struct Item {
    const char* name;
    Canvas canvas;
  } items[] = {
      {"TITLE", Title(font)},
      {"BG01", Background(false)},
      {"BG02", Background(true)},
      {"CHR01", Character()},
      {"sys_tw", WindowFrame()},
      {"sys_np", NamePlate()},
      {"sys_clickw", ClickCursor()},
      {"win_parts", WinParts()},
      {"sys_sel", ChoiceBar(false)},
      {"sys_sel2", ChoiceBar(true)},
      {"CHR02", SecondCharacter()},
      {"CHR01_SMILE", SmilePart()},
      {"OBJ_TREE", Tree()},
      {"OBJ_STAR", Sparkle()},
      {"OBJ_PETAL", Petal()},
      {"FACE01", FacePortrait()},
      {"FACE01_BLUSH", FaceBlush()},
      {"OVL_RAIN", RainOverlay()},
      {"PANORAMA", Panorama(font)},
      {"RULE_SPIRAL", SpiralRule()},
      {"BGP_LAMP", Lamp()},
      {"BGP_CAT", Cat()},
      {"MAP_PARK", ParkMap(false, font)},
      {"MAP_PARK_LIT", ParkMap(true, font)},
      {"sys_panel", Panel()},
      {"sys_panel_y1", PanelButton(font, U"はい", false)},
      {"sys_panel_y2", PanelButton(font, U"はい", true)},
      {"sys_panel_n1", PanelButton(font, U"いいえ", false)},
      {"sys_panel_n2", PanelButton(font, U"いいえ", true)},
      {"sys_panel_o1", PanelButton(font, U"OK", false)},
      {"sys_panel_o2", PanelButton(font, U"OK", true)},
      {"sys_bl_base", BacklogBase(font)},
      {"sys_bl_bar", BacklogBar()},
      {"sys_bl_cur", BacklogThumb()},
      {"sys_bl_up1", BacklogArrow(true, false)},
      {"sys_bl_up2", BacklogArrow(true, true)},
      {"sys_bl_down1", BacklogArrow(false, false)},
      {"sys_bl_down2", BacklogArrow(false, true)},
      {"sys_bl_vr1", VoiceIcon(false)},
      {"sys_bl_vr2", VoiceIcon(true)},
      {"sys_sv1", SaveScreen(font, false, 0)},
      {"sys_sv2", SaveScreen(font, false, 1)},
      {"sys_sv_on", SaveScreen(font, false, 2)},
      {"sys_ld1", SaveScreen(font, true, 0)},
      {"sys_ld2", SaveScreen(font, true, 1)},
      {"sys_ld_on", SaveScreen(font, true, 2)},
      {"sys_sv3", SaveSlotFrame(false)},
      {"sys_sv4", SaveSlotFrame(true)},
  };
  for (const Item& item : items) {
    if (!SavePicture(out, item.name, item.canvas)) return 1;
  }
  if (!DrawRollArt(out)) return 1;
  if (!DrawPickArt(out)) return 1;
  if (!DrawSettingsArt(out)) return 1;
  if (!DrawViewerArt(out)) return 1;
  return 0;
}
