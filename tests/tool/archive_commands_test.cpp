// End-to-end checks of koru-tool's archive and picture commands, run as the built program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/png_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// Holds the exit code of one tool run, or -1 when the process did not exit normally, together with
// the text it wrote to stdout and stderr.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

class ToolArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = KORU_BINARY_DIR "/koru-tool";
    // Skipping leaves dir_ empty, so TearDown removes nothing.
    if (!FileExists(tool_)) GTEST_SKIP() << "koru-tool is not built";
    char pattern[] = "/tmp/koru-tool-archive-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why pattern is a writable array that is
    // copied into dir_ only after the call succeeds.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileAtomically(P(name), bytes.data(), bytes.size()));
  }

  std::vector<uint8_t> Read(const std::string& name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(P(name), &bytes, nullptr)) << name;
    return bytes;
  }

  // Builds a shell command with the arguments unquoted, so every path must be free of spaces and
  // shell characters. stdout and stderr go to files in the test folder that each call overwrites;
  // they are read back after the process ends.
  ToolRun Tool(const std::string& args) {
    std::string command = tool_ + " " + args + " >" + P("stdout") + " 2>" + P("stderr");
    int status = std::system(command.c_str());
    ToolRun r;
    // A run ended by a signal is reported as -1, a code no case expects.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto text = [&](const char* name) {
      std::vector<uint8_t> b = Read(name);
      return std::string(b.begin(), b.end());
    };
    r.out = text("stdout");
    r.err = text("stderr");
    return r;
  }

  std::string tool_, dir_;
};

// Builds a minimal compiled script: a 16-byte header plus two more bytes, with the line count
// stored little-endian in bytes 12 and 13, so 20 gives 20 then 0.
std::vector<uint8_t> CompiledScript(uint16_t lines) {
  std::vector<uint8_t> b(16 + 2, 0);
  b[0] = 2;  // two bytes behind the header: one code byte and nothing else
  b[4] = 1;
  b[12] = static_cast<uint8_t>(lines);
  b[13] = static_cast<uint8_t>(lines >> 8);
  return b;
}

TEST_F(ToolArchiveTest, PackListExtractRoundTrip) {
  std::vector<uint8_t> movie(300);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>(i);
  Write("op.mpg", movie);
  Write("m07.wady", {1, 2, 3});
  ASSERT_EQ(
      Tool("pack --family plain " + P("a.kru") + " " + P("op.mpg") + " " + P("m07.wady")).code, 0);
  // Plain records: 3 + 1 + 8 = 12 bytes; entries start at 16 + 2 x 12.
  ToolRun list = Tool("list " + P("a.kru"));
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "OP\t300\t40\nM07\t3\t340\n");
  // Asking for op finds OP, so extraction matches names regardless of case.
  ASSERT_EQ(Tool("extract " + P("a.kru") + " op " + P("out.bin")).code, 0);
  EXPECT_EQ(Read("out.bin"), movie);
  ASSERT_EQ(Tool("extract " + P("a.kru") + " M07 " + P("out.bin")).code, 0);
  EXPECT_EQ(Read("out.bin"), (std::vector<uint8_t>{1, 2, 3}));

  Write("main.cmp", CompiledScript(10));
  Write("sub.cmp", CompiledScript(20));
  Write("last.cmp", CompiledScript(1));
  // Offsets step by 18 from 16 + 3 x 17 = 67, giving 67, 85 and 103. The fourth column counts the
  // lines of the scripts before each one: 0, then 10, then 10 + 20 = 30.
  ASSERT_EQ(Tool("pack --family scripts " + P("s.kru") + " " + P("main.cmp") + " " + P("sub.cmp") +
                 " " + P("last.cmp"))
                .code,
            0);
  // Script records: 4 + 1 + 12 = 17 bytes; each entry is 18 bytes.
  EXPECT_EQ(Tool("list " + P("s.kru")).out,
            "MAIN\t18\t67\t0\nSUB\t18\t85\t10\nLAST\t18\t103\t30\n");

  // With no files: an empty archive that lists nothing.
  ASSERT_EQ(Tool("pack --family scripts " + P("empty.kru")).code, 0);
  ToolRun empty = Tool("list " + P("empty.kru"));
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");
  // An archive with no entries is only its 16-byte header.
  EXPECT_EQ(Read("empty.kru").size(), 16u);
}

