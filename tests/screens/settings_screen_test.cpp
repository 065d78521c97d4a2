// The settings screen: each kind of control changes its setting, the window-mode lock, cancel
// putting the backup back (volumes reaching the mixer included), restoring the defaults, the
// knob and its step buttons, the text speed and game options written on closing, what the
// screen draws (the window-mode row in every mode), and the font chooser's pages and a rebuild of
// the message font through it.
#include "screens/settings_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../present/choice_fixture.h"
#include "platform/text_encoding.h"
#include "present/font_render.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "present/transition.h"
#include "screens/system_menu.h"
#include "screens/window_modes.h"
#include "sound/ogg_encoder.h"
#include "sound/sound.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Picture;
using choice_test::Solid;

constexpr uint32_t kBase = 0x101010, kLit = 0x00C000, kHover = 0x0000C0, kKnob = 0xFF0000;
constexpr int kKnobWidth = 10;

// A picture blended onto the captured scene at full alpha comes out one step darker in every
// non-zero channel (the blend's quirk).
uint32_t Blended(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const uint32_t c = rgb >> shift & 0xFF;
    out |= (c == 0 ? 0 : c - 1) << shift;
  }
  return out;
}

// Control n sits in a grid of 8 columns: 60 x 30 at (10 + 70 x column, 10 + 40 x row). Slider
// step buttons (20 x 8) lie in the gap below their slider, at its left and right ends.
ConfigRect ControlRect(int n) {
  const int x = 10 + n % 8 * 70, y = 10 + n / 8 * 40;
  return ConfigRect{x, y, x + 60, y + 30};
}

script_test::ScriptBuilder Holding() {
  script_test::ScriptBuilder b;
  b.Add(kOpWhipper);
  return b;
}
script_test::ScriptBuilder OpensSettings() {
  script_test::ScriptBuilder b;
  b.Add(kOpConfig);
  b.Add(kOpWhipper);
  return b;
}

std::vector<Picture> Pictures(bool withHover) {
  std::vector<Picture> pictures = {Solid("sys_cfg1", 640, 480, 0xFF000000u | kBase),
                                   Solid("sys_cfg2", 640, 480, 0xFF000000u | kLit),
                                   Solid("sys_cfg3", kKnobWidth, 10, 0xFF000000u | kKnob)};
  if (withHover) pictures.push_back(Solid("sys_cfg4", 640, 480, 0xFF000000u | kHover));
  return pictures;
}

class SettingsGame : public ChoiceGame {
 public:
  explicit SettingsGame(bool withHover = true)
      : ChoiceGame(Pictures(withHover), {{"MAIN", Holding()}, {"CFG", OpensSettings()}}) {
    GameConfig& c = engine.state.config;
    for (int n = 0; n < kSettingsRectCount; ++n) c.settingsRects[size_t(n)] = ControlRect(n);
    for (int i = 0; i < 16; ++i) c.voiceCodes[size_t(i)] = "C" + std::to_string(i);
    c.settingsExtras = {0, 30, 40, 30, 20, 8};
    c.settingsGroupVariable = {10, 11, 12, 13};  // V10..V13
    c.entries[166] = 180;                        // window opacity
    const int volumes[] = {250, 200, 150, 100, 50};
    for (int i = 0; i < 5; ++i) c.entries[size_t(167 + i)] = volumes[i];
    engine.state.routes.writeGlobalFile = [this](Engine&) { ++globalWrites; };
    Start();
    Frame();
  }

  // The pointer moves to (x, y) with `buttons` held, as the hover route sees it.
  void Point(int x, int y, int buttons = 0) {
    engine.state.input.mouseX = x;
    engine.state.input.mouseY = y;
    engine.state.input.mouseButtons = buttons;
    UpdateSettingsHover(engine);
  }
  void Press(int control) {
    const ConfigRect r = ControlRect(control);
    Point(r.x1 + 1, r.y1 + 1);
    ClickSettingsScreen(engine, kMouseLeft);
  }
  int32_t& G(int n) { return engine.state.vars.g[size_t(n)]; }
  SettingsScreenState& screen() { return engine.state.settingsScreen; }

