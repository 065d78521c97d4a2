// koru: plays a game. See `koru --help`.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/registry.h"
#ifdef KORU_HAVE_SDL
#include "platform/sdl/sdl_backend.h"
#endif

namespace {

constexpr char kUsage[] =
    "usage: koru [options] [GAME_DIR]\n"
    "Plays the game in GAME_DIR (default: the current directory when it holds _CONFIG.KRU,\n"
    "else the bundled demo game).\n"
    "\n"
    "options:\n"
    "  --headless            no window: virtual 16 ms clock, scripted input\n"
    "  --frames N            stop after N frames\n"
    "  --input FILE          scripted input for a headless run (see the README)\n"
    "  --shot FRAME:FILE.png write the frame FRAME (from 0) as a PNG; repeatable\n"
    "  --config-dir DIR      where the settings file and the one-instance lock live\n"
    "  --save-dir DIR        where saves and logs go (default: the game's own)\n"
    "  --developer           the developer configuration (also KORU_DEVELOPER=1)\n"
    "  --watch SRC_DIR       (with --developer) recompile and reload the scripts when a\n"
    "                        source in SRC_DIR changes, or on F5; resumes on the same line\n"
    "  --start SCRIPT[:LABEL]\n"
    "                        (with --developer) start the story at that script and label\n"
    "  --seed N              seed of the random generator\n"
    "  --trace               one line per executed script record on stderr\n"
    "  --stamp-first-frame   print the wall clock (ns since the epoch) on stderr when the\n"
    "                        first frame is shown (scripts/start-up-time uses it)\n"
    "  --autoplay[=SEED]     click whenever the story waits; pick choices by SEED\n"
    "  --audio-out FILE.wav  headless: write everything mixed as 16-bit stereo 44100 Hz PCM\n"
    "  --help                this text\n";

// Prints the message and then the whole usage text to stderr. Exit status 2 marks a command-line
// mistake, while failures during the run return 1.
int Usage(const std::string& message) {
  std::fprintf(stderr, "koru: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// The whole text must be a decimal integer within [min, max]. "12x" fails on the trailing
// character, while "+5" and leading spaces are accepted by strtoll. On overflow strtoll clamps to
// the long long limits, which fall outside every range used here, so such values are rejected.
bool ParseNumber(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

// Same /proc/self/exe lookup, cut at the last '/'. A path with no slash gives ".".
std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

int Play(int argc, char** argv) {
  koru::EngineOptions options;
  koru::HeadlessOptions headless;
  bool wantHeadless = false;
  bool framesGiven = false;
  std::string inputPath;
  const char* developerEnv = std::getenv("KORU_DEVELOPER");
  // Only the exact value "1" turns on the developer configuration. The --developer option can also
  // turn it on, but nothing on the command line turns it off.
  options.developer = developerEnv && std::strcmp(developerEnv, "1") == 0;

  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as this option's value and advances i past it. It returns false when
    // the option is the last argument.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--headless") {
      wantHeadless = true;
    } else if (a == "--frames") {
      // The range 0..1000000000 fits in int, so the cast below cannot overflow.
      if (!value(&v) || !ParseNumber(v, 0, 1000000000, &n)) return Usage("--frames needs a count");
      options.maxFrames = static_cast<int>(n);
      framesGiven = true;
    } else if (a == "--input") {
      if (!value(&inputPath)) return Usage("--input needs a file");
    } else if (a == "--shot") {
      size_t colon;
      // Splits at the first colon only, so the file name may contain colons. "120:a.png" means
      // frame 120 and file "a.png", while "120:" is rejected because colon + 1 reaches the end.
      // Repeated --shot options add up.
      if (!value(&v) || (colon = v.find(':')) == std::string::npos ||
          !ParseNumber(v.substr(0, colon), 0, 1000000000, &n) || colon + 1 >= v.size()) {
        return Usage("--shot needs FRAME:FILE.png");
      }
      headless.shots.push_back(koru::HeadlessShot{static_cast<int>(n), v.substr(colon + 1)});
    } else if (a == "--config-dir") {
      if (!value(&options.settingsDirectory)) return Usage("--config-dir needs a directory");
    } else if (a == "--save-dir") {
      if (!value(&options.saveDirectory)) return Usage("--save-dir needs a directory");
    } else if (a == "--developer") {
      options.developer = true;
    } else if (a == "--watch") {
      if (!value(&options.watchDirectory)) return Usage("--watch needs a source directory");
    } else if (a == "--start") {
      if (!value(&options.startTarget) || options.startTarget.empty()) {
        return Usage("--start needs SCRIPT or SCRIPT:LABEL");
      }
    } else if (a == "--seed") {
      // The range fits uint32_t exactly. seedGiven separates an explicit seed of 0 from no seed at
      // all.
      if (!value(&v) || !ParseNumber(v, 0, 0xFFFFFFFFLL, &n)) return Usage("--seed needs a number");
      options.seed = static_cast<uint32_t>(n);
      options.seedGiven = true;
    } else if (a == "--autoplay" || a.rfind("--autoplay=", 0) == 0) {
      options.autoplay = true;
      // "--autoplay" is 10 characters long. A longer argument is "--autoplay=…", and substr(11) is
      // the text after '='. A bare "--autoplay=" leaves empty text, which ParseNumber rejects.
      // Without a seed, autoplaySeed keeps its default.
      if (a.size() > 10) {
        if (!ParseNumber(a.substr(11), 0, 0xFFFFFFFFLL, &n)) {
          return Usage("--autoplay=SEED needs a number");
        }
        options.autoplaySeed = static_cast<uint32_t>(n);
      }
    } else if (a == "--audio-out") {
      if (!value(&headless.audioOutPath) || headless.audioOutPath.empty()) {
        return Usage("--audio-out needs a file");
      }
    } else if (a == "--trace") {
      options.trace = true;
    } else if (a == "--stamp-first-frame") {
      options.stampFirstFrame = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (options.gameDirectory.empty()) {
      options.gameDirectory = a;
    } else {
      return Usage("only one GAME_DIR may be given");
    }
  }

  // The input script is read after the whole loop, so where --input appears among the options does
  // not matter.
  if (!inputPath.empty()) {
    std::vector<uint8_t> data;
    std::string error;
    if (!koru::ReadWholeFile(inputPath, &data, &error, 64u << 20)) {
      std::fprintf(stderr, "koru: %s\n", error.c_str());
      return 1;
    }
    if (!koru::ParseInputScript(std::string(data.begin(), data.end()), &headless.events, &error)) {
      std::fprintf(stderr, "koru: %s: %s\n", inputPath.c_str(), error.c_str());
      return 1;
    }
  }
  if (options.settingsDirectory.empty())
    options.settingsDirectory = koru::DefaultSettingsDirectory();
  if (options.gameDirectory.empty()) {
    // The demo game: beside the program in a build tree, under share/koru/demo when installed.
    const std::string beside = koru::JoinPath(ExecutableDirectory(), "demo-game");
    const std::string installed = koru::JoinPath(ExecutableDirectory(), "../share/koru/demo");
    // Used only when no GAME_DIR was given. The order is the current folder, then beside the
    // program, then the installed copy. If none holds _CONFIG.KRU, the folder beside the program
    // is used anyway.
    options.fallbackDirectory = !koru::FindFileNoCase(".", "_CONFIG.KRU").empty()      ? "."
                                : !koru::FindFileNoCase(beside, "_CONFIG.KRU").empty() ? beside
                                : !koru::FindFileNoCase(installed, "_CONFIG.KRU").empty()
                                    ? installed
                                    : beside;
  }

  // These checks run after parsing, so "--watch DIR --developer" in either order is accepted, and
  // so is KORU_DEVELOPER=1.
  if (!options.watchDirectory.empty() && !options.developer) {
    return Usage("--watch works with --developer only");
  }
  if (!options.startTarget.empty() && !options.developer) {
    return Usage("--start works with --developer only");
  }
  // This tests only the explicit --headless flag. The headless run used when no display is found
  // does not satisfy it.
  if (!headless.audioOutPath.empty() && !wantHeadless) {
    return Usage("--audio-out works with --headless only");
  }

  std::unique_ptr<koru::Backend> backend;
  std::string noDisplayNotice;
#ifdef KORU_HAVE_SDL
  if (!wantHeadless) {
    // Holds the reason if SDL is never tried; otherwise it is passed to MakeSdlBackend.
    std::string why = "DISPLAY and WAYLAND_DISPLAY are not set";
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
#ifdef __EMSCRIPTEN__
    // In a browser page the canvas is the window.
    x11 = "page";
#endif
    // A display counts only when at least one of the two variables is set and not empty.
    if ((x11 && *x11) || (wayland && *wayland)) backend = koru::MakeSdlBackend(&why);
#ifdef __EMSCRIPTEN__
    // A browser page has no headless fallback, so a failed SDL backend ends the run with status 1.
    if (!backend) {
      std::fprintf(stderr, "koru: %s\n", why.c_str());
      return 1;
    }
#endif
    if (!backend) {
      // No display: play headless for a while so that `make run` still shows something.
      std::string frames = koru::JoinPath(ExecutableDirectory(), "run-frames");
      koru::MakeDirectories(frames);
      // 600 frames unless --frames was given. With 600 frames and no --shot, the loop below writes
      // frames 0, 100, …, 500 as frame-0000.png to frame-0500.png.
      if (!framesGiven) options.maxFrames = 600;
      if (headless.shots.empty()) {
        for (int f = 0; f < options.maxFrames; f += 100) {
          char name[32];
          std::snprintf(name, sizeof name, "frame-%04d.png", f);
          headless.shots.push_back(koru::HeadlessShot{f, koru::JoinPath(frames, name)});
        }
      }
      // Printed only after a run that ends with kExitOk.
      noDisplayNotice = "koru: no display (" + why + "); played headless for " +
                        std::to_string(options.maxFrames) + " frames, frames written to " + frames +
                        "\n";
    }
  }
#endif
  // Keeps a plain pointer before ownership moves into the Platform, so that screenshot and audio
  // errors can be read after the run. It stays null when the SDL backend is used, and it stays
  // valid because platform lives until Play returns.
  koru::HeadlessBackend* headlessBackend = nullptr;
  if (!backend) {
    auto made = std::make_unique<koru::HeadlessBackend>(headless);
    headlessBackend = made.get();
    backend = std::move(made);
  }

  koru::Platform platform(std::move(backend));
  int status = 0;
  try {
    koru::Engine engine(platform, options);
    status = engine.RunEngine();
    // A failed run reports the engine's start-up error text.
    if (status != koru::kExitOk) {
      std::fprintf(stderr, "koru: %s\n", engine.StartUpError().c_str());
    } else if (!noDisplayNotice.empty()) {
      std::fputs(noDisplayNotice.c_str(), stderr);
    }
  } catch (const std::exception& e) {
    // The one exception box: whatever escapes the engine is shown, then the process ends.
    std::fprintf(stderr, "koru: unexpected error: %s\n", e.what());
    // Shown through the backend the engine ran on, and the run then ends with status 1.
    platform.backend().ShowMessageBox("KORU", std::string("unexpected error: ") + e.what());
    return 1;
  }
  if (headlessBackend) {
    for (const std::string& error : headlessBackend->ShotErrors()) {
      std::fprintf(stderr, "koru: screenshot not written: %s\n", error.c_str());
    }
    // Screenshot or audio errors turn a successful status 0 into 1, but a nonzero status from the
    // engine is kept.
    if (!headlessBackend->ShotErrors().empty() && status == 0) status = 1;
    for (const std::string& error : headlessBackend->AudioErrors()) {
      std::fprintf(stderr, "koru: audio file not written: %s\n", error.c_str());
    }
    if (!headlessBackend->AudioErrors().empty() && status == 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Play does all the work. main only passes its status on as the process exit status.
  const int status = Play(argc, argv);
#ifdef __EMSCRIPTEN__
  // In a page, main has been suspended and resumed at every frame; its return then reaches no
  // caller, so the page learns the status (and the end of the run) from an explicit exit.
  std::exit(status);
#endif
  return status;
}