TEST_F(ToolArchiveTest, PicturesThroughEncodePackAndDecode) {
  const int w = 5, h = 3;
  std::vector<uint32_t> pixels(w * h);
  // The top byte cycles through sixteen values while the lower bytes grow with i, so every pixel
  // differs and any lossy step would show.
  for (int i = 0; i < w * h; ++i) pixels[i] = 0x10000000u * (i % 16) + 0x00010203u * i;
  std::string error;
  ASSERT_TRUE(WritePng(P("bg01.png"), pixels.data(), w, h, true, &error)) << error;
  ASSERT_EQ(Tool("picture encode " + P("bg01.png") + " " + P("bg01.kpic")).code, 0);
  ASSERT_EQ(Tool("pack --family pictures " + P("g.kru") + " " + P("bg01.kpic")).code, 0);
  EXPECT_EQ(Tool("list " + P("g.kru")).out.substr(0, 5), "BG01\t");

  // Decodes twice, once by archive:name and once from the encoded file itself; both must give back
  // the exact pixels.
  for (const std::string& from : {"--from " + P("g.kru") + ":bg01", P("bg01.kpic")}) {
    ToolRun r = Tool("picture decode " + from + " " + P("back.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    int rw = 0, rh = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(ReadPng(P("back.png"), &rw, &rh, &back, &error)) << error;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, pixels) << from;
  }
}

TEST_F(ToolArchiveTest, BadInputAndUsage) {
  Write("a.bin", {1, 2, 3});
  Write("b.bin", {4});
  ASSERT_EQ(Tool("pack --family plain " + P("a.kru") + " " + P("a.bin")).code, 0);
  // Dropping the last two bytes leaves the single 3-byte entry running past the end of the file.
  std::vector<uint8_t> cut = Read("a.kru");
  cut.resize(cut.size() - 2);
  Write("cut.kru", cut);

  struct Case {
    std::string args;
    int code;
    std::string message;  // part of stderr
  } cases[] = {
      {"list " + P("cut.kru"), 1, "end of the file"},
      {"list " + P("nothing.kru"), 1, "nothing.kru"},
      {"extract " + P("a.kru") + " missing " + P("x"), 1, "MISSING"},
      {"extract " + P("cut.kru") + " a " + P("x"), 1, "cut.kru"},
      {"pack --family scripts " + P("s.kru") + " " + P("a.bin"), 1, "not a compiled script"},
      {"pack --family pictures " + P("g.kru") + " " + P("a.bin"), 1, "not a picture"},
      {"pack --family plain " + P("d.kru") + " " + P("a.bin") + " " + P("A.txt"), 1, ""},
      {"picture decode " + P("a.bin") + " " + P("x.png"), 1, "a.bin"},
      {"picture encode " + P("a.bin") + " " + P("x"), 1, "a.bin"},
      {"pack " + P("s.kru"), 2, "--family"},
      {"pack --family songs " + P("s.kru"), 2, "songs"},
      {"list", 2, ""},
      {"extract " + P("a.kru"), 2, ""},
      {"picture decode --from nocolon " + P("x.png"), 2, "ARCHIVE:NAME"},
  };
  // Usage mistakes exit 2 and bad input exits 1. An empty expected message always matches, since
  // finding an empty string returns 0, so those cases check only the exit code.
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    // The first newline must be the last character, so each refusal prints exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // Nothing was written by the refused commands.
  for (const char* name : {"s.kru", "g.kru", "x", "x.png"}) EXPECT_FALSE(FileExists(P(name)));

  // Two files whose names differ only in case would make one entry unreachable.
  Write("A.bin", {5});
  // a.bin and A.bin would both become entry A, so the pack is refused with 1.
  EXPECT_EQ(Tool("pack --family plain " + P("d.kru") + " " + P("a.bin") + " " + P("A.bin")).code,
            1);

  // Each command's --help exits 0 and prints the usage to stdout, not stderr.
  for (const char* command : {"pack", "list", "extract", "picture encode", "picture decode"}) {
    ToolRun r = Tool(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find("usage: koru-tool"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace koru