  int globalWrites = 0;
};

TEST(SettingsScreen, EachControlKindChangesItsSetting) {
  SettingsGame game;
  OpenSettingsScreen(game.engine);
  ASSERT_EQ(game.engine.state.modes.screenOverlay, kOverlaySettings);
  // Each row: the control pressed, the setting, its value after the press. Switches flip.
  const struct {
    int control, variable, value;
  } rows[] = {{4, 61, 1},  {3, 61, 0},  {6, 62, 1},  {8, 63, 1},  {10, 64, 1}, {13, 65, 2},
              {17, 66, 3}, {20, 96, 1}, {20, 96, 0}, {31, 68, 1}, {40, 78, 1}, {57, 88, 1},
              {63, 89, 3}, {72, 59, 1}, {74, 54, 1}, {76, 55, 1}, {78, 56, 1}, {80, 57, 1}};
  for (const auto& row : rows) {
    game.Press(row.control);
    EXPECT_EQ(game.G(row.variable), row.value) << "control " << row.control;
  }
  // A window mode switches at once, then input is ignored until the display has settled.
  game.Press(2);
  EXPECT_EQ(game.engine.state.display.windowMode, 2);
  game.Press(5);
  EXPECT_EQ(game.G(62), 1);  // locked: unchanged
  for (int i = 0; i < kSettingsInputLockFrames; ++i) SettingsScreenStep(game.engine);
  game.Press(5);
  EXPECT_EQ(game.G(62), 0);
  game.Press(0);
  EXPECT_EQ(game.engine.state.display.windowMode, 0);
}

TEST(SettingsScreen, ButtonsCloseAskAndTheScriptOpens) {
  // Each row: the button and the question it leaves open (0 none). All of them keep the
  // settings: G55 stays 1.
  const struct {
    int control, question;
  } rows[] = {{64, 0}, {69, 0}, {70, 0}, {67, kPanelTitle}, {68, kPanelQuit}};
  for (const auto& row : rows) {
    SettingsGame game;
    OpenSettingsScreen(game.engine);
    game.Press(76);
    game.Press(row.control);
    EXPECT_FALSE(game.screen().open) << row.control;
    EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlayNone);
    EXPECT_EQ(game.G(55), 1) << row.control;
    EXPECT_EQ(game.engine.state.modes.confirmOpen, row.question) << row.control;
    EXPECT_EQ(game.globalWrites, 1);
  }
  // The script's CONFIG opens the screen and ends the frame there.
  SettingsGame game;
  game.Start("CFG");
  game.Frame();
  EXPECT_TRUE(game.screen().open);
  EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlaySettings);
}

TEST(SettingsScreen, CancelRestoresTheBackupAndTheVolumesReachTheMixer) {
  SettingsGame game;
  // A voice file for the voice test button.
  const std::string root = game.engine.options.gameDirectory;
  std::filesystem::create_directories(root + "/kr_cv");
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::sin(i * 0.1) * 8000);
  const std::vector<uint8_t> ogg = EncodeOggVorbis(tone, 1, 22050);
  ASSERT_TRUE(WriteFileAtomically(root + "/kr_cv/CV_TEST.ogg", ogg.data(), ogg.size()));
  game.engine.state.archives = ArchiveSet{};
  ArchivePaths paths{root, "", root + "/"};
  ASSERT_FALSE(OpenArchives(game.engine.state.archives, paths, game.engine.reporter));
  for (int n = 90; n <= 94; ++n) game.G(n) = 255;
  InitSound(game.engine);
  auto gainFor = [&](int v) {
    return GainFromCentibels(CentibelsFromVolume(SoundCurve(game.engine, v)));
  };

  OpenSettingsScreen(game.engine);
  game.Press(28);  // voice test
  const int voice = game.engine.sound->voice;
  ASSERT_NE(voice, -1);
  EXPECT_EQ(game.engine.sound->mixer.SoundGain(voice), gainFor(255));
  // The voice volume slider (control 25) dragged to its middle: applied while dragging.
  const ConfigRect r = ControlRect(25);
  game.Point(r.x1 + 30, r.y1 + 5, kMouseLeft);
  EXPECT_EQ(game.G(92), 127);
  EXPECT_EQ(game.engine.sound->mixer.SoundGain(voice), gainFor(127));
  game.Press(76);  // G55 on
  game.Press(1);   // window mode 1
  game.screen().inputLock = 0;

  ClickSettingsScreen(game.engine, kMouseRight);  // cancel
  EXPECT_FALSE(game.screen().open);
  EXPECT_EQ(game.G(92), 255);
  EXPECT_EQ(game.engine.sound->mixer.SoundGain(voice), gainFor(255));
  EXPECT_EQ(game.G(55), 0);
  EXPECT_EQ(game.engine.state.display.windowMode, 0);
  EXPECT_EQ(game.globalWrites, 1);
}

