// Fuzz target: arbitrary bytes as script lines taken as cp932 (with the input's own "#" lines
// as global definitions), and as a source file whose encoding is found. Whatever compiles must be
// accepted by the loader, its code must walk record by record to the closing zero byte, and the
// disassembler must read it through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "script/compiler.h"
#include "script/disasm.h"
#include "script/script_slot.h"

namespace {

void Check(const koru::CompileResult& r) {
  if (!r.ok) return;
  const std::vector<uint8_t>& e = r.entry;
  if (e.size() < 16) __builtin_trap();
  const uint32_t size = e[0] | e[1] << 8 | e[2] << 16 | uint32_t{e[3]} << 24;
  if (size + 16 != e.size()) __builtin_trap();
  koru::ScriptSlot slot;
  std::string error;
  if (!koru::InstallScriptEntry(e.data(), e.size(), &slot, &error)) __builtin_trap();
  const std::vector<uint8_t>& code = slot.code;
  size_t p = 0;
  while (p + 1 < code.size()) {
    if (p + 4 > code.size() || code[p + 2] == 0) __builtin_trap();
    p += 3 + code[p + 2];
  }
  if (p + 1 != code.size() || code.back() != 0) __builtin_trap();
  std::string text;
  if (!koru::DisassembleScript(e.data(), e.size(), &text, &error)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static koru::ScriptCompiler compiler;
  // The bytes as cp932 lines whatever they hold (reading a file would refuse most of them), so
  // that every line reaches the compiler.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' || data[i] == '\r') {
      lines.emplace_back();
    } else if (data[i] != 0) {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  const koru::ScriptDefinitions globals = koru::ParseGlobalDefinitions(lines);
  koru::CompileOptions cp932;
  cp932.globals = &globals;
  cp932.noPageWait = size % 2 == 1;
  Check(compiler.CompileLines(lines, cp932));
  // And as a source file: its encoding found, read, converted.
  Check(compiler.Compile(data, size, koru::CompileOptions()));
  return 0;
}
