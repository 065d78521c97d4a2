// The route explorer behind `koru-tool explore`: plays a game headless, with the same engine and
// frame loop as `koru --headless`, again and again, steering autoplay to a different item at each
// choice, click map and pick screen until every branch met has been taken or a budget runs out.
// Along the way it gathers the labels reached, the developer reports raised (with the route that
// leads to them), the endings reached and the runs that stop making progress.
//
// Branch points are told apart by (script, code offset, line, kind, item count); a route is the
// list of items taken at the branch points it meets. The exploration is depth first: at a branch
// point with items not yet taken the run takes the first; once it has ended, the deepest branch
// point with an item left is taken up again with that item. With snapshots the game is saved in
// memory at such a branch point (the save record's bytes and the variables a save does not
// hold) and the next run is loaded from there, in the same engine, as a player loading a save
// would; without them the route is replayed from the start in a new engine. A branch point whose
// items have all been taken is passed with the item taken least often, without a new run.
// Autoplay reads at once (a click as soon as a page is typed or waits), and frames are not drawn
// unless something reads the screen (a transition's capture, a picture for shotDirectory).
//
// Writes only under workDirectory (the runs' settings and saves; a temporary directory removed
// afterwards when empty) and shotDirectory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace koru {

struct ExploreOptions {
  uint32_t seed = 1;              // the game's random generator (Q variables)
  int maxRuns = 1000;             // routes played to their end at most
  int maxFramesPerRun = 200000;   // a run ends here, counted from the start of the game
  int stuckFrames = 1800;         // frames without progress that make a run stuck
  int maxPassedWithoutNews = 16;  // known branch points passed in a row with nothing new
  bool snapshots = true;          // false: replay every route from the start
  std::string workDirectory;      // empty: a new directory under $TMPDIR
  std::string shotDirectory;      // empty: no pictures; else one PNG per branch point
  // Called after every run with the figures so far (the command's progress line).
  std::function<void(int runs, int branchesOpen, int labelsReached, int labelsTotal)> progress;
};

enum class BranchKind { kChoice, kClickMap, kPick };
const char* BranchKindName(BranchKind kind);

struct ExploreBranchPoint {
  std::string script;  // cp932, as the archive names it
  int line = 0;        // source line, counted from 1
  int offset = 0;      // code offset of the script position when the branch was offered
  BranchKind kind = BranchKind::kChoice;
  int items = 0;
  std::vector<int> taken;  // per item: times it was taken (0: never)
  // Per item, what it is: a choice's text, a click map's case text, a pick screen's target
  // ("SCRIPT:LABEL", "heroine N"); empty when not known.
  std::vector<std::string> labels;
  std::string shot;  // the picture written for it, if any
};

// One step of a route: the branch point (an index into ExploreReport::points) and the 0-based
// item taken there.
struct ExploreStep {
  int point = 0;
  int item = 0;
};

struct ExploreLabel {
  std::string script;
  std::string name;
  int line = 0;  // the first source line after the label
  bool reached = false;
};

// A developer report raised while playing, with where it was raised and how to get there.
struct ExploreFinding {
  std::string script;
  int line = 0;         // counted from 1; 0 when the report names no line
  std::string message;  // the report (cp932), without the place the error log puts before it
  std::vector<ExploreStep> route;
  int times = 1;  // runs that raised it
};

enum class RunEnd {
  kGameClear,    // GAMECLR
  kExitGame,     // EXITGAME
  kScriptEnd,    // the story stopped: the end of the start script (or a script error)
  kStuckLoop,    // no wait reached and no new line run for stuckFrames
  kStuckWait,    // a wait that nothing ended for stuckFrames
  kFrameLimit,   // maxFramesPerRun reached
  kKnownGround,  // maxPassedWithoutNews known branch points in a row: the rest is known
  kDiverged      // a replayed route did not meet its branch points again: not deterministic
};
const char* RunEndName(RunEnd end);
bool RunEndIsEnding(RunEnd end);
bool RunEndIsStuck(RunEnd end);

struct ExploreRun {
  std::vector<ExploreStep> route;
  RunEnd end = RunEnd::kScriptEnd;
  std::string script;  // where it ended
  int line = 0;
  int frames = 0;  // game frames from the start of the game to the end of the run
};

struct ExploreReport {
  std::vector<ExploreBranchPoint> points;
  std::vector<ExploreLabel> labels;
  std::vector<ExploreFinding> findings;
  std::vector<ExploreRun> runs;
  bool budgetExhausted = false;  // items were left untried because --runs ran out
  int64_t framesPlayed = 0;      // frames the explorer actually stepped (less with snapshots)
  double seconds = 0;            // wall time of the whole exploration
  std::string divergence;        // non-empty when a replayed route did not play the same again

  int BranchesTotal() const;
  int BranchesTaken() const;
  int LabelsReached() const;
  // True when a report was raised or a run got stuck (the command's exit status 1).
  bool FoundProblems() const;
};

// Explores the game in `gameDirectory`. False, with `error`, when the game cannot be started
// (its start-up failure) or the work directory cannot be made. Raises the process's malloc
// thresholds (pictures come and go every frame; their memory is then reused, not mapped anew)
// and, while it runs, turns the process's durable writes off (SetDurableWrites: the runs' files
// are thrown away). Every picture is decoded once for the whole exploration.
bool ExploreGame(const std::string& gameDirectory, const ExploreOptions& options,
                 ExploreReport* report, std::string* error);

// "TALK(14) choice 1/2 > PICK(9) pick 3/4" (UTF-8), "(start)" for the empty route.
std::string FormatRoute(const ExploreReport& report, const std::vector<ExploreStep>& route);
// The summary: branch points, labels, endings, reports, stuck runs, and a table of every run.
std::string FormatExploreSummary(const ExploreReport& report);
// The whole report as one JSON object (UTF-8).
std::string ExploreReportToJson(const ExploreReport& report);

}  // namespace koru