TEST(SettingsScreen, KnobFollowsThePointerAndStepButtonsMoveBy26) {
  SettingsGame game;
  OpenSettingsScreen(game.engine);
  const ConfigRect r = ControlRect(81);  // text speed, G58
  // Each row: the pointer's x within the slider and the value; the knob's centre follows it.
  const struct {
    int dx, value;
  } rows[] = {{0, 0}, {4, 0}, {5, 0}, {30, 127}, {54, 249}, {55, 255}, {59, 255}};
  for (const auto& row : rows) {
    game.Point(r.x1 + row.dx, r.y1 + 5, kMouseLeft);
    EXPECT_EQ(game.G(58), row.value) << row.dx;
  }
  // Moving without the button does not move the knob; a click does.
  game.Point(r.x1 + 30, r.y1 + 5);
  EXPECT_EQ(game.G(58), 255);
  ClickSettingsScreen(game.engine, kMouseLeft);
  EXPECT_EQ(game.G(58), 127);
  // Step buttons: a click moves by 26, within 0..255.
  game.G(58) = 240;
  game.Point(r.x1 + 45, r.y1 + 32);  // right step button
  EXPECT_EQ(game.screen().stepPart, kStepRight);
  ClickSettingsScreen(game.engine, kMouseLeft);
  EXPECT_EQ(game.G(58), 255);
  game.G(58) = 30;
  game.Point(r.x1 + 5, r.y1 + 32);  // left step button
  ClickSettingsScreen(game.engine, kMouseLeft);
  EXPECT_EQ(game.G(58), 4);
  ClickSettingsScreen(game.engine, kMouseLeft);
  EXPECT_EQ(game.G(58), 0);
}

TEST(SettingsScreen, RestoreDefaultsKeepsTheWindowModeAndSecondVoiceLocation) {
  SettingsGame game;
  for (int n = 54; n <= 98; ++n) game.G(n) = 1;
  OpenSettingsScreen(game.engine);
  game.Press(2);
  game.screen().inputLock = 0;
  game.Press(66);
  EXPECT_EQ(game.engine.state.display.windowMode, 2);
  EXPECT_EQ(game.G(59), 1);
  EXPECT_EQ(game.G(58), 200);
  EXPECT_EQ(game.G(67), 180);
  EXPECT_EQ(game.G(69), 127);
  const int volumes[] = {250, 200, 150, 100, 50};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(game.G(90 + i), volumes[i]);
  for (int n : {54, 55, 57, 61, 66, 68, 70, 85, 86, 89, 95, 98}) EXPECT_EQ(game.G(n), 0) << n;
}

TEST(SettingsScreen, ClosingDerivesTheTextSpeedAndWritesTheGameOptions) {
  // Each row: whether the text speed slider exists, G58, G61, the text speed after closing.
  const struct {
    bool slider;
    int g58, g61, speed;
  } rows[] = {{true, 0, 1, 1},   {true, 51, 0, 1},   {true, 52, 0, 2},  {true, 207, 0, 4},
              {true, 208, 0, 0}, {false, 100, 0, 2}, {false, 100, 1, 0}};
  for (const auto& row : rows) {
    SettingsGame game;
    if (!row.slider) game.engine.state.config.settingsRects[81] = ConfigRect{};
    game.engine.state.vars.v[11] = 2;
    OpenSettingsScreen(game.engine);
    EXPECT_EQ(game.G(87), 2);  // read from V11 at opening
    game.Press(50);            // G86 = 2
    game.G(58) = row.g58;
    game.G(61) = row.g61;
    CloseSettingsScreen(game.engine, true);
    EXPECT_EQ(game.engine.state.message.textSpeed, row.speed) << row.g58 << " " << row.g61;
    EXPECT_EQ(game.V(10), 2);
    EXPECT_EQ(game.V(11), 2);
  }
}

