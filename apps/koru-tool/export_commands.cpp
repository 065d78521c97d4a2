// koru-tool export-sets: every sprite set and background set of a game as a bitmap, the same
// pictures the developer configuration's MAINTENANCE writes into the game's BMP directory.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "commands.h"
#include "core/engine.h"
#include "core/settings.h"
#include "graphics/set_export.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"

namespace koru::tool {
namespace {

constexpr char kExportSetsHelp[] =
    "usage: koru-tool export-sets GAME_DIR OUT_DIR\n"
    "Writes every set of the game's sprite-set list (_sprset) and background-set list (_bgset)\n"
    "into OUT_DIR as a bitmap of the game screen's size, named after the set's \"#\" line\n"
    "(#NAME.BMP): sprite sets on white, standing centred on the bottom edge; background sets\n"
    "composed over transparent black. Missing pictures are reported and left out.";

// A settings directory of its own, removed afterwards: the export reads no player settings and
// must not take the game's one-instance lock or write beside the game.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/koru-export-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

int ExportSetsCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kExportSetsHelp);
    return 0;
  }
  if (args.size() != 2) return UsageError("export-sets takes GAME_DIR and OUT_DIR");
  const std::string& game = args[0];
  const std::string& out = args[1];
  if (!DirectoryExists(game)) return InputError(game + " is not a directory");
  ScratchDirectory scratch;
  if (scratch.path.empty()) return InputError("cannot make a temporary directory");

  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  EngineOptions options;
  options.gameDirectory = game;
  options.settingsDirectory = scratch.path;
  options.saveDirectory = JoinPath(scratch.path, "save");
  options.developer = true;
  Engine engine(platform, options);
  // Reports come from no script: they name the picture or the set alone.
  engine.reporter.runTimePlace = nullptr;
  engine.state.paths.gameDirectory = game;
  std::string error;
  if (!engine.registry.Load(&error) || !LoadSettings(engine.state, engine.registry, &error)) {
    return InputError(error);
  }
  const Display& display = engine.state.display;
  if (platform.SetScreenMode(display.windowWidth, display.windowHeight, 32, 60) != 0 ||
      !engine.StartUp()) {
    std::string why = engine.StartUpError();
    return InputError(why.empty() ? "the game cannot be started" : why);
  }

  SetExportResult sprites = ExportSpriteSets(engine, out);
  SetExportResult backgrounds = ExportBackgroundSets(engine, out);
  platform.EndLibrary();
  std::printf("%d sprite sets and %d background sets written to %s\n", sprites.written,
              backgrounds.written, out.c_str());
  if (sprites.failed + backgrounds.failed > 0) {
    return InputError(std::to_string(sprites.failed + backgrounds.failed) +
                      " sets could not be written");
  }
  return 0;
}

}  // namespace koru::tool
