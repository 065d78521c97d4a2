// koru-tool: the author's command line. See `koru-tool --help`.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "core/config_template.h"
#include "core/game_config.h"
#include "platform/files.h"

namespace koru::tool {

// Scans every argument, so "--help" or "-h" anywhere, even where an option's value belongs, prints
// help instead of running.
bool WantsHelp(const Args& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Same message format as InputError; only the returned status differs, 2 here against 1.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "koru-tool: %s\n", message.c_str());
  return 2;
}

int InputError(const std::string& message) {
  std::fprintf(stderr, "koru-tool: %s\n", message.c_str());
  return 1;
}

int ConfigDumpCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool config dump _CONFIG.KRU\n"
        "Prints every key of the configuration record with its value, each under a note on\n"
        "what it does and its unit: the input of config make, so a dump can be edited and\n"
        "made again.");
    return 0;
  }
  if (args.size() != 1) return UsageError("config dump takes one file");
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadWholeFile(args[0], &data, &error, 1u << 20)) return InputError(error);
  GameConfig config;
  if (!ParseGameConfig(data.data(), data.size(), &config, &error)) {
    return InputError(args[0] + ": " + error);
  }
  // The annotated dump is written to be the input of config make, so dump, edit and make
  // round-trip.
  std::fputs(AnnotatedConfigText(config).c_str(), stdout);
  return 0;
}

int ConfigTemplateCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool config template [--size 640x480|800x600|1024x768|1280x720]\n"
        "Prints an annotated configuration for a new game (1280x720 without --size): every\n"
        "key under its note, with a working message window, name plate, cursor, backlog and\n"
        "save/load layout placed for the size.");
    return 0;
  }
  // The array positions match the size_preset numbers listed in config make's help, so preset 3 is
  // the 1280x720 default.
  static const char* const kSizes[] = {"640x480", "800x600", "1024x768", "1280x720"};
  int preset = 3;
  for (size_t i = 0; i < args.size(); ++i) {
    // "--size" with no value falls to the else branch and is reported as an unknown argument.
    if (args[i] == "--size" && i + 1 < args.size()) {
      const std::string size = args[++i];
      // Reset to -1 so an unmatched size can be detected. With several --size options, the last
      // one wins.
      preset = -1;
      for (int p = 0; p < 4; ++p) {
        if (size == kSizes[p]) preset = p;
      }
      if (preset < 0) return UsageError("--size takes 640x480, 800x600, 1024x768 or 1280x720");
    } else {
      return UsageError("config template: unknown argument " + args[i]);
    }
  }
  GameConfig config;
  if (!TemplateConfig(preset, "NEW_GAME", &config)) return InputError("no template");
  std::fputs(AnnotatedConfigText(config).c_str(), stdout);
  return 0;
}

int ConfigMakeCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool config make FILE.ini _CONFIG.KRU\n"
        "Writes a configuration record from readable 'key = value' lines (UTF-8).\n"
        "Keys are those printed by config dump: title, registry_key, registry_section,\n"
        "fallback_key, name.0-3, width, height, size_preset (0 640x480, 1 800x600,\n"
        "2 1024x768, 3 1280x720), default_font_family, font_size_step, entry.N,\n"
        "settings_rect.N = x1 y1 x2 y2, voice_code.N, face_*, sprite_*, ...");
    return 0;
  }
  if (args.size() != 2) return UsageError("config make takes FILE.ini and _CONFIG.KRU");
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadWholeFile(args[0], &data, &error, 1u << 20)) return InputError(error);
  GameConfig config;
  // The file's bytes are passed to GameConfigFromText as they are, with no decoding step here.
  if (!GameConfigFromText(std::string(data.begin(), data.end()), &config, &error)) {
    return InputError(args[0] + ": " + error);
  }
  // The record is built completely in memory, so a parse error above leaves the output file
  // untouched.
  std::vector<uint8_t> record = WriteGameConfig(config);
  if (!WriteFileAtomically(args[1], record.data(), record.size(), &error)) return InputError(error);
  return 0;
}

}  // namespace koru::tool

