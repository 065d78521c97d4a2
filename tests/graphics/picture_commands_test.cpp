// The picture commands as a script runs them: each test compiles command lines with the real
// compiler, installs them in slot 0 of a small headless engine and steps the interpreter record
// by record. Also the set composition and the two set exports.
#include "graphics/picture_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../script/script_builder.h"
#include "archive/archives.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "graphics/set_export.h"
#include "platform/files.h"
#include "scene_fixture.h"
#include "script/compiler.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;

const std::string kGaNai = " \x82\xaa\x82\xc8\x82\xa2";

std::vector<testing::TestPicture> Pictures() {
  return {Solid("A", 64, 48, 0xFFFF0000u), Solid("B", 20, 30, 0xFF0000FFu),
          Solid("C", 10, 20, 0xFF00FF00u), Solid("R", 64, 48, 0xFF808080u)};
}

// A scene whose interpreter never waits for busyState (S12 2), so that every record of a test
// runs when stepped.
struct CommandScene : Scene {
  CommandScene() : Scene(64, 48, Pictures()) { engine.state.vars.s[12] = 2; }

  void Load(const std::vector<std::string>& lines) {
    CompileResult compiled = ScriptCompiler().CompileLines(lines, {});
    ASSERT_TRUE(compiled.ok);
    ASSERT_TRUE(compiled.errors.empty()) << compiled.errors[0].message;
    InstallEntry(compiled.entry);
  }
  void InstallEntry(const std::vector<uint8_t>& entry) {
    std::string error;
    ASSERT_TRUE(InstallScriptEntry(entry.data(), entry.size(), &engine.state.slots[0], &error))
        << error;
    engine.state.script.position[0] = 0;
  }
  // Runs one record; true when it ended the frame.
  bool Step() { return RunInterpreter(engine, 0); }
  int Position() const { return engine.state.script.position[0]; }
  int32_t& S(int n) { return engine.state.vars.s[size_t(n)]; }
};

