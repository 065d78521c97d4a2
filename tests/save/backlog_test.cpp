// The backlog's views: the screen's line list, scrolling by wheel, held buttons and the thumb,
// the voice icons, and the page replay over each page's own scene.
#include "present/backlog.h"

#include <gtest/gtest.h>

#include "../present/choice_fixture.h"
#include "graphics/layers.h"
#include "present/message_text.h"
#include "present/message_window.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Solid;

TEST(BacklogLines, HeadersCutsAndLineFeeds) {
  const std::string wide = "\x82\xa0";  // one double-byte character
  BacklogLists lists;
  lists.texts = {"short", std::string(30, 'a'), std::string(7, 'b') + wide + "cc", "one\ntwo", ""};
  lists.voices = {"Aki,V1,V2", ",", "", "", "Ren,"};
  lists.scenes.assign(5, "BG");
  // b = 5 characters per line: lines of 2b - 2 = 8 bytes.
  EXPECT_EQ(BacklogLines(lists, 5),
            (std::vector<std::string>{">Aki,V1,V2", "short",
                                      // 30 bytes in lines of 8
                                      std::string(8, 'a'), std::string(8, 'a'), std::string(8, 'a'),
                                      std::string(6, 'a'),
                                      // byte 8 would start a double-byte character: 7 bytes
                                      std::string(7, 'b'), wide + "cc", "one", "two", ">Ren,"}));
  // A 600-pixel layer at a pitch of 24: 25 characters, 48 bytes a line (24 full-width ones).
  std::string fullWidth;
  for (int i = 0; i < 30; ++i) fullWidth += wide;
  BacklogLists one;
  one.texts = {fullWidth};
  one.voices = {""};
  const std::vector<std::string> lines = BacklogLines(one, 600 / 24);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 48u);
  EXPECT_EQ(lines[1].size(), 12u);
}

// A game with the backlog configured: bar at (600, 40), track 20..220, buttons at y 0 and 230,
// text layer 400 x 120 at (40, 40) with a line pitch of 20 (5 visible lines), icons at x 10.
class BacklogGame : public ChoiceGame {
 public:
  BacklogGame()
      : ChoiceGame(
            {Solid("sys_bl_bar", 20, 250, 0xFF404040u), Solid("sys_bl_cur", 20, 10, 0xFFFFFFFFu),
             Solid("sys_bl_up1", 20, 16, 0xFF0000FFu), Solid("sys_bl_up2", 20, 16, 0xFF00FFFFu),
             Solid("sys_bl_down1", 20, 16, 0xFF0000FFu), Solid("sys_bl_down2", 20, 16, 0xFF00FFFFu),
             Solid("sys_bl_vr1", 16, 16, 0xFFFF0000u), Solid("sys_bl_vr2", 16, 16, 0xFFFF8080u),
             Solid("sys_bl_base", 640, 480, 0xFF101010u), Solid("BG_A", 640, 480, 0xFF00AA00u),
             Solid("BG_B", 640, 480, 0xFF0000AAu), Solid("BG_NOW", 640, 480, 0xFFAAAAAAu),
             Solid("sys_sel", 500, 40, 0xFF808080u)},
            {{"MAIN", Holding()}}) {
    GameState& s = engine.state;
    const int entries[][2] = {{92, 600}, {93, 40},  {94, 20},  {95, 220},  {96, 0},
                              {97, 0},   {98, 230}, {99, 0},   {100, 400}, {101, 120},
                              {102, 40}, {103, 40}, {104, 20}, {105, 10},  {17, 16}};
    for (const auto& [n, v] : entries) s.config.entries[n] = v;
    InitWindowParts(engine);
    InstallBacklogRoutes(engine);
    engine.state.routes.playVoice = [this](Engine&, const std::string& name) {
      played.push_back(name);
    };
    Start();
    Frame();
  }
  static script_test::ScriptBuilder Holding() {
    script_test::ScriptBuilder b;
    b.Add(kOpWhipper);
    return b;
  }
  // The pointer where the screen's handlers read it (and where the next frame's input puts it).
  void Point(int x, int y) {
    MoveMouse(x, y);
    engine.state.input.mouseX = x;
    engine.state.input.mouseY = y;
  }
  void Page(const std::string& text, const std::string& scene, const std::string& voices) {
    RecordPage(engine, text, scene, voices);
  }
  std::vector<std::string> played;
};

