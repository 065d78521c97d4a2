// koru-tool lint: every reference of a game that cannot work, one line each.
#include <cstdio>
#include <string>
#include <vector>

#include "author/lint.h"
#include "commands.h"

namespace koru::tool {

// Collects findings through LintGame and prints them as text lines or one JSON document. The exit
// status reflects only whether any finding exists.
int LintCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool lint [--src SRC_DIR] [--json] GAME_DIR\n"
        "Reads the game's configuration, archives, sound folders and compiled scripts (or,\n"
        "with --src, the script sources of SRC_DIR compiled in memory) and lists every\n"
        "reference that cannot work, one per line as SCRIPT(LINE): message, with the source\n"
        "line counted from 1: pictures, sets and the pictures they list, voices, effects,\n"
        "music and movies nothing holds; jump, call and GO targets that do not exist and labels\n"
        "nothing leads to; definition names left in the text; text tags the engine does not\n"
        "know or without their ]; click maps without their section; pages too long for the\n"
        "message window. --json prints the findings as one JSON array instead.\n"
        "Exit status: 0 with no finding, 1 with findings, 2 on a usage error.");
    return 0;
  }
  LintOptions options;
  bool json = false;
  std::string game;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--src" && i + 1 < args.size()) {
      options.sourceDirectory = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("lint: unknown option " + args[i]);
    } else if (game.empty()) {
      // The first non-option argument is the game directory; any further one is a usage error.
      game = args[i];
    } else {
      return UsageError("lint takes one GAME_DIR");
    }
  }
  if (game.empty()) return UsageError("lint needs GAME_DIR");
  std::vector<LintFinding> findings;
  std::string error;
  // A LintGame failure also exits with 1, like a run with findings; only the printed message tells
  // them apart.
  if (!LintGame(game, options, &findings, &error)) return InputError(error);
  if (json) {
    std::fputs(LintFindingsToJson(findings).c_str(), stdout);
  } else {
    for (const LintFinding& f : findings) std::printf("%s\n", FormatLintFinding(f).c_str());
  }
  // The same status is returned whichever output form was chosen.
  return findings.empty() ? 0 : 1;
}

}  // namespace koru::tool