TEST(PictureCommandsTest, BackgroundCommandsClearTheSceneAroundThem) {
  struct Case {
    const char* line;
    int g62 = 0;
    int gameMode = kModeScript;
    bool endsFrame = true;
    int layoutAfter = 0;  // the arranged sprite count afterwards
    int s14After = 1;
    int transition = 0;
    bool shown = true;  // the background took the new name
  } cases[] = {
      {"@BG A,5", 0, kModeScript, true, 0, 0, 5},
      {"@GRA A,1", 0, kModeScript, true, 0, 1, 1},  // a fade of type 1 keeps the window
      {"@BG A,0", 0, kModeScript, false, 0, 1, 0},  // captured, the script runs on
      {"@BGKEEP A,5", 0, kModeScript, true, 1, 1, 5},
      {"@BG A,5", 1, kModeScript, true, 0, 0, 0},  // the player's "no effects": code 4
      {"@BG A,5", 0, kModeStaffRoll, true, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandScene scene;
    Engine& engine = scene.engine;
    StageSprites(engine, {"B"});
    ShowSprites(engine, -1);
    scene.S(14) = 1;
    engine.state.vars.g[62] = c.g62;
    engine.state.modes.gameMode = c.gameMode;
    engine.state.graphics.window.nameState = 1;
    engine.state.message.nameString = "N";
    scene.Load({c.line});
    EXPECT_EQ(scene.Step(), c.endsFrame);
    EXPECT_EQ(scene.Position(), 7);  // after the code, the transition and the text index
    const GraphicsState& graphics = engine.state.graphics;
    EXPECT_EQ(graphics.spriteLayoutCount, c.layoutAfter);
    EXPECT_EQ(scene.S(14), c.s14After);
    EXPECT_EQ(graphics.transition.transitionType, c.transition);
    EXPECT_EQ(graphics.background.name, c.shown ? "A" : "");
    EXPECT_EQ(graphics.window.nameState, c.shown ? 0 : 1);
    EXPECT_EQ(engine.state.message.nameString, c.shown ? "" : "N");
    EXPECT_TRUE(scene.Reports().empty());
    // During the staff roll the picture becomes the roll's background instead.
    EXPECT_EQ(engine.state.roll.backgrounds[1].name, c.shown ? "" : "A");
  }
}

TEST(PictureCommandsTest, SpriteCommandsArrangeThenPlaceOneByOne) {
  CommandScene scene;
  Engine& engine = scene.engine;
  const GraphicsState& graphics = engine.state.graphics;
  const Modes& modes = engine.state.modes;
  scene.Load({"@SPR B,30,C", "@SPR -,,B", "@CHAR 3,C,40,-4", "@POS_SPR 3,20,6,0",
              "@TRANS_SPR 3,128", "@ZOOM_SPR 3,150,0", "@DEL_CHAR 3", "@DEL_CHAR -1"});

  // Two entries and code 30, which names no effect: nothing runs and the frame goes on.
  EXPECT_FALSE(scene.Step());
  EXPECT_EQ(graphics.spriteLayoutCount, 2);
  EXPECT_EQ(graphics.sprites[0].stagedName, "B");
  EXPECT_EQ(graphics.sprites[1].stagedName, "C");
  EXPECT_EQ(graphics.transition.transitionType, 0);
  // "-" keeps a name, an empty entry hides its sprite.
  EXPECT_FALSE(scene.Step());
  EXPECT_EQ(graphics.spriteLayoutCount, 3);
  EXPECT_EQ(graphics.sprites[0].stagedName, "B");
  EXPECT_EQ(graphics.sprites[1].visibleKind, 0);
  EXPECT_EQ(graphics.sprites[2].stagedName, "B");

  // The free layout: every command asks for one more step in the same frame.
  scene.Step();
  EXPECT_EQ(modes.rerunInterpreter, 1);
  EXPECT_EQ(graphics.spriteLayoutCount, kFreeLayout);
  const SpriteSlot& sprite = graphics.sprites[3];
  EXPECT_EQ(sprite.left, 35);
  EXPECT_EQ(sprite.top, 48 - 20 - 4);
  scene.Step();
  EXPECT_EQ(sprite.left, 15);
  EXPECT_EQ(sprite.top, 48 - 20 + 6);
  scene.Step();
  EXPECT_EQ(sprite.alpha, 128);
  scene.Step();
  EXPECT_EQ(sprite.zoom, 150);
  scene.Step();
  EXPECT_EQ(sprite.parts[0], -1);
  EXPECT_EQ(graphics.sprites[0].stagedName, "B");
  scene.Step();  // -1 compiles to 255: every sprite
  EXPECT_EQ(graphics.sprites[0].stagedName, "");
  EXPECT_EQ(graphics.spriteLayoutCount, 0);
  EXPECT_EQ(modes.rerunInterpreter, 1);
  EXPECT_TRUE(scene.Reports().empty());
}

TEST(PictureCommandsTest, EachCommandEndsItsRecordAsItsTableSays) {
  struct Case {
    const char* line;
    bool endsFrame;
    int rerun;
    int skipMode = 0;
    int transition = 0;
  } cases[] = {
      {"@OBJ_SET 1,C,5,6,0", false, 1},
      {"@OBJ_DEL -1", false, 1},
      {"@FACE ,0", false, 1},         // rerun by the command itself: no face, no capture
      {"@FACE C,1", false, 0, 0, 1},  // the fade it starts clears rerun
      {"@OVR S0008,1", false, 0, 0, 1},
      {"@CLRS 0", false, 1},  // the capture of code 0
      {"@UPDATE 2", true, 0, 0, 2},
      {"@UPDATE", true, 1},  // code 0 holds a capture for the next start
      {"@MASK R", true, 0},
      {"@MFADE 340,R", true, 0, 0, kTransitionRulePicture},
      {"@MFADE 340,R", false, 0, 1},  // nothing in skip mode
      {"@MAKE_MASK 9", false, 0},
      {"@IN_SPR 0,0,5,0", true, 0},  // no steps: at its end at once, and the frame ends
      {"@OBJ_MOV 0,0,5,5,0", false, 0},
      {"@SHAKE 1,6,20", false, 0},
      {"@BRING FAST,1,2", false, 0},
      {"@SCROLL A,1,1", false, 0},  // no larger than the screen: nothing to travel
      {"@MEMCLR", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandScene scene;
    scene.engine.state.modes.skipMode = c.skipMode;
    scene.Load({c.line, "@GAME"});
    EXPECT_EQ(scene.Step(), c.endsFrame);
    EXPECT_EQ(scene.engine.state.modes.rerunInterpreter, c.rerun);
    EXPECT_EQ(scene.engine.state.graphics.transition.transitionType, c.transition);
    // The next record is GAME: the slot moved past every operand.
    scene.engine.state.modes.rerunInterpreter = 0;
    scene.engine.state.modes.busyState = 0;
    scene.engine.state.graphics.shake = Shake{};
    EXPECT_TRUE(scene.Step());
    EXPECT_EQ(scene.engine.state.modes.gameMode, kModeScript);
    EXPECT_TRUE(scene.Reports().empty()) << scene.Reports()[0];
  }
}

TEST(PictureCommandsTest, CommandsHandTheirOperandsOn) {
  CommandScene scene;
  Engine& engine = scene.engine;
  const GraphicsState& graphics = engine.state.graphics;
  engine.state.spriteSetList = {"#FACE", "C,2,3"};
  scene.Load({"@OBJ_SET 2,C,5,6,7", "@OBJ_OUT 2,48,20,-4,0", "@SHAKE 2,0,0", "@BRING FAST,1,2",
              "@FACE #FACE,1", "@OVR S0008,0", "@MFADE 340,R", "@SCROLL A,4,1"});
  scene.Step();
  EXPECT_EQ(graphics.objects[2].name, "C");
  EXPECT_EQ(scene.S(216), 2);  // depth 2, at (5, 6), opaque
  EXPECT_EQ(scene.S(217), 5);
  EXPECT_EQ(scene.S(218), 6);
  EXPECT_EQ(scene.S(219), 255);
  scene.Step();  // three steps of 16 ms out to (20, -4), fading
  EXPECT_EQ(scene.Backend().FramesPresented(), 3);
  EXPECT_EQ(scene.S(217), 20);
  EXPECT_EQ(scene.S(218), -4);
  EXPECT_EQ(scene.S(219), 0);
  scene.Step();  // both ways at random, amplitude 10 and count 80 / 10 when given as 0
  EXPECT_EQ(graphics.shake.shakeType, 3);
  EXPECT_EQ(graphics.shake.shakeAmplitude, 10);
  EXPECT_EQ(graphics.shake.shakeCount, 8);
  EXPECT_EQ(engine.state.modes.busyState, 1);
  scene.Step();
  EXPECT_EQ(scene.S(52), 2);
  EXPECT_EQ(graphics.sprites[0].zoom, 320);
  EXPECT_EQ(graphics.sprites[1].zoom, 384);
  scene.Step();
  EXPECT_EQ(graphics.face.shown, 1);
  EXPECT_EQ(graphics.face.name, "#FACE");
  scene.Step();
  EXPECT_TRUE(graphics.overlay.isColour);
  EXPECT_EQ(graphics.overlay.colour, 0x80000000u);
  scene.Step();  // 340 ms through the rule picture
  EXPECT_EQ(graphics.transition.transitionTotal, 340);
  EXPECT_EQ(graphics.transition.rulePictureName, "R");
  scene.Step();  // direction 4 is refused
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("SCROLL"), std::string::npos);
}

TEST(PictureCommandsTest, ObjectVariablesAndTheOperationsWithoutSourceForm) {
  CommandScene scene;
  Engine& engine = scene.engine;
  // Each value is read after the one before it was stored: y takes the x just written.
  scene.Load({"@OBJ 0,5,S201,200", "@OBJ 31,1,2,3,4,5", "@OBJ 100,1,2"});
  scene.Step();
  EXPECT_EQ(scene.S(201), 5);
  EXPECT_EQ(scene.S(202), 5);
  EXPECT_EQ(scene.S(203), 200);
  scene.Step();
  EXPECT_EQ(scene.S(449), 1);
  EXPECT_EQ(scene.S(453), 5);
  scene.Step();  // S1001 is past the S bank: refused
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("OBJ: object 100"), std::string::npos);

  using script_test::Cat;
  using script_test::ScriptBuilder;
  using script_test::U16;
  ScriptBuilder builder;
  builder.Add(kOp58, {0});
  builder.Add(kOp58, {2});
  builder.Add(kOp58, {4});
  builder.Add(kOp64, Cat(2, U16(55100 + 7), U16(53000 + 203)));
  builder.Add(kOp64, Cat(2, U16(55100 + 8), U16(0xFFFF)));
  builder.Add(kOp64, Cat(30, U16(55100), U16(55100)));
  builder.Add(kOpObjSet, {1, 0});  // shorter than its operands
  scene.InstallEntry(builder.Entry());
  SetObject(engine, 4, "C", 1, 2);
  Modes& modes = engine.state.modes;

  scene.Step();
  EXPECT_EQ(scene.S(199), 0);
  EXPECT_EQ(modes.rerunInterpreter, 1);
  modes.rerunInterpreter = 0;
  scene.Step();
  EXPECT_EQ(scene.S(199), 2);
  EXPECT_EQ(modes.rerunInterpreter, 0);
  scene.Step();  // every object emptied
  EXPECT_EQ(scene.S(199), 0);
  EXPECT_EQ(scene.S(232), 0);
  EXPECT_EQ(scene.S(203), 0);
  EXPECT_TRUE(engine.state.graphics.objects[4].name.empty());
  EXPECT_EQ(engine.state.graphics.objects[4].image, -1);

  scene.S(203) = 9;
  scene.Step();  // row 2: S440 marked, S441 and S442 from the references
  EXPECT_EQ(scene.S(440), 1);
  EXPECT_EQ(scene.S(441), 7);
  EXPECT_EQ(scene.S(442), 9);
  scene.S(440) = 5;
  scene.Step();  // a row already marked keeps its mark; "none" reads as 0 with a report
  EXPECT_EQ(scene.S(440), 5);
  EXPECT_EQ(scene.S(441), 8);
  EXPECT_EQ(scene.S(442), 0);
  size_t before = scene.Reports().size();
  scene.Step();  // row 30 starts at S1000
  EXPECT_EQ(scene.Reports().size(), before + 1);
  EXPECT_NE(scene.Reports().back().find("OP64: row 30"), std::string::npos);
  EXPECT_TRUE(scene.Step());  // the short record stops the script
  EXPECT_EQ(modes.gameMode, kModeIdle);
}