namespace {

constexpr char kUsage[] =
    "usage: koru-tool COMMAND ...\n"
    "commands (each takes --help):\n"
    "  pack --family scripts|pictures|jpeg|plain OUT.kru FILES...   build an archive\n"
    "  list [--family F] ARCHIVE          name, size, offset (and base index) of each entry\n"
    "  extract [--family F] ARCHIVE NAME OUT   write one entry to a file\n"
    "  picture encode IN.png OUT          PNG to a compressed picture entry\n"
    "  picture decode IN OUT.png          compressed picture entry to PNG\n"
    "  picture decode --from ARCHIVE:NAME OUT.png\n"
    "  compile [--all] FILE.S|DIR         compile script sources (changed ones, or all)\n"
    "  build-scripts SRC_DIR OUT.kru      compile every script and pack the archive\n"
    "  disasm FILE.CMP | ARCHIVE:NAME     one line per record of a compiled script\n"
    "  export-sets GAME_DIR OUT_DIR       every sprite set and background set as a bitmap\n"
    "  music encode IN.wav OUT [--loop-start FRAME] [--scale M]   WAV to a music entry\n"
    "  music decode IN OUT.wav            music entry to WAV, once, no loop\n"
    "  music decode --from ARCHIVE:NAME OUT.wav\n"
    "  music info IN                      the header fields of a music entry\n"
    "  config dump _CONFIG.KRU            print a configuration record readably\n"
    "  config make FILE.ini _CONFIG.KRU   write a configuration record\n"
    "  config template [--size WxH]       an annotated configuration for a new game\n"
    "  save show FILE                     a slot file's contents, or the global file's\n"
    "  save check [--config F] DIR        check every save file of a save folder\n"
    "  lint [--src SRC_DIR] [--json] GAME_DIR   every reference of the game that cannot work\n"
    "  explore [--runs N] [--frames N] [--json F] [--shots DIR] GAME_DIR   play every route\n"
    "  build SRC_DIR OUT_DIR              a game folder from a source tree (see build --help)\n"
    "  new DIR [--size WxH]               a source tree for a new game that plays at once\n"
    "  web GAME_DIR OUT_DIR [--runtime DIR]   a static web site that plays a built game\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace koru::tool;
  Args args(argv + 1, argv + argc);
  // With no arguments, usage goes to stderr with status 2. An explicit help request instead prints
  // it to stdout with status 0.
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  // rest drops the command word, so every handler sees only its own arguments.
  Args rest(args.begin() + 1, args.end());
  if (command == "pack") return PackCommand(rest);
  if (command == "list") return ListCommand(rest);
  if (command == "extract") return ExtractCommand(rest);
  if (command == "compile") return CompileCommand(rest);
  if (command == "build-scripts") return BuildScriptsCommand(rest);
  if (command == "disasm") return DisasmCommand(rest);
  if (command == "export-sets") return ExportSetsCommand(rest);
  if (command == "lint") return LintCommand(rest);
  if (command == "explore") return ExploreCommand(rest);
  if (command == "build") return BuildCommand(rest);
  if (command == "new") return NewCommand(rest);
  if (command == "web") return WebCommand(rest);
  if (command == "music") {
    if (rest.empty()) return UsageError("music needs a subcommand (see --help)");
    // sub drops the subcommand word as well, like rest above.
    Args sub(rest.begin() + 1, rest.end());
    if (rest[0] == "--help" || rest[0] == "-h") {
      Args help{"--help"};
      // Bitwise | rather than || makes every call run and print its help; each returns 0 for help,
      // so the result is 0.
      return MusicEncodeCommand(help) | MusicDecodeCommand(help) | MusicInfoCommand(help);
    }
    if (rest[0] == "encode") return MusicEncodeCommand(sub);
    if (rest[0] == "decode") return MusicDecodeCommand(sub);
    if (rest[0] == "info") return MusicInfoCommand(sub);
    return UsageError("unknown subcommand music " + rest[0]);
  }
  if (command == "picture" || command == "config" || command == "save") {
    if (rest.empty()) return UsageError(command + " needs a subcommand (see --help)");
    Args sub(rest.begin() + 1, rest.end());
    if (rest[0] == "--help" || rest[0] == "-h") {
      // "picture --help" and "config --help" show the help of both of their subcommands.
      Args help{"--help"};
      if (command == "picture") return PictureEncodeCommand(help) | PictureDecodeCommand(help);
      // "save --help" likewise shows the help of both save subcommands.
      if (command == "save") return SaveShowCommand(help) | SaveCheckCommand(help);
      // Only "config" reaches here, and all three of its help texts are printed.
      return ConfigDumpCommand(help) | ConfigMakeCommand(help) | ConfigTemplateCommand(help);
    }
    if (command == "picture" && rest[0] == "encode") return PictureEncodeCommand(sub);
    if (command == "picture" && rest[0] == "decode") return PictureDecodeCommand(sub);
    if (command == "config" && rest[0] == "dump") return ConfigDumpCommand(sub);
    if (command == "config" && rest[0] == "make") return ConfigMakeCommand(sub);
    if (command == "config" && rest[0] == "template") return ConfigTemplateCommand(sub);
    if (command == "save" && rest[0] == "show") return SaveShowCommand(sub);
    if (command == "save" && rest[0] == "check") return SaveCheckCommand(sub);
    return UsageError("unknown subcommand " + command + " " + rest[0]);
  }
  // Any command word not matched above, including a misspelt subcommand group, ends here with
  // status 2.
  return UsageError("unknown command " + command + " (see --help)");
}
