// MAINTENANCE: the author's build entry reached from a script. In the release configuration it
// only ends the frame. In the developer configuration modes 2 and 3 compile the game's script
// sources (changed ones, or all) and repack the script archive; the archive index is then read
// again, since the entries moved. Mode 1 writes the sprite sets, every other mode the
// background sets, as bitmaps into the game's "BMP" directory.
#include "core/engine.h"
#include "graphics/set_export.h"
#include "script/build_tool.h"
#include "script/interpreter.h"
#include "script/operations.h"

namespace koru {

bool OpMaintenance(Engine& engine, Record& record) {
  const uint8_t mode = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  if (!engine.options.developer) return true;
  if (mode == 2 || mode == 3) {
    ScriptBuildSettings settings;
    settings.noPageWait = engine.state.config.Entry(91) != 0;
    ScriptBuildReport report =
        RunScriptBuild(engine.state.paths.gameDirectory, mode, engine.reporter, settings);
    if (report.packed) {
      // The moved entries are found again; a movie extracted before stays where it is.
      std::string movie = engine.state.archives.extractedMoviePath;
      ArchivePaths paths{engine.state.paths.gameDirectory,
                         engine.state.paths.installSourceDirectory,
                         engine.state.paths.tempDirectory};
      OpenArchives(engine.state.archives, paths, engine.reporter);
      engine.state.archives.extractedMoviePath = movie;
    }
    return true;
  }
  // Mode 1 exports the sprite sets as pictures, every other mode the background sets.
  if (mode == 1) {
    ExportSpriteSets(engine, SetExportDirectory(engine));
  } else {
    ExportBackgroundSets(engine, SetExportDirectory(engine));
  }
  return true;
}

}  // namespace koru