// ---- Set composition and exports ----

// The pixel (x, y) of a 32-bit bitmap file as bytes blue, green, red, alpha in a uint32_t.
uint32_t BitmapPixel(const std::string& path, int x, int y) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, nullptr)) return 0xDEADBEEF;
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  uint32_t offset = u32(10);
  int32_t width = int32_t(u32(18));
  int32_t height = int32_t(u32(22));
  size_t at = offset + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
  return at + 4 <= bytes.size() ? u32(at) : 0xDEADBEEF;
}

struct ExportScene : Scene {
  ExportScene()
      : Scene(80, 60,
              {Solid("BASE", 80, 60, 0xFFFF0000u), Solid("PART", 10, 10, 0xFF00FF00u),
               Solid("FIG", 20, 30, 0xFF0000FFu)}),
        out(engine.options.gameDirectory + "/exports") {
    engine.state.paths.gameDirectory = engine.options.gameDirectory;
    engine.state.backgroundSetList = {"#SET",      "BASE",       "PART,5,6", "",    "PART,X,1",
                                      "PART,70,0", "PART,70,50", "#SET2",    "NOPE"};
    engine.state.spriteSetList = {"#FIG", "FIG", "PART,2,3", "#BAD/NAME", "FIG"};
  }
  std::string out;
};

