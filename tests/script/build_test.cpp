// The script build: the script list, compiling changed or all sources, packing the script
// archive with read-flag bases, the engine's MAINTENANCE entry, and koru-tool's script commands
// run as the built program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "script/build_tool.h"
#include "script/script_slot.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory from mkdtemp, removed again in TearDown; P builds paths inside
// it, so tests never share files.
class ScriptBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/koru-script-build-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomically(P(name), text.data(), text.size()));
  }
  std::string Read(const std::string& name) {
    std::vector<uint8_t> bytes;
    // An unreadable file yields the "<missing>" marker instead of failing, so tests can assert
    // that a file was or was not written.
    if (!ReadWholeFile(P(name), &bytes, nullptr)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }
  // File times are coarse (a few milliseconds): a source written just before its compiled file
  // can carry the same time, which counts as changed. Tests that need "older" say so.
  void MakeOlder(const std::string& name) {
    // Ten seconds back is far beyond the timestamp granularity, so a compiled file written later
    // counts as strictly newer than its source.
    fs::last_write_time(P(name), fs::last_write_time(P(name)) - std::chrono::seconds(10));
  }
  static std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
  }
  // Loads entry `name` of the script archive at `path` the way the engine does.
  static ScriptSlot LoadFrom(const std::string& path, const std::string& name,
                             uint32_t* base = nullptr) {
    // EXPECT rather than ASSERT, so a failed read still returns a slot and the test reports every
    // mismatch; *base is written only when the index holds an entry named `name`.
    ArchiveIndexFile index;
    std::string error;
    EXPECT_EQ(ReadArchiveIndexFile(path, ArchiveFamily::kScripts, &index, &error),
              IndexReadStatus::kRead)
        << error;
    ScriptSlot slot;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadArchiveEntryByName(path, ArchiveFamily::kScripts, name, &bytes, &error))
        << error;
    EXPECT_TRUE(InstallScriptEntry(bytes.data(), bytes.size(), &slot, &error)) << error;
    for (const ArchiveEntry& e : index.entries) {
      if (base && e.name == name) *base = e.baseIndex;
    }
    return slot;
  }

  std::string dir_;
};

