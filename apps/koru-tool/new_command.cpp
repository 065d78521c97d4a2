// koru-tool new: a source tree for a new game that builds and plays at once.
#include <cstdio>
#include <string>

#include "author/new_game.h"
#include "commands.h"

namespace koru::tool {

// Makes a new game's source tree from the command line. The arguments give one folder and an
// optional --size, which NewGameSizePreset turns into a preset number; a negative number means the
// size is not one of the four accepted. Without --size preset 3 is used, the default the help
// names as 1280x720. MakeNewGame does the writing, and its error text becomes the exit status
// through InputError. On success the command prints how to build the tree into DIR/out and run it.
int NewCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool new DIR [--size 640x480|800x600|1024x768|1280x720]\n"
        "Makes a source tree for a new game in DIR (a new or empty folder; default size\n"
        "1280x720): config.ini with every key under its note, laid out for the size;\n"
        "scripts/ (UTF-8) with _start, _DEF, _sprset, _bgset and a short scene; placeholder\n"
        "pictures for the scene, the message window, the choices and the system screens; and\n"
        "a README.md. Then:\n"
        "  koru-tool build DIR DIR/out && koru DIR/out\n"
        "A DIR that exists and is not empty is refused, and nothing is written (exit status 1).");
    return 0;
  }
  std::string directory;
  int preset = 3;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--size") {
      if (i + 1 >= args.size()) return UsageError("--size needs WxH");
      preset = NewGameSizePreset(args[++i]);
      if (preset < 0) {
        return UsageError("--size must be 640x480, 800x600, 1024x768 or 1280x720, not " + args[i]);
      }
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("unknown option " + args[i]);
    } else if (directory.empty()) {
      directory = args[i];
    } else {
      return UsageError("new takes one folder");
    }
  }
  if (directory.empty()) return UsageError("new needs a folder (see new --help)");
  std::string error;
  if (!MakeNewGame(directory, preset, &error)) return InputError(error);
  std::printf("made %s; build and play it with:\n  koru-tool build %s %s/out && koru %s/out\n",
              directory.c_str(), directory.c_str(), directory.c_str(), directory.c_str());
  return 0;
}

}  // namespace koru::tool
