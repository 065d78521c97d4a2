// koru-tool's script commands: compile, build-scripts and disasm.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "commands.h"
#include "core/game_config.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "script/build_tool.h"
#include "script/compiler.h"
#include "script/disasm.h"

namespace koru::tool {
namespace {

namespace fs = std::filesystem;

// Drives the script compiler from the command line. compile turns one source, or every source in a
// directory's list, into compiled files beside them. build-scripts compiles a directory's list in
// memory and packs the results into one archive, but only when every script compiled without
// error. disasm prints a compiled script read from a file or an archive entry. ParseScriptOptions
// fills ScriptOptions from the arguments, and PrepareCompile turns it, with the _DEF definitions
// when the list has them, into the CompileOptions used for every script. CompileOptions keeps only
// a pointer to the loaded ScriptDefinitions, so they must outlive the compiling.
struct ScriptOptions {
  // Compiles every source instead of only those newer than their compiled file; only compile
  // accepts --all.
  bool all = false;
  // Set from configuration entry 91 when --config is given; with several --config options, the
  // last one wins.
  bool noPageWait = false;
  // Arguments that are not options, kept in their original order.
  std::vector<std::string> positional;
};

// Parses the options shared by the script commands. Returns 0 to go on, else the exit code.
int ParseScriptOptions(const Args& args, bool allowAll, ScriptOptions* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // When allowAll is false, "--all" falls through to the "--" branch and is refused as an
    // unknown option; this is how build-scripts rejects it.
    if (a == "--all" && allowAll) {
      out->all = true;
    } else if (a == "--utf8") {
      // Older command lines ask for UTF-8; every source's encoding is found on its own now.
    } else if (a == "--config") {
      if (i + 1 >= args.size()) return UsageError("--config needs a _CONFIG.KRU file");
      std::vector<uint8_t> data;
      std::string error;
      // args[++i] consumes the file name; the configuration may be at most 1 << 20 bytes.
      if (!ReadWholeFile(args[++i], &data, &error, 1u << 20)) return InputError(error);
      GameConfig config;
      if (!ParseGameConfig(data.data(), data.size(), &config, &error)) {
        return InputError(args[i] + ": " + error);
      }
      out->noPageWait = config.Entry(91) != 0;
    } else if (a.starts_with("--")) {
      return UsageError("unknown option " + a);
    } else {
      out->positional.push_back(a);
    }
  }
  return 0;
}

void PrintCompileErrors(const std::string& name, const std::vector<CompileError>& errors) {
  for (const CompileError& e : errors) {
    std::fprintf(stderr, "%s\n", FormatCompileError(name, e).c_str());
  }
}

// The compile options of a run, with the global definitions from the "_DEF" of `definitions`
// when it has one. Returns 0, or the exit code of a "_DEF" that cannot be read.
int PrepareCompile(const ScriptList& definitions, const ScriptOptions& options,
                   ScriptDefinitions* globals, CompileOptions* compileOptions) {
  compileOptions->noPageWait = options.noPageWait;
  std::string error;
  // A true result means the definitions were loaded and are used. False with an empty error means
  // the list has no _DEF, and compiling goes on without globals. False with an error ends the run.
  if (LoadGlobalDefinitions(definitions, globals, &error)) {
    compileOptions->globals = globals;
  } else if (!error.empty()) {
    return InputError(error);
  }
  return 0;
}

}  // namespace

int CompileCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool compile [--all] [--config _CONFIG.KRU] FILE.S|DIR\n"
        "Compiles script sources; each FILE.S becomes FILE.CMP beside it. Without --all only\n"
        "sources newer than their compiled file are compiled. A directory compiles every script\n"
        "of its list (scripts.lst, or every *.S). The definitions of _DEF.S (in the directory,\n"
        "or beside FILE.S) apply to every script. Each source is UTF-8 (with or without a\n"
        "byte-order mark) or cp932, found for each file; one that is neither is not compiled\n"
        "(--utf8 is accepted and changes nothing). --config takes the no-page-wait flag\n"
        "(entry 91) from a configuration file. Compile errors are printed as\n"
        "NAME(LINE): message, the line counted from 1; the compiled file is still written, and\n"
        "the exit code is 1.");
    return 0;
  }
  ScriptOptions options;
  if (int code = ParseScriptOptions(args, true, &options)) return code;
  if (options.positional.size() != 1) return UsageError("compile takes one FILE.S or directory");
  const std::string target = options.positional[0];

  ScriptList list, definitionsList;
  std::string error;
  if (DirectoryExists(target)) {
    if (!MakeScriptList(target, &list, &error)) return InputError(error);
    // In directory mode the definitions are looked up in the same list that is compiled.
    definitionsList = list;
  } else {
    if (!FileExists(target)) return InputError(target + ": no such file or directory");
    fs::path path(target);
    std::string name;
    // The script name is the file stem converted to cp932: "scenes/intro.S" becomes "intro".
    if (!Utf8ToCp932(path.stem().string(), &name)) {
      return InputError(target + ": the script name is not cp932");
    }
    list.names.push_back(name);
    list.paths.push_back(target);
    std::string parent = path.parent_path().string();
    // _DEF.S is sought beside the source, or in "." when the path has no folder part. An empty
    // result means there is none, and compiling goes on without globals.
    std::string definitions = FindFileNoCase(parent.empty() ? "." : parent, "_DEF.S");
    if (!definitions.empty()) {
      // Listing the file under kDefinitionsScriptName lets PrepareCompile treat it like a
      // directory list's _DEF.
      definitionsList.names.push_back(kDefinitionsScriptName);
      definitionsList.paths.push_back(definitions);
    }
  }
  ScriptDefinitions globals;
  CompileOptions compileOptions;
  if (int code = PrepareCompile(definitionsList, options, &globals, &compileOptions)) return code;

  ErrorReporter quiet;  // errors are printed here, not logged
  ScriptCompiler compiler;
  int compiled = 0, upToDate = 0, failed = 0, errorCount = 0;
  for (size_t i = 0; i < list.names.size(); ++i) {
    std::vector<CompileError> errors;
    // kCompileChanged lets CompileFile skip sources that are not newer than their compiled file,
    // which then count as up to date.
    switch (CompileFile(compiler, list.names[i], list.paths[i],
                        options.all ? kCompileAll : kCompileChanged, compileOptions, quiet, &errors,
                        &error)) {
      case CompileFileStatus::kUpToDate:
        ++upToDate;
        break;
      case CompileFileStatus::kCompiled:
        ++compiled;
        break;
      case CompileFileStatus::kFailed:
        ++failed;
        break;
    }
    // Errors are printed whatever the status; error is shared across iterations, so it is cleared
    // after printing to keep one file's message from showing again under the next.
    PrintCompileErrors(list.names[i], errors);
    if (!error.empty()) {
      std::fprintf(stderr, "koru-tool: %s\n", error.c_str());
      error.clear();
    }
    errorCount += static_cast<int>(errors.size());
  }
  std::printf("compiled %d, up to date %d, failed %d, compile errors %d\n", compiled, upToDate,
              failed, errorCount);
  // Exits 1 on any failure or compile error, even though the help says the compiled files are
  // still written.
  return failed > 0 || errorCount > 0 ? 1 : 0;
}

int BuildScriptsCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool build-scripts [--config _CONFIG.KRU] SRC_DIR OUT.kru\n"
        "Compiles every script of SRC_DIR and packs them into a script archive, with the\n"
        "read-flag base of each script. The scripts are those named by SRC_DIR/scripts.lst,\n"
        "one per line, in that order; without it every *.S file, _start first, then by name.\n"
        "The definitions of _DEF apply to every script. Sources are UTF-8 or cp932, as\n"
        "compile reads them. Compile errors are printed as NAME(LINE): message, the line\n"
        "counted from 1, and then nothing is written and the exit code is 1. No compiled\n"
        "files are written beside the sources.");
    return 0;
  }
  ScriptOptions options;
  if (int code = ParseScriptOptions(args, false, &options)) return code;
  if (options.positional.size() != 2) {
    return UsageError("build-scripts takes a source directory and an archive");
  }
  const std::string sourceDirectory = options.positional[0], out = options.positional[1];
  ScriptList list;
  std::string error;
  if (!MakeScriptList(sourceDirectory, &list, &error)) return InputError(error);
  // A directory with no scripts is an input error instead of producing an empty archive.
  if (list.names.empty()) return InputError(sourceDirectory + ": no scripts");

  ScriptDefinitions globals;
  CompileOptions compileOptions;
  if (int code = PrepareCompile(list, options, &globals, &compileOptions)) return code;

  ScriptCompiler compiler;
  std::vector<PackedScript> scripts;
  int errorCount = 0, failed = 0;
  long lines = 0;
  for (size_t i = 0; i < list.names.size(); ++i) {
    std::vector<uint8_t> source;
    // A read failure is counted and the loop goes on, so every script's problems are reported in
    // one run.
    if (!ReadWholeFile(list.paths[i], &source, &error, size_t(64) << 20)) {
      std::fprintf(stderr, "koru-tool: %s\n", error.c_str());
      ++failed;
      continue;
    }
    CompileResult result = compiler.Compile(source.data(), source.size(), compileOptions);
    PrintCompileErrors(list.names[i], result.errors);
    errorCount += static_cast<int>(result.errors.size());
    // A script whose result is not ok is counted as failed. Errors from a script that is still ok
    // count in errorCount and likewise stop the archive below.
    if (!result.ok) {
      ++failed;
      continue;
    }
    // Source lines are summed only for scripts that compiled, for the final report.
    lines += result.lineCount;
    scripts.push_back({list.names[i], std::move(result.entry)});
  }
  // All or nothing: any compile error or failed script means no archive is written.
  if (errorCount > 0 || failed > 0) {
    return InputError(std::to_string(errorCount) + " compile errors, " + std::to_string(failed) +
                      " scripts failed; " + out + " not written");
  }
  std::vector<uint8_t> archive;
  if (!BuildScriptArchive(scripts, &archive, &error)) return InputError(error);
  if (!WriteFileAtomically(out, archive.data(), archive.size(), &error)) return InputError(error);
  std::printf("packed %zu scripts (%ld source lines) into %s\n", scripts.size(), lines,
              out.c_str());
  return 0;
}

int DisasmCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool disasm FILE.CMP | ARCHIVE:NAME\n"
        "Prints a compiled script, one line per record: source line (from 1), code offset,\n"
        "operation and operands (texts quoted, expressions in source form), then the label\n"
        "and text tables.");
    return 0;
  }
  if (args.size() != 1) return UsageError("disasm takes FILE.CMP or ARCHIVE:NAME");
  const std::string& target = args[0];
  std::vector<uint8_t> bytes;
  std::string error;
  // An existing file with that path is always read as a file, even when its name contains a colon;
  // only otherwise is the text taken as ARCHIVE:NAME.
  if (FileExists(target)) {
    if (!ReadWholeFile(target, &bytes, &error, size_t(64) << 20)) return InputError(error);
  } else {
    // Splits at the last colon, so the archive path may contain colons.
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) return InputError(target + ": no such file");
    const std::string archive = target.substr(0, colon);
    std::string name;
    // Entry names are matched in cp932, so the UTF-8 name is converted first.
    if (!Utf8ToCp932(target.substr(colon + 1), &name)) {
      return InputError(target + ": the entry name is not cp932");
    }
    if (!ReadArchiveEntryByName(archive, std::nullopt, name, &bytes, &error)) {
      return InputError(target + ": " + error);
    }
  }
  std::string text;
  if (!DisassembleScript(bytes.data(), bytes.size(), &text, &error)) {
    return InputError(target + ": not a compiled script: " + error);
  }
  // The disassembly is written as one block to standard output.
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace koru::tool
