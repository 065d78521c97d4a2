// The game checker behind `koru-tool lint`: reads a game folder as the engine would (the
// configuration, every archive, the sound folders and every compiled script, or the script
// sources compiled in memory) and lists every reference that cannot work when the game runs:
// pictures, sprite and background sets and the pictures they list, voices, effects, music and
// movies that nothing holds; text tags the typing does not know or that lack their "]";
// jump and call targets and labels that do not exist, and labels that nothing jumps to;
// definition names left in the text; click maps without their section; pages whose text does
// not fit the message window; the save/load and settings screens' pictures that nothing holds.
// Reads only; writes nothing.
#pragma once

#include <string>
#include <vector>

namespace koru {

struct LintFinding {
  std::string script;   // the script's name (UTF-8); empty for the game as a whole
  int line = 0;         // source line, counted from 1; 0 when the finding has no line
  std::string kind;     // a short word for tools: "picture", "voice", "label", ...
  std::string message;  // UTF-8
};

struct LintOptions {
  // When not empty: the script sources (UTF-8 or cp932, read as every tool reads them) are
  // compiled in memory and checked instead of the game's script archive; their compile
  // errors are findings too.
  std::string sourceDirectory;
};

// Checks the game in `gameDirectory`. False, with `error`, when the game cannot be read at all
// (no configuration, no scripts); every other fault is a finding; the findings are sorted by script
// name, then line.
bool LintGame(const std::string& gameDirectory, const LintOptions& options,
              std::vector<LintFinding>* findings, std::string* error);

// "SCRIPT(LINE): message" (FormatScriptLine, as every tool names a line), or "SCRIPT: message" /
// "message" without a line or script.
std::string FormatLintFinding(const LintFinding& finding);

// The findings as one JSON array of objects {script, line, kind, message}.
std::string LintFindingsToJson(const std::vector<LintFinding>& findings);

}  // namespace koru