TEST(BacklogScreen, ScrollsByWheelHeldButtonAndThumb) {
  BacklogGame game;
  GameState& state = game.engine.state;
  for (int i = 0; i < 12; ++i) game.Page("page " + std::to_string(i), "BG_A", "");
  OpenBacklog(game.engine);
  ASSERT_EQ(state.modes.screenOverlay, kOverlayBacklog);
  BacklogScreen& screen = state.backlogScreen;
  EXPECT_EQ(screen.visibleLines, 5);
  ASSERT_EQ(screen.lines.size(), 12u);
  EXPECT_EQ(screen.backlogPos, 1);
  EXPECT_EQ(screen.thumbOffset, 200);  // the newest lines: the thumb at the track's end

  BacklogWheel(game.engine, 1);
  EXPECT_EQ(screen.backlogPos, 2);
  BacklogWheel(game.engine, -1);
  BacklogWheel(game.engine, -1);
  EXPECT_EQ(screen.backlogPos, 1);

  // Holding the up button scrolls a line a frame until the oldest line is at the top.
  game.Point(605, 45);
  BacklogMouseMove(game.engine);
  ASSERT_EQ(screen.hovered, 1);
  state.input.mouseButtons = kMouseLeft;
  for (int frame = 0; frame < 30; ++frame) BacklogHeldStep(game.engine);
  state.input.mouseButtons = 0;
  EXPECT_EQ(screen.backlogPos, 13);
  EXPECT_EQ(screen.thumbOffset, 0);

  // A click on the track's middle jumps there; dragging to the bottom returns to the newest.
  game.Point(605, 40 + 20 + 100);
  BacklogClick(game.engine, kMouseLeft);
  EXPECT_TRUE(screen.dragging);
  EXPECT_EQ(screen.backlogPos, (200 - 100) * 8 / 200 + 1);
  game.Point(605, 400);
  BacklogMouseMove(game.engine);
  EXPECT_EQ(screen.backlogPos, 1);
  BacklogButtonUp(game.engine);
  EXPECT_FALSE(screen.dragging);

  // The right button closes the screen and releases its images.
  const int images = game.platform.ImageCount();
  BacklogClick(game.engine, kMouseRight);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayNone);
  EXPECT_LT(game.platform.ImageCount(), images);
  EXPECT_TRUE(screen.lines.empty());
}

TEST(BacklogScreen, VoiceIconsPlayTheirRowsVoice) {
  BacklogGame game;
  GameState& state = game.engine.state;
  game.Page("hello", "BG_A", "Aki,V01,V02");
  OpenBacklog(game.engine);
  BacklogScreen& screen = state.backlogScreen;
  // The header row carries the first voice, the next row the second.
  EXPECT_EQ(screen.rowVoices[0], "V01");
  EXPECT_EQ(screen.rowVoices[1], "V02");
  EXPECT_EQ(screen.rowVoices[2], "");
  game.Point(20, 40 + 20 + 5);  // row 1's icon
  BacklogClick(game.engine, kMouseLeft);
  EXPECT_EQ(game.played, std::vector<std::string>{"V02"});
  // Drawn: the hovered row's icon in its second picture, the other in its first.
  game.Frame();
  EXPECT_EQ(game.Pixel(12, 42), 0xFF0000u);
  EXPECT_EQ(game.Pixel(12, 62), 0xFF8080u);
  EXPECT_EQ(game.Pixel(300, 300), 0x101010u);  // the base picture
}

TEST(PageReplay, StepsThroughPagesOverTheirScenesAndRestores) {
  BacklogGame game;
  GameState& state = game.engine.state;
  game.Page("first page", "BG_A", "Aki,VA");
  game.Page("second page", "BG_B", "Ren,VB");
  ShowBackground(game.engine, "BG_NOW", -1);
  state.message.pageLines = {"now"};
  StartPageReplay(game.engine);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayPageReplay);
  EXPECT_EQ(state.graphics.background.name, "BG_B");
  EXPECT_EQ(state.message.nameString, "Ren");
  EXPECT_EQ(game.played, std::vector<std::string>{"VB"});
  PageReplayWheel(game.engine, 1);
  EXPECT_EQ(state.graphics.background.name, "BG_A");
  PageReplayWheel(game.engine, 1);  // nothing older
  EXPECT_EQ(state.backlogScreen.replay.position, 2);
  PageReplayClick(game.engine, kMouseLeft);
  EXPECT_EQ(state.graphics.background.name, "BG_B");
  PageReplayWheel(game.engine, -1);  // past the newest: the replay ends
  EXPECT_EQ(state.modes.screenOverlay, kOverlayNone);
  EXPECT_EQ(state.graphics.background.name, "BG_NOW");
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{"now"});
}

}  // namespace
}  // namespace koru
