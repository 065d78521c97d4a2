// The author's messages across the built programs: every tool and the developer's stderr name a
// script line as NAME(LINE) counted from 1 while ERR_LOG.TXT keeps its lines from 0; a script is
// read in the encoding it is written in by compile, build-scripts and build alike.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

class ScriptLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = KORU_BINARY_DIR "/koru-tool";
    koru_ = KORU_BINARY_DIR "/koru";
    if (!FileExists(tool_) || !FileExists(koru_)) GTEST_SKIP() << "the programs are not built";
    char pattern[] = "/tmp/koru-script-lines-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A game whose start script shows, on line 3, a background no archive holds.
    Write("src/config.ini", "title = T\nregistry_key = K\nsize_preset = 0\n");
    Write("src/scripts/_start.S", "@BG BG01\n\n@BG NOPE01\n「はじめまして」\n@END\n");
    const std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
    fs::create_directories(P("src/pictures"));
    ASSERT_TRUE(WritePng(P("src/pictures/BG01.png"), pixels.data(), 16, 8, false, nullptr));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(P(name)).parent_path());
    std::ofstream(P(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(P(name), &bytes, nullptr)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }
  // Runs a program; its stdout and stderr together.
  std::string Run(const std::string& program, const std::string& args, int* code = nullptr) {
    const std::string command = program + " " + args + " >" + P("output") + " 2>&1";
    const int status = std::system(command.c_str());
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return Read("output");
  }

  std::string tool_, koru_, dir_;
};

TEST_F(ScriptLinesTest, EveryToolNamesTheLineFromOne) {
  int code = 0;
  Run(tool_, "build " + P("src") + " " + P("game"), &code);
  ASSERT_EQ(code, 0);

  // A compile error on line 3 of BAD, as each tool that compiles prints it.
  Write("src/scripts/BAD.S", "ok\n\n@NOSUCHCOMMAND\n");
  const std::string bad = "BAD(3): Syntax: NOSUCHCOMMAND";
  // A background missing on line 3 of the start script, as each tool that reads the game does.
  const std::string missing = "_START(3): ";
  const struct {
    const char* name;
    std::string program, args, expected;
  } cases[] = {
      {"compile", tool_, "compile --all " + P("src/scripts/BAD.S"), bad},
      {"build-scripts", tool_, "build-scripts " + P("src/scripts") + " " + P("out.kru"), bad},
      {"build", tool_, "build " + P("src") + " " + P("game2"), bad},
      {"lint --src", tool_, "lint --src " + P("src/scripts") + " " + P("game"), bad},
      {"lint", tool_, "lint " + P("game"),
       missing + "background NOPE01: no picture archive holds it"},
      {"explore", tool_, "explore " + P("game"), missing + "GRA:NOPE01 がない"},
      {"koru", koru_,
       "--headless --developer --frames 20 --config-dir " + P("config") + " --save-dir " +
           P("save") + " " + P("game"),
       "koru: " + missing + "GRA:NOPE01 がない"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Run(c.program, c.args);
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    EXPECT_EQ(output.find(".S("), std::string::npos) << output;
  }
  // The developer's log file keeps the engine's own form, lines from 0.
  EXPECT_NE(Read("save/ERR_LOG.TXT").find(Cp932Text("_START.S(2): GRA:NOPE01 がない")),
            std::string::npos)
      << Cp932ToUtf8(Read("save/ERR_LOG.TXT"));
}

TEST_F(ScriptLinesTest, EveryToolReadsAScriptInItsOwnEncoding) {
  const std::string utf8 = "「はじめまして」";
  const struct {
    const char* name;
    std::string bytes;
    std::string error;      // empty: compiles to the same text
    std::string mark = "";  // what the file starts with
  } cases[] = {
      {"cp932", Cp932Text(utf8), ""},
      {"UTF-8", utf8, ""},
      {"UTF-8 with a byte-order mark", utf8, "", "\xEF\xBB\xBF"},
      {"neither", "ok\n\xFF", "(3): UTF-8でもcp932でもないバイト 0xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("src/scripts/_start.S", c.mark + "@BG BG01\n" + c.bytes + "\n@END\n");
    fs::remove_all(P("game"));
    fs::remove(P("out.kru"));
    int compileCode = 0, packCode = 0, buildCode = 0;
    const std::string compiled =
        Run(tool_, "compile --all " + P("src/scripts/_start.S"), &compileCode);
    const std::string packed =
        Run(tool_, "build-scripts " + P("src/scripts") + " " + P("out.kru"), &packCode);
    const std::string built = Run(tool_, "build " + P("src") + " " + P("game"), &buildCode);
    if (!c.error.empty()) {
      EXPECT_EQ(compileCode, 1);
      EXPECT_NE(compiled.find("_start" + c.error), std::string::npos) << compiled;
      EXPECT_FALSE(FileExists(P("src/scripts/_start.CMP")));
      EXPECT_EQ(packCode, 1);
      EXPECT_NE(packed.find("_start" + c.error), std::string::npos) << packed;
      EXPECT_EQ(buildCode, 1);
      EXPECT_NE(built.find("_start" + c.error), std::string::npos) << built;
      EXPECT_FALSE(FileExists(P("game/kr_scr.kru")));
      continue;
    }
    ASSERT_EQ(compileCode, 0) << compiled;
    ASSERT_EQ(packCode, 0) << packed;
    ASSERT_EQ(buildCode, 0) << built;
    const std::string text = "TEXT \"" + utf8 + "\"";
    for (const std::string& target : {P("src/scripts/_start.CMP"), P("out.kru") + ":_start",
                                      P("game/kr_scr.kru") + ":_start"}) {
      const std::string listing = Run(tool_, "disasm " + target);
      EXPECT_NE(listing.find("    2     "), std::string::npos) << listing;
      EXPECT_NE(listing.find(text), std::string::npos) << target << "\n" << listing;
    }
    fs::remove(P("src/scripts/_start.CMP"));
  }
}

}  // namespace
}  // namespace koru
