// The subcommands of koru-tool. Each takes its own arguments (without the subcommand words),
// prints --help, and returns 0 on success, 1 with a one-line message on stderr when the input
// is bad, 2 on a usage error.
#pragma once

#include <string>
#include <vector>

namespace koru::tool {

using Args = std::vector<std::string>;

int PackCommand(const Args& args);           // pack --family scripts|pictures|plain OUT FILES...
int ListCommand(const Args& args);           // list ARCHIVE
int ExtractCommand(const Args& args);        // extract ARCHIVE NAME OUT
int PictureEncodeCommand(const Args& args);  // picture encode IN.png OUT
int PictureDecodeCommand(
    const Args& args);  // picture decode IN OUT.png | --from ARCHIVE:NAME OUT.png
int MusicEncodeCommand(const Args& args);  // music encode IN.wav OUT [--loop-start F] [--scale M]
int MusicDecodeCommand(const Args& args);  // music decode IN | --from ARCHIVE:NAME, OUT.wav
int MusicInfoCommand(const Args& args);    // music info IN | --from ARCHIVE:NAME
int ConfigDumpCommand(const Args& args);   // config dump _CONFIG.KRU
int ConfigMakeCommand(const Args& args);   // config make FILE.ini _CONFIG.KRU
int ConfigTemplateCommand(const Args& args);  // config template [--size WxH]
int CompileCommand(const Args& args);         // compile [--all] [--config F] FILE.S|DIR
int BuildScriptsCommand(const Args& args);    // build-scripts [--config F] SRC_DIR OUT.kru
int DisasmCommand(const Args& args);          // disasm FILE.CMP | ARCHIVE:NAME
int ExportSetsCommand(const Args& args);      // export-sets GAME_DIR OUT_DIR
int SaveShowCommand(const Args& args);        // save show FILE
int SaveCheckCommand(const Args& args);       // save check [--config F] DIR
int LintCommand(const Args& args);            // lint [--src DIR] [--json] GAME_DIR
int ExploreCommand(const Args& args);         // explore [--runs N] [--frames N] [--json F] GAME_DIR
int BuildCommand(const Args& args);           // build SRC_DIR OUT_DIR
int NewCommand(const Args& args);             // new DIR [--size WxH]
int WebCommand(const Args& args);             // web GAME_DIR OUT_DIR [--runtime DIR]

// Shared helpers.
bool WantsHelp(const Args& args);
int UsageError(const std::string& message);  // prints "koru-tool: message" and returns 2
int InputError(const std::string& message);  // prints "koru-tool: message" and returns 1

}  // namespace koru::tool
