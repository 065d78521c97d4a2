// The gallery viewer: a picture seen through GRA_ENTRY unlocking its cell (and kept in the
// global file) while locked cells stay dark, the picture view's stepping, a partly seen entry
// under "PLATE2" whose view shows only the seen picture; a replayed scene
// ending by END, by JMP and by "回想終了" + Yes, each returning to the page and set it came from;
// the music room's buttons lit from the stream's play state; the character viewer combining
// character, costume and expression; broken "_view" scripts reported without harm.
#include "screens/viewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../present/choice_fixture.h"
#include "save/save_data.h"
#include "screens/system_menu.h"
#include "script/opcodes.h"
#include "sound/sound.h"
#include "sound/wady.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Set;
using choice_test::Solid;
using script_test::ScriptBuilder;
using script_test::U16;

constexpr uint32_t kDark = 0x101010, kLit = 0x808080, kThumb = 0x00FF00, kPlate = 0x0000FF;

// The definition script every test shares: page 1 pictures (two sets), page 2 recollections
// (two sets), page 3 the music room, page 4 the character viewer.
const std::vector<std::string> kView = {
    "#RULE_VIEWER", ":VIEW_0", "{", "M1:600,0,640,20", "}",
    // Pictures: entry 1 has a thumbnail and two pictures, entry 2 one picture.
    ":VIEW_1", "{", "TYPE:0", "GRA:PAGE,PAGE_LIT", "PLATE:PLATE", "THM_SIZE:40,30", "1:100,100",
    "2:200,100", "NEXT:500,400,540,430", "SET:2", "}", "{", "1:TH1,CG1A,CG1B", "2:TH2,CG2", "}",
    "{", "1:TH1,CG3", "}",
    // Recollections: flag E5 unlocks them all.
    ":VIEW_2", "{", "TYPE:1", "GRA:PAGE,PAGE_LIT", "THM_SIZE:40,30", "CAPTION:0,0", "1:100,100",
    "2:200,100", "3:300,100", "NEXT:500,400,540,430", "SET:2", "}", "{", "1:5,SCENE_END,ONE,TH1",
    "}", "{", "1:5,SCENE_END,ONE,TH1", "2:5,SCENE_JUMP,TWO,TH1", "3:5,SCENE_HOLD,THREE,TH1", "}",
    // The music room: two tracks.
    ":VIEW_3", "{", "TYPE:3", "GRA:PAGE,PAGE_LIT", "THM_SIZE:40,30", "1:100,100", "2:200,100",
    "PLAY:100,300,140,330", "PAUSE:200,300,240,330", "NEXT:300,300,340,330", "EXIT:400,300,440,330",
    "SET:1", "}", "{", "}",
    // The character viewer: one character, two costumes, two expressions, two backgrounds.
    ":VIEW_4", "{", "TYPE:4", "GRA:MORNING,BG_A,NIGHT,BG_B", "CHARA:GIRL,#GIRL",
    "SEL_X:10,40,200,30", "SEL_Y:300,30", "HIDE:500,10,540,40", "EXIT:560,10,600,40", "SET:1", "}",
    "{", "BODY:UNIFORM,_UNI,CASUAL,_CASUAL", "FACE:PLAIN,_PLAIN,SMILE,_SMILE", "}",
    // Pictures with a plate for partly seen entries.
    ":VIEW_5", "{", "TYPE:0", "GRA:PAGE,PAGE_LIT", "PLATE:PLATE", "PLATE2:PLATE2", "THM_SIZE:40,30",
    "1:100,100", "SET:1", "}", "{", "1:TH1,CG5A,CG5B,CG5C", "}"};

// A script that opens `page`, then sets V1 := 1 and holds.
ScriptBuilder Opening(int page, const std::string& seen = "") {
  ScriptBuilder b;
  if (!seen.empty()) b.Add(kOpGraEntry, U16(b.Text(seen)));
  b.Add(kOpViewer, {static_cast<uint8_t>(page)});
  b.Assign(Set(1, 1));
  b.Add(kOpWhipper);
  return b;
}