TEST(SetExportTest, ComposeBackgroundSetLaysThePartsOverTheBase) {
  ExportScene scene;
  Engine& engine = scene.engine;
  int image = ComposeBackgroundSet(engine, "#set");
  ASSERT_NE(image, -1);
  Platform& platform = engine.platform;
  // Red over transparent black: the blend leaves the alpha at 0 and turns 255 into 254.
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 40, 40), 0x00FE0000u);
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 5, 6), 0x0000FE00u);
  // A part line without a number for x counts it as 0 and is reported. The empty line counts
  // as one of the five: the part at (70, 0) is the last one drawn, (70, 50) is not.
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 0, 1), 0x0000FE00u);
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 75, 5), 0x0000FE00u);
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 75, 55), 0x00FE0000u);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("PART,X,1"), std::string::npos);
  platform.DeleteMemoryImage(image);

  image = ComposeBackgroundSet(engine, "FIG");  // a plain picture at (0, 0)
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 19, 29), 0x000000FEu);
  EXPECT_EQ(GetMemoryImagePixel(platform, image, 20, 30), 0u);
  platform.DeleteMemoryImage(image);

  EXPECT_EQ(ComposeBackgroundSet(engine, "#NONE"), -1);
  EXPECT_NE(scene.Reports().back().find("GRA:#NONE" + kGaNai), std::string::npos);
}

