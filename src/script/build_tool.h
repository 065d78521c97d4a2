// The script build tool: the script list (every script's name and source path, in archive
// order), compiling sources into compiled files beside them, and packing compiled scripts into
// the script archive with their read-flag base indexes. The engine reaches it through the
// MAINTENANCE command in the developer configuration (`RunScriptBuild`); koru-tool uses the
// same pieces. Touches only the files it is asked to read and write; every file is written
// through a temporary file and a rename, so a failed build leaves the old files whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/compiler.h"

namespace koru {

class ErrorReporter;

constexpr char kScriptArchiveName[] = "kr_scr.kru";
constexpr char kScriptListFileName[] = "scripts.lst";
constexpr char kDefinitionsScriptName[] = "_DEF";
constexpr char kStartScriptName[] = "_start";

// Script names (cp932, as they are stored in the archive) and source paths, in archive order.
struct ScriptList {
  std::vector<std::string> names;
  std::vector<std::string> paths;
};

// The script list of a source directory. When the directory holds "scripts.lst" (found without
// regard to case), its lines give the scripts in order: one name per line, with or without the
// ".S" extension; blank lines and lines starting with ";" or "//" are passed over; the file is
// UTF-8. Otherwise every "*.S" file of the directory (extension in either case) is a script:
// "_start" first, the rest by upper-cased name. Names on disk are UTF-8 and become cp932. False
// with `error` for a directory that cannot be read, a listed script without a source, two
// scripts whose names differ only in case, or a name cp932 cannot hold.
bool MakeScriptList(const std::string& directory, ScriptList* list, std::string* error);

// The compiled file of a source: the last character of the path replaced by "CMP" (X.S ->
// X.CMP).
std::string CompiledPathOf(const std::string& sourcePath);

// Reads the global definitions from the list's "_DEF" script (name compared upper-cased).
// False when the list has no "_DEF": the build then has no global definitions. A "_DEF" that
// cannot be read is reported in `error` and also gives false.
bool LoadGlobalDefinitions(const ScriptList& list, ScriptDefinitions* definitions,
                           std::string* error);

// Compile modes of CompileFile.
constexpr int kCompileChanged = 1;  // only when the compiled file is missing or older
constexpr int kCompileAll = 2;

enum class CompileFileStatus { kUpToDate, kCompiled, kFailed };

// Compiles script `name` from `sourcePath` and writes its compiled file beside it (replacing an
// earlier one), even when compile errors were reported; the errors go to `reporter` as compile
// errors and, when `errors` is given, are also handed back. kFailed (nothing written, `error`
// says why) when the source cannot be read, is neither UTF-8 nor cp932, the script cannot be
// stored, or the file cannot be written.
CompileFileStatus CompileFile(ScriptCompiler& compiler, const std::string& name,
                              const std::string& sourcePath, int mode,
                              const CompileOptions& options, ErrorReporter& reporter,
                              std::vector<CompileError>* errors, std::string* error);

// One compiled script to pack: its archive name and its whole entry.
struct PackedScript {
  std::string name;
  std::vector<uint8_t> entry;
};

// Builds the script archive in memory: every entry is checked as the loader would check it,
// base indexes are the running sums of the source line counts in list order. False with
// `error` when an entry would be refused or the archive cannot be built.
bool BuildScriptArchive(const std::vector<PackedScript>& scripts, std::vector<uint8_t>* archive,
                        std::string* error);

// Packs the compiled files of every script of `list`, in list order, into `archivePath`,
// written atomically. A missing or damaged compiled file refuses the whole pack (the old
// archive stays).
bool PackScriptArchive(const ScriptList& list, const std::string& archivePath, std::string* error);

struct ScriptBuildSettings {
  // Where the ".S" sources and "scripts.lst" are; empty: the game directory.
  std::string sourceDirectory;
  bool noPageWait = false;  // configuration entry 91
};

struct ScriptBuildReport {
  bool ran = false;  // false in the release configuration and for modes other than 2 and 3
  int compiled = 0;
  int upToDate = 0;
  int failed = 0;
  int compileErrors = 0;
  bool packed = false;  // the script archive was rewritten: its index must be read again
};

// The MAINTENANCE entry for the compile modes: mode 2 compiles the scripts whose compiled file
// is missing or older than the source, mode 3 compiles all; then the script archive
// "kr_scr.kru" of the game directory is packed from the compiled files. Compile errors and
// failures are reported through `reporter`; a script that fails is skipped and the run goes on,
// but a pack that lacks a compiled file is refused. Does nothing in the release configuration
// (`reporter.developer` false) and for other modes (the picture exports are not built here).
ScriptBuildReport RunScriptBuild(const std::string& gameDirectory, int mode,
                                 ErrorReporter& reporter, const ScriptBuildSettings& settings);

}  // namespace koru