// A replayed scene: V2 := 7, then `last` (END, a JMP, or a hold).
ScriptBuilder Scene(uint8_t last) {
  ScriptBuilder b;
  b.Assign(Set(2, 7));
  if (last == kOpJmp) {
    b.Jump(kOpJmp, "ELSEWHERE");
  } else {
    b.Add(last);
  }
  return b;
}

// "_view" as the compiler stores a rule section: every line its own text, repeats included.
ScriptBuilder ViewScript(const std::vector<std::string>& lines) {
  ScriptBuilder b;
  for (const std::string& line : lines) b.AppendText(line);
  return b;
}

std::vector<uint8_t> MusicEntry() {
  std::vector<int16_t> samples(size_t(22050) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 37) % 4000);
  WadyEncoded encoded;
  EXPECT_TRUE(EncodeWady(samples, 1, 22050, 0, 4, &encoded, nullptr));
  return encoded.bytes;
}

// Blending may round a channel down by one.
bool Near(uint32_t pixel, uint32_t colour) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((pixel >> shift) & 255) - int((colour >> shift) & 255)) > 1) return false;
  }
  return true;
}

class ViewerGame : public ChoiceGame {
 public:
  explicit ViewerGame(ScriptBuilder main, std::vector<std::string> view = kView)
      : ChoiceGame(Pictures(), Scripts(std::move(main), std::move(view))) {
    char pattern[] = "/tmp/koru-viewer-XXXXXX";
    saves = mkdtemp(pattern);
    engine.state.paths.saveDirectory = saves;
    engine.state.vars.s[1] = 0;  // the title screen's state: the right button reaches the viewer
    BuildGalleryList(engine);
    Start();
  }
  ~ViewerGame() { std::filesystem::remove_all(saves); }

  static std::vector<choice_test::Picture> Pictures() {
    std::vector<choice_test::Picture> p = {Solid("PAGE", 640, 480, 0xFF000000u | kDark),
                                           Solid("PAGE_LIT", 640, 480, 0xFF000000u | kLit),
                                           Solid("PLATE", 40, 30, 0xFF000000u | kPlate),
                                           Solid("PLATE2", 40, 30, 0xFFFF00FFu),
                                           Solid("TH1", 40, 30, 0xFF000000u | kThumb),
                                           Solid("TH2", 40, 30, 0xFFFF0000u),
                                           Solid("CG1A", 640, 480, 0xFF884422u),
                                           Solid("CG1B", 640, 480, 0xFF222222u),
                                           Solid("CG2", 640, 480, 0xFF333333u),
                                           Solid("GIRL", 50, 100, 0xFFFFFFFFu),
                                           Solid("GIRL2", 50, 100, 0xFFEEEEEEu),
                                           Solid("BG_A", 640, 480, 0xFF004000u),
                                           Solid("BG_B", 640, 480, 0xFF000040u)};
    for (const char* name :
         {"charview_left", "charview_item", "charview_right", "charview_hide", "charview_back"}) {
      p.push_back(Solid(name, 30, 30, 0xFF404040u));
      p.push_back(Solid(std::string(name) + "_on", 30, 30, 0xFFC0C0C0u));
    }
    return p;
  }
  static std::vector<std::pair<std::string, ScriptBuilder>> Scripts(ScriptBuilder main,
                                                                    std::vector<std::string> view) {
    std::vector<std::pair<std::string, ScriptBuilder>> s = {{"MAIN", std::move(main)},
                                                            {"SCENE_END", Scene(kOpEnd)},
                                                            {"SCENE_JUMP", Scene(kOpJmp)},
                                                            {"SCENE_HOLD", Scene(kOpWhipper)},
                                                            {"ELSEWHERE", Scene(kOpWhipper)}};
    if (!view.empty()) s.emplace_back("_VIEW", ViewScript(view));
    return s;
  }

  ViewerState& viewer() { return engine.state.viewer; }
  int Mode() const { return engine.state.modes.gameMode; }
  // A right click; the viewer takes it as cancel.
  void RightClick() {
    Buttons(kMouseRight);
    Frame();
    Buttons(0);
    Frame();
  }
  // Moves the pointer off every item and lets the highlights fade out.
  void Rest() {
    MoveMouse(630, 470);
    Frames(20);
  }
  bool MenuHas(int id) const {
    for (const MenuItem& item : platform.Menu().items) {
      if (item.id == id) return true;
    }
    return false;
  }

