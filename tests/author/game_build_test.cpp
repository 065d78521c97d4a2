// The game builder: a small source tree becomes a game folder the engine reads; a second build
// encodes and writes nothing; every input the game could not use is refused, listed, and
// nothing is written; scripts are read in the encoding they are written in.
#include "author/game_build.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"
#include "script/script_slot.h"
#include "sound/ogg_encoder.h"
#include "sound/wav_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh temporary tree with a source folder `src` and an output folder `out`
// under one `mkdtemp` root, and `TearDown` deletes that root.
class GameBuildTest : public ::testing::Test {
 public:  // the table of refusals plants its faults through these
  // Builds a minimal source tree that builds with no error: a config with three keys, a start
  // script that shows BG01, two pictures and one voice. The refusal table relies on this baseline
  // being clean, so that the one error it expects can only come from the fault it plants.
  void SetUp() override {
    char pattern[] = "/tmp/koru-gamebuild-XXXXXX";
    root = mkdtemp(pattern);
    src = root + "/src";
    out = root + "/out";
    fs::create_directories(src + "/scripts");
    fs::create_directories(src + "/pictures");
    fs::create_directories(src + "/voice");
    Write("config.ini", "title = T\nregistry_key = K\nsize_preset = 0\n");
    Write("scripts/_start.S", "@BG BG01\n「はじめまして」\n@END\n");
    // 16 by 8 pixels of one opaque colour; the two pictures differ only in `WritePng`'s boolean
    // argument.
    const std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
    ASSERT_TRUE(WritePng(src + "/pictures/BG01.png", pixels.data(), 16, 8, false, nullptr));
    ASSERT_TRUE(WritePng(src + "/pictures/sys_tw.png", pixels.data(), 16, 8, true, nullptr));
    // 2205 samples at 22050 Hz is a tenth of a second of a constant mono signal, encoded to Ogg
    // Vorbis so that voice/ holds a real sound.
    const std::vector<int16_t> tone(2205, 1000);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(tone, 1, 22050);
    Write("voice/A01.ogg", std::string(ogg.begin(), ogg.end()));
  }
  void TearDown() override { fs::remove_all(root); }

  // Creates the parent folders first, so cases can plant files in folders `SetUp` never made, such
  // as effects/ or movies/. Binary mode keeps bytes such as 0xFF and the UTF-8 mark unchanged.
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(src + "/" + name).parent_path());
    std::ofstream(src + "/" + name, std::ios::binary) << text;
  }
  // 4410 mono frames at 22050 Hz; the "loop start past the end" case expects this count in its
  // message, and its start 5000 lies beyond it.
  void WriteMusic(const std::string& name) {
    const std::vector<int16_t> samples(4410, 500);
    const std::vector<uint8_t> wav = MakeWav(samples.data(), samples.size(), 1, 22050);
    Write(name, std::string(wav.begin(), wav.end()));
  }
  // Builds with default options; the tests judge a build only by the result's errors, encoded
  // count and written list.
  GameBuildResult Build() {
    GameBuildResult result;
    BuildGame(src, out, GameBuildOptions{}, &result);
    return result;
  }
  std::string root, src, out;
};

TEST_F(GameBuildTest, BuildsAGameAndASecondBuildChangesNothing) {
  GameBuildResult first = Build();
  // `errors.front()` is evaluated only when the assertion fails, that is, when the list is not
  // empty.
  ASSERT_TRUE(first.errors.empty()) << first.errors.front();
  EXPECT_EQ(first.encoded, 2);
  for (const char* file : {"_CONFIG.KRU", "kr_scr.kru", "kr_gra.kru", "kr_cv/A01.ogg"}) {
    EXPECT_TRUE(FileExists(out + "/" + file)) << file;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(out + "/kr_gra.kru", &bytes, nullptr));
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(
      ParseArchive(ArchiveFamily::kPictures, bytes.data(), bytes.size(), &entries, nullptr));
  // The picture archive holds one entry per PNG, named by its upper-cased file stem: sys_tw.png
  // becomes SYS_TW.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "BG01");
  EXPECT_EQ(entries[1].name, "SYS_TW");

  // The timestamp shows that the second build leaves the archive file untouched, rather than
  // rewriting it with the same bytes.
  const auto before = fs::last_write_time(out + "/kr_gra.kru");
  GameBuildResult second = Build();
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(second.encoded, 0);
  EXPECT_TRUE(second.written.empty()) << second.written.front();
  EXPECT_EQ(fs::last_write_time(out + "/kr_gra.kru"), before);

  // One picture changed: only it is encoded again; a voice removed leaves the game.
  const std::vector<uint32_t> red(16 * 8, 0xFFFF0000u);
  ASSERT_TRUE(WritePng(src + "/pictures/BG01.png", red.data(), 16, 8, false, nullptr));
  // The removed voice is deleted from kr_cv/, yet `third.written` lists only the picture archive.
  fs::remove(src + "/voice/A01.ogg");
  GameBuildResult third = Build();
  EXPECT_EQ(third.encoded, 1);
  EXPECT_EQ(third.written, std::vector<std::string>{"kr_gra.kru"});
  EXPECT_FALSE(FileExists(out + "/kr_cv/A01.ogg"));
}