TEST_F(ScriptBuildTest, ScriptListPutsStartFirstOrFollowsScriptsLst) {
  Write("b.S", "");
  Write("_START.s", "");
  Write("A.S", "");
  Write("notes.txt", "");
  ScriptList list;
  std::string error;
  ASSERT_TRUE(MakeScriptList(dir_, &list, &error)) << error;
  // Without Scripts.LST only .S files are listed, names lose the extension but keep their case,
  // and "_START" comes first.
  EXPECT_EQ(list.names, (std::vector<std::string>{"_START", "A", "b"}));
  EXPECT_EQ(list.paths[1], P("A.S"));

  // The list file sets the order: lines starting with ';' and blank lines are skipped, spaces are
  // trimmed, and "a.s" still finds A.S while the name keeps the list's spelling.
  Write("Scripts.LST", "b\n; a remark\n\n  a.s  \n");
  ASSERT_TRUE(MakeScriptList(dir_, &list, &error)) << error;
  EXPECT_EQ(list.names, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(list.paths[1], P("A.S"));

  Write("Scripts.LST", "b\nmissing\n");
  EXPECT_FALSE(MakeScriptList(dir_, &list, &error));
  // A listed name with no source fails the whole list and names the file it looked for.
  EXPECT_NE(error.find("missing.S"), std::string::npos) << error;

  fs::remove(P("Scripts.LST"));
  Write("B.s", "");
  // Names are compared regardless of case, so two files that differ only in case are rejected as
  // duplicates.
  EXPECT_FALSE(MakeScriptList(dir_, &list, &error));  // b.S and B.s are the same script
}

TEST_F(ScriptBuildTest, CompileFileHonoursItsModeAndWritesBesideTheSource) {
  Write("X.S", "@BAD\n");
  ScriptCompiler compiler;
  ErrorReporter reporter;
  reporter.developer = true;
  reporter.echo = false;
  std::vector<CompileError> errors;
  std::string error;
  auto compile = [&](int mode) {
    return CompileFile(compiler, "X", P("X.S"), mode, {}, reporter, &errors, &error);
  };
  EXPECT_EQ(CompiledPathOf(P("X.S")), P("X.CMP"));
  // Written even with a compile error, which reaches the developer log.
  EXPECT_EQ(compile(kCompileChanged), CompileFileStatus::kCompiled);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(reporter.ErrorLog(), std::vector<std::string>{"X(0):(COMPILE) Syntax: BAD"});
  EXPECT_NE(Read("X.CMP"), "<missing>");

  // With the source older than X.CMP, kCompileChanged skips it, kCompileAll still compiles, and a
  // source two seconds newer than the output is compiled again.
  MakeOlder("X.S");
  EXPECT_EQ(compile(kCompileChanged), CompileFileStatus::kUpToDate);
  EXPECT_EQ(compile(kCompileAll), CompileFileStatus::kCompiled);
  fs::last_write_time(P("X.S"), fs::last_write_time(P("X.CMP")) + std::chrono::seconds(2));
  EXPECT_EQ(compile(kCompileChanged), CompileFileStatus::kCompiled);

  // Y.S was never written, so even kCompileAll reports kFailed.
  EXPECT_EQ(CompileFile(compiler, "Y", P("Y.S"), kCompileAll, {}, reporter, &errors, &error),
            CompileFileStatus::kFailed);
}

TEST_F(ScriptBuildTest, PackGivesRunningLineCountsAsBases) {
  Write("_start.S", Lines(10));
  Write("second.S", Lines(20));
  Write("third.S", "@END\n");
  ScriptList list;
  std::string error;
  ASSERT_TRUE(MakeScriptList(dir_, &list, &error));
  ScriptCompiler compiler;
  ErrorReporter quiet;
  for (size_t i = 0; i < list.names.size(); ++i) {
    ASSERT_EQ(CompileFile(compiler, list.names[i], list.paths[i], kCompileAll, {}, quiet, nullptr,
                          &error),
              CompileFileStatus::kCompiled);
  }
  ASSERT_TRUE(PackScriptArchive(list, P("kr_scr.kru"), &error)) << error;
  // Starting from 99 shows a stale value if LoadFrom never writes the base.
  uint32_t base = 99;
  // Each base is the running line count of the scripts before it: _start 0; second 10 (after
  // _start's 10 lines, and it holds 20 texts of its own); third 10 + 20 = 30.
  LoadFrom(P("kr_scr.kru"), "_start", &base);
  EXPECT_EQ(base, 0u);
  EXPECT_EQ(LoadFrom(P("kr_scr.kru"), "second", &base).texts.size(), 20u);
  EXPECT_EQ(base, 10u);
  LoadFrom(P("kr_scr.kru"), "third", &base);
  EXPECT_EQ(base, 30u);

  // A missing compiled file refuses the pack and leaves the archive as it was.
  const std::string before = Read("kr_scr.kru");
  fs::remove(P("third.CMP"));
  // The pack fails before replacing anything, so the archive keeps its earlier bytes.
  EXPECT_FALSE(PackScriptArchive(list, P("kr_scr.kru"), &error));
  EXPECT_NE(error.find("third"), std::string::npos) << error;
  EXPECT_EQ(Read("kr_scr.kru"), before);
}

TEST_F(ScriptBuildTest, MaintenanceBuildCompilesWithDefinitionsAndPacks) {
  fs::create_directory(P("src"));
  Write("src/_DEF.S", ";; definitions\n#HERO\tTaro\n");
  Write("src/_start.S", "#HERO wakes.\n@CALL B\n");
  Write("src/B.S", "@OOPS\n@RETURN\n");
  ErrorReporter reporter;
  reporter.echo = false;
  ScriptBuildSettings settings;
  settings.sourceDirectory = P("src");

  // The release configuration builds nothing.
  EXPECT_FALSE(RunScriptBuild(dir_, 3, reporter, settings).ran);
  EXPECT_FALSE(FileExists(P("kr_scr.kru")));

  // The developer flag is what lets mode 3 run.
  reporter.developer = true;
  ScriptBuildReport report = RunScriptBuild(dir_, 3, reporter, settings);
  EXPECT_TRUE(report.ran);
  // All three sources count as compiled, _DEF.S included; B's unknown @OOPS is the single compile
  // error, and the archive is still packed.
  EXPECT_EQ(report.compiled, 3);
  EXPECT_EQ(report.compileErrors, 1);
  EXPECT_TRUE(report.packed);
  EXPECT_EQ(reporter.ErrorLog(), std::vector<std::string>{"B(0):(COMPILE) Syntax: OOPS"});
  ScriptSlot start = LoadFrom(P("kr_scr.kru"), "_start");
  // "#HERO" in _start is replaced with the tab-separated value defined in _DEF.S.
  EXPECT_EQ(start.texts[0], "Taro wakes.");

  // Mode 2 compiles only what changed since.
  for (const char* name : {"src/_DEF.S", "src/_start.S", "src/B.S"}) MakeOlder(name);
  report = RunScriptBuild(dir_, 2, reporter, settings);
  EXPECT_EQ(report.compiled, 0);
  EXPECT_EQ(report.upToDate, 3);
  EXPECT_TRUE(report.packed);
  EXPECT_FALSE(RunScriptBuild(dir_, 1, reporter, settings).ran);
}

// ---- koru-tool, run as the built program ----

struct ToolRun {
  // Stays -1 when the tool did not exit normally, for example when a signal killed it.
  int code = -1;
  std::string out, err;
};

class ScriptToolTest : public ScriptBuildTest {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so a skipped test creates no directory.
    tool_ = KORU_BINARY_DIR "/koru-tool";
    if (!FileExists(tool_)) GTEST_SKIP() << "koru-tool is not built";
    ScriptBuildTest::SetUp();
  }
  ToolRun Tool(const std::string& args) {
    // The shell sends both output streams into files in the test directory, and Read collects them
    // afterwards.
    std::string command = tool_ + " " + args + " >" + P("stdout") + " 2>" + P("stderr");
    int status = std::system(command.c_str());
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Read("stdout");
    r.err = Read("stderr");
    return r;
  }
  std::string tool_;
};