  std::string saves;
};

TEST(ViewerTest, SeenPictureUnlocksItsCellAndTheGlobalFileKeepsIt) {
  ViewerGame game(Opening(1, "cg1b"));
  game.Frames(40);
  ASSERT_EQ(game.Mode(), kModeGallery);
  EXPECT_EQ(game.V(1), 0);  // the script waits behind its VIEWER record
  // Seeing one of entry 1's pictures unlocks the whole entry: its other picture counts as seen.
  EXPECT_TRUE(PictureSeen(game.engine, "CG1A"));
  EXPECT_TRUE(PictureSeen(game.engine, "CG1B"));
  EXPECT_FALSE(PictureSeen(game.engine, "CG2"));
  EXPECT_EQ(game.viewer().page.seen, 2);  // of four pictures over both sets
  EXPECT_EQ(game.viewer().page.total, 4);
  EXPECT_TRUE(Near(game.Pixel(110, 110), kThumb));  // the unlocked entry shows its thumbnail
  EXPECT_TRUE(Near(game.Pixel(210, 110), kPlate));  // the locked one its plate
  EXPECT_EQ(game.Pixel(300, 300), kDark);
  game.MoveMouse(210, 110);
  game.Frame();
  EXPECT_EQ(game.viewer().hovered, 0);  // a locked cell does not react
  game.MoveMouse(110, 110);
  game.Frame();
  EXPECT_EQ(game.viewer().hovered, 1);

  // The seen flags go through the global file.
  ASSERT_TRUE(WriteSaveFile(game.engine, 0));
  game.engine.state.vars.galleryFlags.fill(0);
  ASSERT_TRUE(ReadSaveFile(game.engine, 0));
  EXPECT_TRUE(PictureSeen(game.engine, "CG1B"));

  // The picture view steps through the entry's pictures and wraps.
  const int fields[] = {1, 2, 1};
  for (int field : fields) {
    game.Click(110, 110);
    ASSERT_TRUE(game.viewer().view.open);
    EXPECT_EQ(game.viewer().view.field, field);
  }
  game.Frames(20);
  EXPECT_TRUE(Near(game.Pixel(320, 240), 0x884422u));  // CG1A fills the screen
  game.RightClick();
  EXPECT_FALSE(game.viewer().view.open);

  // The second set: entry 1 is locked there.
  game.Click(501, 401);
  game.Rest();
  EXPECT_EQ(game.viewer().currentSet, 1);
  EXPECT_TRUE(Near(game.Pixel(110, 110), kPlate));

  // Closing: the script goes on, and saving and loading stay barred.
  game.RightClick();
  EXPECT_EQ(game.Mode(), kModeScript);
  EXPECT_EQ(game.engine.state.vars.s[0], 2);
  game.Frames(40);
  EXPECT_EQ(game.V(1), 1);
}

TEST(ViewerTest, WithPlate2AnEntryIsPartlySeenAndTheViewShowsOnlySeenPictures) {
  ViewerGame game(Opening(5, "CG5B"));
  game.Frames(40);
  ASSERT_EQ(game.Mode(), kModeGallery);
  EXPECT_EQ(game.viewer().page.sets[0].entries[1].state, kEntryPartlySeen);
  EXPECT_FALSE(PictureSeen(game.engine, "CG5A"));
  EXPECT_FALSE(PictureSeen(game.engine, "CG5C"));
  EXPECT_TRUE(Near(game.Pixel(110, 110), 0xFF00FF));  // the partly seen plate
  // The view opens on the one seen picture and stays there: the unseen ones are skipped.
  for (int i = 0; i < 3; ++i) {
    game.Click(110, 110);
    ASSERT_TRUE(game.viewer().view.open);
    EXPECT_EQ(game.viewer().view.field, 2);
  }
}

