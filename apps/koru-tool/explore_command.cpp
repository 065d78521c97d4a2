// koru-tool explore: plays every route of a game headless and reports what it found.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "author/explore.h"
#include "commands.h"
#include "platform/files.h"

namespace koru::tool {
namespace {

// Accepts only text that is entirely a base-10 number within [min, max]. "12x" and "" fail; "-5"
// parses but fails any min of 0 or more. An overflowing value is clamped by strtoll to LLONG_MAX,
// which is above every max passed here, so it is rejected.
bool ParseCount(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

}  // namespace

int ExploreCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool explore [options] GAME_DIR\n"
        "Plays the game headless (the engine and frame loop of koru --headless) again and\n"
        "again, taking a different item at each choice, click map and pick screen, until\n"
        "every branch met has been taken or the budget runs out. Reports the branches and\n"
        "labels reached out of those that exist, every developer report raised (with its\n"
        "script, line and the route that leads there), the endings reached (GAMECLR,\n"
        "EXITGAME, the end of the story) and the runs that stop making progress, then a\n"
        "table of every run. A progress line goes to stderr while it runs.\n"
        "\n"
        "options:\n"
        "  --runs N          routes played to their end at most (default 1000)\n"
        "  --frames N        frames a run may last from the start of the game (default 200000)\n"
        "  --stuck N         frames without a wait or a new line that make a run stuck\n"
        "                    (default 1800)\n"
        "  --seed N          seed of the game's random generator (default 1)\n"
        "  --json FILE       also write the whole report as JSON\n"
        "  --shots DIR       write the frame shown at each branch point as a PNG\n"
        "  --no-snapshots    replay every route from the start instead of loading the game\n"
        "                    saved in memory at its branch point (slower; the same routes)\n"
        "\n"
        "Exit status: 0 when nothing was found, 1 when a report was raised or a run got stuck\n"
        "(or the game cannot be started), 2 on a usage error.");
    return 0;
  }
  ExploreOptions options;
  std::string game, jsonPath;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    long long n = 0;
    // Consumes the next argument as the value only when one exists. A missing or bad value makes
    // the caller return a usage error.
    auto number = [&](long long min, long long max) {
      return i + 1 < args.size() && ParseCount(args[++i], min, max, &n);
    };
    if (a == "--runs") {
      // Every upper limit passed is below INT_MAX, so the cast to int keeps the parsed value.
      if (!number(1, 100000000)) return UsageError("--runs needs a count of at least 1");
      options.maxRuns = static_cast<int>(n);
    } else if (a == "--frames") {
      if (!number(1, 1000000000)) return UsageError("--frames needs a count of at least 1");
      options.maxFramesPerRun = static_cast<int>(n);
    } else if (a == "--stuck") {
      if (!number(1, 1000000000)) return UsageError("--stuck needs a count of at least 1");
      options.stuckFrames = static_cast<int>(n);
    } else if (a == "--seed") {
      // The range covers every uint32_t value, 0 to 4294967295, so the cast keeps the number.
      if (!number(0, 0xFFFFFFFFLL)) return UsageError("--seed needs a number");
      options.seed = static_cast<uint32_t>(n);
    } else if (a == "--json") {
      if (i + 1 >= args.size()) return UsageError("--json needs a file");
      jsonPath = args[++i];
    } else if (a == "--shots") {
      if (i + 1 >= args.size()) return UsageError("--shots needs a directory");
      options.shotDirectory = args[++i];
    } else if (a == "--no-snapshots") {
      options.snapshots = false;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("explore: unknown option " + a);
    } else if (game.empty()) {
      game = a;
    } else {
      return UsageError("explore takes one GAME_DIR");
    }
  }
  if (game.empty()) return UsageError("explore needs GAME_DIR");

  bool progressShown = false;
  // Each call overwrites the same stderr line using "\r". The trailing spaces clear what is left
  // over from a longer earlier line. progressShown records that a line was started, so it can be
  // finished below.
  options.progress = [&progressShown](int runs, int open, int labels, int labelsTotal) {
    std::fprintf(stderr, "\rexplore: %d run%s done, %d branch%s open, %d/%d labels covered   ",
                 runs, runs == 1 ? "" : "s", open, open == 1 ? "" : "es", labels, labelsTotal);
    progressShown = true;
  };
  ExploreReport report;
  std::string error;
  const bool ok = ExploreGame(game, options, &report, &error);
  // Ends the progress line before any error or summary is printed, so they do not share a line
  // with it.
  if (progressShown) std::fputs("\n", stderr);
  if (!ok) return InputError(error);
  std::fputs(FormatExploreSummary(report).c_str(), stdout);
  // The JSON file is written only after a successful run, and after the summary has gone to
  // stdout.
  if (!jsonPath.empty()) {
    const std::string json = ExploreReportToJson(report);
    if (!WriteFileAtomically(jsonPath, json.data(), json.size(), &error)) {
      return InputError(error);
    }
  }
  // Problems found in the game give status 1, the same as a game that cannot be started above.
  return report.FoundProblems() ? 1 : 0;
}

}  // namespace koru::tool