TEST_F(ScriptToolTest, BuildScriptsPacksOrWritesNothingOnErrors) {
  fs::create_directory(P("src"));
  Write("src/_start.S", "こんにちは\n@JMP next\n");
  Write("src/next.S", "!V1=1\n");
  // --utf8 reads the sources as UTF-8, but the archive stores CP932 text, which is why the
  // expected text is converted before comparing.
  ToolRun run = Tool("build-scripts --utf8 " + P("src") + " " + P("out.kru"));
  ASSERT_EQ(run.code, 0) << run.err;
  std::string hello;
  ASSERT_TRUE(Utf8ToCp932("こんにちは", &hello));
  EXPECT_EQ(LoadFrom(P("out.kru"), "_start").texts[0], hello);

  run = Tool("disasm " + P("out.kru") + ":_start");
  ASSERT_EQ(run.code, 0) << run.err;
  // disasm prints the text back as UTF-8.
  EXPECT_NE(run.out.find("    1      0  TEXT \"こんにちは\"\n"), std::string::npos) << run.out;

  Write("src/next.S", "!V1=1\n@IF V1\n{\n");
  // The old archive is removed first, so the FileExists check below can only pass if this failed
  // build writes nothing.
  fs::remove(P("out.kru"));
  run = Tool("build-scripts --utf8 " + P("src") + " " + P("out.kru"));
  // A compile error gives exit code 1 and the message on stderr.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("next(4): ブロック { } がおかしい。@end\n"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(P("out.kru")));
}

TEST_F(ScriptToolTest, CompileWritesCompiledFilesBesideSources) {
  Write("_DEF.S", "first line\n#WHO\tHana\n");
  Write("A.S", "#WHO\n");
  // Compiling one file still picks up the _DEF.S definitions from its directory.
  ToolRun run = Tool("compile " + P("A.S"));
  ASSERT_EQ(run.code, 0) << run.err;
  run = Tool("disasm " + P("A.CMP"));
  EXPECT_NE(run.out.find("TEXT \"Hana\""), std::string::npos) << run.out;

  MakeOlder("A.S");
  // Given a directory, compile checks each source: A.S is older than A.CMP and is skipped, while
  // _DEF.S has no compiled file yet.
  run = Tool("compile " + dir_);  // A is up to date, _DEF is compiled
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("compiled 1, up to date 1"), std::string::npos) << run.out;
  EXPECT_TRUE(FileExists(P("_DEF.CMP")));
  // Without arguments the tool exits with code 2.
  EXPECT_EQ(Tool("compile").code, 2);
}

}  // namespace
}  // namespace koru
