// koru-tool build: an author's source tree into a game folder.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "author/game_build.h"
#include "commands.h"

namespace koru::tool {

// Does no building itself. It parses two paths, sets up job count and progress, calls BuildGame,
// and reports the errors it collected.
int BuildCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool build SRC_DIR OUT_DIR\n"
        "Builds a game folder from a source tree:\n"
        "  config.ini -> _CONFIG.KRU      scripts/*.S (UTF-8 or cp932) -> kr_scr.kru\n"
        "  pictures/*.png -> kr_gra.kru   music/*.wav -> kr_bgm.kru (M01.wav is music 1;\n"
        "                                   M01.loop holds its loop start in sample frames)\n"
        "  movies/*.mpg -> kr_anim.kru    voice/*.ogg -> kr_cv/   effects/*.ogg -> kr_se/\n"
        "Encoded pictures and music are cached in OUT_DIR/.koru-build, so only what changed\n"
        "is encoded again, on every core; outputs whose bytes are unchanged are not rewritten.\n"
        "Every fault is listed at the end, naming its file (and line), and then nothing is\n"
        "written (exit status 1): besides bad pictures and compile errors, sounds and movies\n"
        "the engine's decoders cannot open, music not named M01.wav..., a loop file without a\n"
        "number, no _start.S, a configuration key given twice, and files of those folders that\n"
        "the build would not read.");
    return 0;
  }
  if (args.size() != 2) return UsageError("build takes SRC_DIR and OUT_DIR");
  GameBuildOptions options;
  // hardware_concurrency() may return 0 when the core count is unknown; max keeps at least one
  // job.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  // The progress bar is drawn only on a terminal, because its "\r" redraws would litter a file or
  // pipe.
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  if (terminal) {
    options.progress = [](const std::string& stage, int done, int total) {
      const int width = 30;
      // Scales done to a 30-character bar: 5 of 20 gives 7 '#' and 23 '.'. A total of 0 shows a
      // full bar.
      const int filled = total > 0 ? done * width / total : width;
      std::fprintf(stderr, "\r%-9s [%s%s] %d/%d", stage.c_str(), std::string(filled, '#').c_str(),
                   std::string(width - filled, '.').c_str(), done, total);
      // A finished stage ends its line, so the next stage's bar starts on a fresh line.
      if (done == total) std::fputc('\n', stderr);
      std::fflush(stderr);
    };
  }
  GameBuildResult result;
  const bool ok = BuildGame(args[0], args[1], options, &result);
  // Collected errors are printed whether or not BuildGame succeeded, before the summary line.
  for (const std::string& error : result.errors) std::fprintf(stderr, "%s\n", error.c_str());
  if (!ok) {
    std::fprintf(stderr, "koru-tool: %zu error%s; nothing was written to %s\n",
                 result.errors.size(), result.errors.size() == 1 ? "" : "s", args[1].c_str());
    return 1;
  }
  std::printf("built %s: %d encoded, %zu files written\n", args[1].c_str(), result.encoded,
              result.written.size());
  return 0;
}

}  // namespace koru::tool