TEST(SettingsScreen, DrawsLitHoveredAndKnobs) {
  for (bool withHover : {true, false}) {
    SettingsGame game(withHover);
    game.G(61) = 1;    // control 4 lit, 3 not
    game.G(93) = 255;  // the effect volume knob (control 26) at its right end
    OpenSettingsScreen(game.engine);
    CutTransition(game.engine);
    const ConfigRect hovered = ControlRect(10);  // G64 = 1: not lit
    game.Point(hovered.x1 + 1, hovered.y1 + 1);
    ComposeFrame(game.engine);
    const ConfigRect lit = ControlRect(4), unlit = ControlRect(3), knob = ControlRect(26);
    EXPECT_EQ(game.Pixel(lit.x1 + 2, lit.y1 + 2), Blended(kLit));
    EXPECT_EQ(game.Pixel(unlit.x1 + 2, unlit.y1 + 2), Blended(kBase));
    EXPECT_EQ(game.Pixel(knob.x2 - kKnobWidth + 1, knob.y1 + 1), kKnob);
    EXPECT_EQ(game.Pixel(knob.x1 + 1, knob.y1 + 1), Blended(kBase));
    // Without a hover picture the lit one serves, half transparent.
    const uint32_t over = game.Pixel(hovered.x1 + 2, hovered.y1 + 2);
    if (withHover) {
      EXPECT_EQ(over, Blended(kHover));
    } else {
      EXPECT_GT(over & 0x00FF00, 0x001000u);
      EXPECT_LT(over & 0x00FF00, 0x00C000u);
    }
  }
}

// The window-mode row shows the mode in force in every mode: the covering window (W,
// "最大化") lights the full-screen choice, and so do modes 1 and 2 where the game offers only
// one full-screen choice.
TEST(SettingsScreen, TheWindowModeRowAlwaysShowsTheModeInForce) {
  const struct {
    bool secondFullScreenChoice;  // control 2 present
    int mode;
    int lit;  // the one window-mode control lit
  } cases[] = {{true, 0, 0},  {true, 1, 1},  {true, 2, 2},  {true, 3, 1},
               {false, 0, 0}, {false, 1, 1}, {false, 2, 1}, {false, 3, 1}};
  for (const auto& c : cases) {
    SettingsGame game;
    Display& display = game.engine.state.display;
    display.desktopWidth = 1024;  // the game's shape: the covering window keeps the game's size
    display.desktopHeight = 768;
    game.engine.state.machine.fullScreenWidth = 640;
    game.engine.state.machine.fullScreenHeight = 480;
    if (!c.secondFullScreenChoice) game.engine.state.config.settingsRects[2] = ConfigRect{};
    ASSERT_EQ(SetWindowMode(game.engine, c.mode), 0);
    OpenSettingsScreen(game.engine);
    CutTransition(game.engine);
    game.Point(630, 470);  // on no control
    ComposeFrame(game.engine);
    for (int n = 0; n <= (c.secondFullScreenChoice ? 2 : 1); ++n) {
      const ConfigRect r = ControlRect(n);
      EXPECT_EQ(game.Pixel(r.x1 + 2, r.y1 + 2), Blended(n == c.lit ? kLit : kBase))
          << "mode " << c.mode << ", control " << n
          << (c.secondFullScreenChoice ? "" : ", without control 2");
    }
  }
}