TEST(SetExportTest, ExportsWriteOneBitmapPerSet) {
  ExportScene scene;
  Engine& engine = scene.engine;
  SetExportResult backgrounds = ExportBackgroundSets(engine, scene.out);
  EXPECT_EQ(backgrounds.written, 2);
  EXPECT_EQ(backgrounds.failed, 0);
  EXPECT_EQ(BitmapPixel(scene.out + "/#SET.BMP", 5, 6), 0x0000FE00u);
  EXPECT_EQ(BitmapPixel(scene.out + "/#SET2.BMP", 5, 6), 0u);  // its picture is missing
  EXPECT_NE(scene.Reports().back().find("GRA:NOPE" + kGaNai), std::string::npos);

  // The set stands centred on the bottom edge: FIG (20 x 30) at (30, 30) on white, its part 2
  // and 3 pixels further. A set name that is no plain file name is refused.
  SetExportResult sprites = ExportSpriteSets(engine, scene.out);
  EXPECT_EQ(sprites.written, 1);
  EXPECT_EQ(sprites.failed, 1);
  const std::string fig = scene.out + "/#FIG.BMP";
  EXPECT_EQ(BitmapPixel(fig, 29, 59) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(BitmapPixel(fig, 30, 30) & 0xFFFFFFu, 0x0000FEu);
  EXPECT_EQ(BitmapPixel(fig, 32, 33) & 0xFFFFFFu, 0x00FE00u);
  EXPECT_FALSE(FileExists(scene.out + "/#BAD"));

  // MAINTENANCE in the developer configuration: 1 the sprite sets, others the background sets,
  // into BMP beside the game.
  engine.options.developer = true;
  CompileResult compiled = ScriptCompiler().CompileLines({"@MAINTENANCE 1", "@MAINTENANCE 9"}, {});
  std::string error;
  ASSERT_TRUE(InstallScriptEntry(compiled.entry.data(), compiled.entry.size(),
                                 &engine.state.slots[0], &error));
  const std::string bmp = engine.state.paths.gameDirectory + "/BMP";
  EXPECT_TRUE(RunInterpreter(engine, 0));
  EXPECT_TRUE(FileExists(bmp + "/#FIG.BMP"));
  EXPECT_FALSE(FileExists(bmp + "/#SET.BMP"));
  EXPECT_TRUE(RunInterpreter(engine, 0));
  EXPECT_TRUE(FileExists(bmp + "/#SET.BMP"));
}

}  // namespace
}  // namespace koru