// Two faults at once: both are reported, the script's before the picture's, and no output file is
// created, not even the config.
TEST_F(GameBuildTest, EveryFaultIsListedAndNothingIsWritten) {
  Write("pictures/BROKEN.png", "this is no PNG");
  Write("scripts/BAD.S", "@NOSUCHCOMMAND 1\n");
  GameBuildResult result = Build();
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_NE(result.errors[0].find("BAD"), std::string::npos) << result.errors[0];
  EXPECT_NE(result.errors[1].find("pictures/BROKEN.png"), std::string::npos) << result.errors[1];
  EXPECT_TRUE(result.written.empty());
  EXPECT_FALSE(FileExists(out + "/_CONFIG.KRU"));
  EXPECT_FALSE(FileExists(out + "/kr_scr.kru"));
}

// Each case plants one fault in an otherwise clean tree and expects exactly one error that begins
// with the given text. Some expected texts, such as the .mpg one, are only a leading prefix.
TEST_F(GameBuildTest, InputsTheGameCouldNotUseAreRefused) {
  const struct {
    const char* name;
    std::function<void(GameBuildTest&)> plant;
    std::string error;  // the one error expected, in full
  } cases[] = {
      {"a text named .ogg", [](GameBuildTest& t) { t.Write("effects/SE01.ogg", "text"); },
       "effects/SE01.ogg: not a sound the engine plays: "},
      {"a text named .mpg", [](GameBuildTest& t) { t.Write("movies/OP.mpg", "text"); },
       "movies/OP.mpg: "},
      {"a loop start in words",
       [](GameBuildTest& t) {
         t.WriteMusic("music/M01.wav");
         t.Write("music/M01.loop", "\none second\n");
       },
       "music/M01.loop: line 2: the loop start is a whole number of sample frames, not \"one "
       "second\""},
      {"a loop start past the end",
       [](GameBuildTest& t) {
         t.WriteMusic("music/M01.wav");
         t.Write("music/M01.loop", "5000\n");
       },
       "music/M01.wav: the loop start 5000 of M01.loop is not before its last sample frame (4410 "
       "frames)"},
      {"a loop without its music", [](GameBuildTest& t) { t.Write("music/M02.loop", "0"); },
       "music/M02.loop: no M02.wav beside it"},
      {"music the engine never asks for", [](GameBuildTest& t) { t.WriteMusic("music/theme.wav"); },
       "music/theme.wav: never played: music n is named M01.wav, M02.wav, ... (M and two or more "
       "digits)"},
      {"music 1 written M1", [](GameBuildTest& t) { t.WriteMusic("music/M1.wav"); },
       "music/M1.wav: never played: music 1 is M01.wav"},
      {"a sound the folder never plays", [](GameBuildTest& t) { t.WriteMusic("voice/V01.wav"); },
       "voice/V01.wav: never read: the build takes *.ogg from voice/"},
      {"no start script",
       [](GameBuildTest& t) {
         // After the rename, scripts/ still holds a script, but none is named _start.S.
         fs::rename(t.src + "/scripts/_start.S", t.src + "/scripts/SCENE1.S");
       },
       "scripts: no _start.S: the story begins there, and the game would not start"},
      {"a key given twice",
       [](GameBuildTest& t) {
         t.Write("config.ini", "title = T\nregistry_key = K\nsize_preset = 0\ntitle = U\n");
       },
       "config.ini: line 4: 'title' is given a second time (first on line 1)"},
      {"a script neither UTF-8 nor cp932",
       [](GameBuildTest& t) { t.Write("scripts/SUB.S", "ok\n\xFF\n"); },
       "SUB(2): UTF-8でもcp932でもないバイト 0xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calling `TearDown` then `SetUp` gives each case a new `mkdtemp` root, so no file from an
    // earlier case reaches the next build.
    TearDown();
    SetUp();
    c.plant(*this);
    GameBuildResult result = Build();
    std::string all;
    for (const std::string& e : result.errors) all += e + "\n";
    ASSERT_EQ(result.errors.size(), 1u) << all;
    // `rfind` with position 0 can only match at the start, so the result is 0 exactly when the
    // error begins with the expected text.
    EXPECT_EQ(result.errors[0].rfind(c.error, 0), 0u) << result.errors[0];
    EXPECT_TRUE(result.written.empty());
    EXPECT_FALSE(fs::exists(out + "/_CONFIG.KRU"));
  }
}

// The same line is written as cp932, as UTF-8 and as UTF-8 with a byte-order mark. Each time, the
// built script must hold its cp932 bytes, so the stored text does not depend on the source
// encoding.
TEST_F(GameBuildTest, ScriptsAreReadInTheirOwnEncoding) {
  std::string cp932;
  ASSERT_TRUE(Utf8ToCp932("「はじめまして」", &cp932));
  const std::string utf8 = "「はじめまして」";
  const std::string bom = "\xEF\xBB\xBF";
  for (const auto& [mark, text] :
       {std::pair{std::string(), cp932}, {std::string(), utf8}, {bom, utf8}}) {
    Write("scripts/_start.S", mark + "@BG BG01\n" + text + "\n@END\n");
    GameBuildResult result = Build();
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    ArchiveSet archives;
    ArchivePaths paths;
    paths.gameDirectory = out;
    ErrorReporter reporter;
    ASSERT_FALSE(OpenArchives(archives, paths, reporter));  // true is a failure
    ScriptSlot slot;
    // 0 means the _start script entry loaded into the slot.
    ASSERT_EQ(LoadScriptEntry(archives, "_start", slot, reporter), 0);
    // On failure, the first stored text is shown as UTF-8 so it can be read; the empty check keeps
    // `texts[0]` from being read when there is none.
    EXPECT_NE(std::find(slot.texts.begin(), slot.texts.end(), cp932), slot.texts.end())
        << Cp932ToUtf8(slot.texts.empty() ? "" : slot.texts[0]);
  }
}

}  // namespace
}  // namespace koru