TEST(SettingsScreen, FontChooserPagesAndCancel) {
  SettingsGame game;
  FontSet& font = MessageFont(game.engine);
  for (int i = 0; i < 49; ++i) font.installedFonts.push_back("FONT" + std::to_string(100 + i));
  font.faceName = "FONT148";
  OpenSettingsScreen(game.engine);
  game.Press(30);
  const FontChooserState& chooser = game.screen().chooser;
  ASSERT_TRUE(chooser.open);
  EXPECT_EQ(chooser.columns, 3);
  EXPECT_EQ(chooser.pages, 2);
  EXPECT_EQ(chooser.page, 1);  // opens on the page of the current font
  EXPECT_EQ(chooser.selected, 48);
  EXPECT_EQ(chooser.width, 600);
  EXPECT_EQ(chooser.height, 16 * 20 + 32);
  EXPECT_EQ(chooser.x, (640 - 600 - 16) / 2);
  auto pointAt = [&](int x, int y) { game.Point(chooser.x + x, chooser.y + y); };
  auto click = [&](int x, int y) {
    pointAt(x, y);
    ClickSettingsScreen(game.engine, kMouseLeft);
  };
  // The second page holds one name: the second row points at nothing.
  pointAt(10, 32 + 5);
  EXPECT_EQ(chooser.hovered, 0);
  pointAt(10, 32 + 25);
  EXPECT_EQ(chooser.hovered, kChooserNone);
  // Each row: the arrow clicked and the page shown; both wrap.
  const struct { int x, page; } turns[] = {{250, 0}, {210, 1}, {210, 0}};
  for (const auto& turn : turns) {
    click(turn.x, 10);
    EXPECT_EQ(chooser.page, turn.page);
  }
  click(410, 32 + 20 * 3 + 5);  // entry 35
  EXPECT_EQ(chooser.selected, 35);
  click(10, 10);  // bold
  click(90, 10);  // larger
  EXPECT_EQ(game.G(52), 1);
  EXPECT_EQ(game.G(53), 1);
  ClickSettingsScreen(game.engine, kMouseRight);  // the chooser closes, the font as it was
  EXPECT_FALSE(chooser.open);
  EXPECT_TRUE(game.screen().open);
  EXPECT_EQ(game.G(52), 0);
  EXPECT_EQ(game.G(53), 0);
  EXPECT_EQ(font.faceName, "FONT148");
}

TEST(SettingsScreen, FontChooserRebuildsTheMessageFontWithAProgressBar) {
  const std::vector<std::string> installed = ListJapaneseFontNames();
  if (installed.size() < 2) GTEST_SKIP() << "needs two installed Japanese faces";
  SettingsGame game;
  game.engine.state.config.entries[16] = kMinFontStep;  // the smallest cells render quickly
  FontSet& font = MessageFont(game.engine);
  font.installedFonts = installed;
  font.defaultFaceName = installed[0];
  ConfigureFontSet(font, installed[0], kMinFontStep, 0, false);
  // Each drawing of the screen during the build must show the bar.
  int barFrames = 0;
  auto draw = game.engine.state.graphics.hooks.drawSettingsScreen;
  game.engine.state.graphics.hooks.drawSettingsScreen = [&](Engine& e) {
    if (e.state.settingsScreen.buildTotal > 0) ++barFrames;
    draw(e);
  };
  OpenSettingsScreen(game.engine);
  game.Press(30);
  const FontChooserState& chooser = game.screen().chooser;
  game.Point(chooser.x + 10, chooser.y + 32 + 20 + 5);  // the second face
  ClickSettingsScreen(game.engine, kMouseLeft);
  game.Point(chooser.x + 10, chooser.y + 10);  // bold
  ClickSettingsScreen(game.engine, kMouseLeft);
  game.Point(chooser.x + 160, chooser.y + 10);  // apply
  ClickSettingsScreen(game.engine, kMouseLeft);
  EXPECT_FALSE(chooser.open);
  EXPECT_EQ(font.faceName, installed[1]);
  EXPECT_TRUE(font.bold);
  EXPECT_EQ(font.glyphs.size(), font.RecordSize() * kGlyphCount);
  EXPECT_GT(barFrames, 10);
  EXPECT_EQ(game.screen().buildTotal, 0);

  // Restoring the defaults goes back to the default face, not bold.
  game.Press(66);
  EXPECT_EQ(font.faceName, installed[0]);
  EXPECT_FALSE(font.bold);
  EXPECT_EQ(game.G(52), 0);
}

}  // namespace
}  // namespace koru