TEST(ViewerTest, ReplayedSceneReturnsToItsPageAndSet) {
  // Each row: the entry clicked (on set 1) and how its scene ends.
  const struct {
    int entry;
    bool askToEnd;  // "回想終了" + Yes, else the scene's own END or JMP
    const char* scene;
  } cases[] = {{1, false, "SCENE_END"}, {2, false, "SCENE_JUMP"}, {3, true, "SCENE_HOLD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    ViewerGame game(Opening(2));
    Engine& engine = game.engine;
    SetFlagE(engine.state.vars, 5);
    BuildWindowMenu(engine, true);
    game.Frames(40);
    ASSERT_EQ(game.Mode(), kModeGallery);
    game.Click(501, 401);  // set 1
    ASSERT_EQ(game.viewer().currentSet, 1);

    game.MoveMouse(100 * c.entry + 10, 110);
    game.Buttons(kMouseLeft);
    game.Frame();
    game.Buttons(0);
    EXPECT_EQ(engine.state.vars.s[1], 2);
    EXPECT_EQ(engine.state.slots[0].name, c.scene);
    EXPECT_EQ(game.Mode(), kModeScript);
    EXPECT_TRUE(game.MenuHas(kMenuEndRecollection));
    if (c.askToEnd) {
      game.Frames(40);
      EXPECT_EQ(game.V(2), 7);
      AskPanel(engine, PanelText(kPanelEndRecollection), kPanelEndRecollection);
      engine.state.menu.panel.hovered = 1;  // Yes
      ClickPanel(engine, kMouseLeft);
    }
    game.Frames(40);
    EXPECT_EQ(game.V(2), 7);
    EXPECT_EQ(game.Mode(), kModeGallery);
    EXPECT_EQ(game.viewer().page.number, 2);
    EXPECT_EQ(game.viewer().currentSet, 1);
    EXPECT_EQ(engine.state.slots[0].name, "MAIN");
    EXPECT_EQ(engine.state.vars.s[1], 0);
    EXPECT_FALSE(game.MenuHas(kMenuEndRecollection));
    EXPECT_EQ(game.V(1), 0);
    game.RightClick();
    game.Frames(40);
    EXPECT_EQ(game.V(1), 1);  // the script went on after its VIEWER record
  }
}

TEST(ViewerTest, MusicRoomLightsPlayAndPauseFromTheStream) {
  ViewerGame game(Opening(3));
  Engine& engine = game.engine;
  std::vector<uint8_t> bytes;
  std::vector<ArchiveWriteEntry> tracks = {{"M01", MusicEntry(), 0}, {"M02", MusicEntry(), 0}};
  ASSERT_TRUE(BuildArchive(ArchiveFamily::kPlain, tracks, &bytes, nullptr));
  const std::string root = engine.options.gameDirectory;
  ASSERT_TRUE(WriteFileAtomically(root + "/kr_bgm.kru", bytes.data(), bytes.size()));
  engine.state.archives = ArchiveSet{};
  ArchivePaths paths{root, "", root + "/"};
  ASSERT_FALSE(OpenArchives(engine.state.archives, paths, engine.reporter));
  for (int n = 90; n <= 94; ++n) engine.state.vars.g[size_t(n)] = 255;
  InitSound(engine);
  game.Frames(40);
  ASSERT_EQ(game.Mode(), kModeGallery);
  const MusicStream& stream = engine.sound->stream;
  const int32_t& playing = engine.state.vars.s[808];

  // Each row: the button pressed, then the stream's state, the track, and which of PLAY and
  // PAUSE is lit.
  const struct {
    int x, y;
    int state, track;
    bool playLit, pauseLit;
  } steps[] = {
      {101, 301, kMusicPlaying, 1, true, false},   // PLAY with nothing chosen: track 1
      {201, 301, kMusicPaused, 1, false, true},    // PAUSE
      {101, 301, kMusicPlaying, 1, true, false},   // PLAY resumes
      {301, 301, kMusicPlaying, 2, true, false},   // NEXT
      {301, 301, kMusicPlaying, 1, true, false},   // NEXT wraps to the first track
      {101, 301, kMusicStopped, 0, false, false},  // PLAY while playing stops
  };
  for (const auto& step : steps) {
    game.Click(step.x, step.y);
    game.Rest();
    EXPECT_EQ(stream.musicPlayState, step.state);
    EXPECT_EQ(playing, step.track);
    EXPECT_EQ(game.Pixel(120, 320), step.playLit ? kLit : kDark);
    EXPECT_EQ(game.Pixel(220, 320), step.pauseLit ? kLit : kDark);
  }
  game.Click(201, 101);  // track 2's cell
  EXPECT_EQ(playing, 2);
  game.Click(401, 301);  // EXIT stops the music and closes
  EXPECT_EQ(stream.musicPlayState, kMusicStopped);
  EXPECT_EQ(game.Mode(), kModeScript);
}

TEST(ViewerTest, CharacterViewerCombinesCharacterCostumeAndExpression) {
  ViewerGame game(Opening(4));
  Engine& engine = game.engine;
  engine.state.spriteSetList = {"#GIRL_UNI_PLAIN",    "GIRL", "#GIRL_UNI_SMILE", "GIRL",
                                "#GIRL_CASUAL_PLAIN", "GIRL2"};
  game.Frames(40);
  ASSERT_EQ(game.Mode(), kModeGallery);
  const std::string& shown = engine.state.graphics.sprites[0].stagedName;
  EXPECT_EQ(shown, "#GIRL_UNI_PLAIN");
  EXPECT_EQ(engine.state.graphics.background.name, "BG_A");
  // Each row: the right arrow of a row (1 costume, 2 expression, 3 background) and what shows.
  const struct {
    int row;
    const char* sprite;
    const char* background;
  } steps[] = {
      {2, "#GIRL_UNI_SMILE", "BG_A"},
      {1, "#GIRL_UNI_PLAIN", "BG_A"},  // no casual smile: a full turn falls back
      {1, "#GIRL_CASUAL_PLAIN", "BG_A"},
      {2, "#GIRL_UNI_PLAIN", "BG_A"},  // no casual smile again
      {3, "#GIRL_UNI_PLAIN", "BG_B"},
  };
  for (const auto& step : steps) {
    game.Click(215, 305 + 30 * step.row);
    EXPECT_EQ(shown, step.sprite);
    EXPECT_EQ(engine.state.graphics.background.name, step.background);
  }
  EXPECT_EQ(game.Pixel(320, 100), 0x000040u);  // the night background is drawn
  // HIDE hides the controls; any click shows them again.
  game.Click(501, 11);
  EXPECT_TRUE(game.viewer().hidden);
  game.Click(5, 5);
  EXPECT_FALSE(game.viewer().hidden);
  game.Click(561, 11);  // EXIT
  EXPECT_EQ(game.Mode(), kModeScript);
}

TEST(ViewerTest, BrokenDefinitionScriptsAreReportedWithoutHarm) {
  const std::vector<std::string> head = {"#RULE_VIEWER", ":VIEW_0", "{", "}", ":VIEW_1", "{"};
  auto page = [&](std::vector<std::string> rest) {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
  };
  // Each row: the "_view" lines (empty: no "_view" at all), whether the page opens, and what
  // the developer is told.
  const struct {
    std::vector<std::string> view;
    bool opens;
    const char* report;
  } cases[] = {
      {{"#RULE_VIEWER", ":VIEW_0", "{", "}"}, false, "no page line :VIEW_1"},
      {{"#RULE_VIEWER", ":VIEW_1", "{", "TYPE:0", "}"}, false, "no page line :VIEW_0"},
      {page({"TYPE:9", "}"}), false, "unknown TYPE 9"},
      {page({"TYPE:0", "GRA:PAGE", "SET:3", "}", "{", "1:TH1,CG1A", "}"}), true,
       "gives 3 sets but only 1 blocks"},
      {page({"TYPE:0", "GRA:PAGE", "SET:1", "}", "{", "99:TH1,CG1A", "1:TH1", "}"}), true,
       "entry 99 is outside 1..50"},
      {{}, false, "_VIEW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    ViewerGame game(Opening(1), c.view);
    game.Frames(40);
    EXPECT_EQ(game.Mode(), c.opens ? kModeGallery : kModeScript);
    EXPECT_TRUE(game.Reported(c.report));
    if (c.opens) {
      game.Click(110, 110);  // an entry without pictures opens nothing
      EXPECT_FALSE(game.viewer().view.open);
      game.RightClick();
    }
    game.Frames(40);
    EXPECT_EQ(game.V(1), 1);
  }
}

}  // namespace
}  // namespace koru
