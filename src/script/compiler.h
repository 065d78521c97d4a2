// The script compiler: turns the source text of one script (cp932, or UTF-8 converted to cp932)
// into a compiled script entry: the 16-byte header, the code (line records and a closing zero
// byte), the label addresses, the text table and the label names. Pure: source bytes and options
// in, entry bytes and the compile errors out. A `ScriptCompiler` keeps its buffers from one
// compile to the next, so that a build allocates no code buffer per script and nothing large per
// line; it holds no other state between compiles. Compile errors never stop a compile; only a
// script that cannot be stored at all (code over 60000 bytes, too many lines or texts) yields no
// entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koru {

class ErrorReporter;

// Textual definitions: in every compiled line, the first occurrence of each name (compared
// with case) is replaced by its value, the global definitions first, in order.
struct ScriptDefinitions {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// The global definitions held by the lines of the "_DEF" script: every line from the second on
// (the first is never read) that begins with "#" and holds a tab; the name is the text before
// the first tab, the value the text after it.
ScriptDefinitions ParseGlobalDefinitions(const std::vector<std::string>& lines);

struct CompileOptions {
  // Configuration entry 91: the automatic page wait after a message line compiles to NOP.
  bool noPageWait = false;
  // The source is UTF-8 even without a byte-order mark (a source that starts with the mark and
  // is valid UTF-8 is converted in any case).
  bool utf8 = false;
  // The definitions of "_DEF"; null when the build has none.
  const ScriptDefinitions* globals = nullptr;
};

struct CompileError {
  int line = 0;         // source line index, from 0
  std::string message;  // cp932
};

struct CompileResult {
  bool ok = false;             // false: the script cannot be stored and `entry` is empty
  std::vector<uint8_t> entry;  // the compiled script entry, header included
  std::vector<CompileError> errors;
  int lineCount = 0;  // lines of the source as read (the read-flag span)
};

// Splits source bytes into lines (CR LF, LF or a lone CR end a line; a final line break adds no
// empty line). When `utf8` is set, or the bytes start with a UTF-8 byte-order mark and are valid
// UTF-8, the mark is dropped and each line converted to cp932; a character cp932 cannot hold, or
// a byte sequence that is not UTF-8, is an error of its line and becomes "?". A NUL byte is an
// error of its line and is removed (the compiled tables are NUL-terminated).
void ReadSourceLines(const uint8_t* data, size_t size, bool utf8, std::vector<std::string>* lines,
                     std::vector<CompileError>* errors);

class ScriptCompiler {
 public:
  ScriptCompiler();
  ~ScriptCompiler();
  ScriptCompiler(const ScriptCompiler&) = delete;
  ScriptCompiler& operator=(const ScriptCompiler&) = delete;

  // Compiles one script's source bytes.
  CompileResult Compile(const uint8_t* source, size_t size, const CompileOptions& options);
  // Compiles source lines already read (cp932, without line breaks).
  CompileResult CompileLines(const std::vector<std::string>& lines, const CompileOptions& options);

 private:
  std::unique_ptr<struct CompilerState> state_;
};

// One compile with a compiler of its own.
CompileResult CompileScriptSource(const uint8_t* source, size_t size,
                                  const CompileOptions& options);

// "NAME(LINE):(COMPILE) message", the developer log's form of a compile error (cp932).
std::string FormatCompileError(std::string_view scriptName, const CompileError& error);

// Hands every error of a compile of script `scriptName` to `reporter` as a compile error, with
// the reporter's compile place naming the script and the error's line.
void ReportCompileErrors(std::string_view scriptName, const std::vector<CompileError>& errors,
                         ErrorReporter& reporter);

// Compiles with `compiler` and reports the errors through `reporter`.
CompileResult CompileAndReport(ScriptCompiler& compiler, std::string_view scriptName,
                               const uint8_t* source, size_t size, const CompileOptions& options,
                               ErrorReporter& reporter);

}  // namespace koru
