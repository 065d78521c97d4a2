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
  // The definitions of "_DEF"; null when the build has none.
  const ScriptDefinitions* globals = nullptr;
};

struct CompileError {
  int line = 0;         // source line index, from 0
  std::string message;  // cp932
};

// How a script source is written. Every tool and the live reload read sources through
// ReadSourceLines, so a file is read the same way wherever it is compiled.
enum class SourceEncoding {
  kAscii,  // nothing above 127: both at once
  kUtf8,   // with or without a byte-order mark
  kCp932,
  kUnreadable,  // neither: nothing is compiled
};

struct CompileResult {
  bool ok = false;             // false: the script cannot be stored and `entry` is empty
  std::vector<uint8_t> entry;  // the compiled script entry, header included
  std::vector<CompileError> errors;
  int lineCount = 0;  // lines of the source as read (the read-flag span)
  SourceEncoding encoding = SourceEncoding::kAscii;
  std::vector<int> textLines;  // the source line (from 0) of each entry of the text table
};

// The encoding of source bytes, found for each file: bytes that begin with a UTF-8 byte-order
// mark, or that are valid UTF-8 and hold a character above 127, are UTF-8; other bytes are cp932
// when cp932 reads them all. kUnreadable, with `error` naming the line, for bytes that are
// neither, for a file marked UTF-8 that is not, and for UTF-8 with a few damaged bytes (more
// characters of UTF-8 than bytes that are not): such a file is never taken for cp932, whose
// reading would be garbled text.
SourceEncoding FindSourceEncoding(const uint8_t* data, size_t size, CompileError* error);

// Splits source bytes into cp932 lines (CR LF, LF or a lone CR end a line; a final line break
// adds no empty line) after FindSourceEncoding: UTF-8 loses its byte-order mark and is converted
// to cp932, a character cp932 cannot hold being an error of its line and becoming "?". A NUL
// byte is an error of its line and is removed (the compiled tables are NUL-terminated).
// kUnreadable leaves no lines and one error.
SourceEncoding ReadSourceLines(const uint8_t* data, size_t size, std::vector<std::string>* lines,
                               std::vector<CompileError>* errors);

class ScriptCompiler {
 public:
  ScriptCompiler();
  ~ScriptCompiler();
  ScriptCompiler(const ScriptCompiler&) = delete;
  ScriptCompiler& operator=(const ScriptCompiler&) = delete;

  // Compiles one script's source bytes; unreadable bytes (SourceEncoding::kUnreadable) give no
  // entry and the one error that names their line.
  CompileResult Compile(const uint8_t* source, size_t size, const CompileOptions& options);
  // Compiles source lines already read (cp932, without line breaks).
  CompileResult CompileLines(const std::vector<std::string>& lines, const CompileOptions& options);

 private:
  std::unique_ptr<struct CompilerState> state_;
};

// One compile with a compiler of its own.
CompileResult CompileScriptSource(const uint8_t* source, size_t size,
                                  const CompileOptions& options);

// A compile error as the tools print it, in UTF-8: "NAME(LINE): message" with the line counted
// from 1 (FormatScriptLine). `scriptName` is cp932. The developer log has its own form.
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
