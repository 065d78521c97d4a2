// [SECTION] The report's figures and names
// [SECTION] Labels and reports
// [SECTION] The explorer: runs, the chooser, the frame and record hooks
// [SECTION] ExploreGame
// [SECTION] Text and JSON
#include "author/explore.h"

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "archive/archives.h"
#include "author/json_text.h"
#include "core/engine.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"
#include "save/page_history.h"
#include "screens/pick_screen.h"
#include "screens/pick_screen_state.h"
#include "screens/system_menu.h"
#include "script/compiled_script.h"
#include "script/interpreter.h"
#include "script/opcodes.h"
#include "script/script_state.h"

namespace koru {

// [SECTION] The report's figures and names

const char* BranchKindName(BranchKind kind) {
  switch (kind) {
    case BranchKind::kChoice:
      return "choice";
    case BranchKind::kClickMap:
      return "clickmap";
    case BranchKind::kPick:
      return "pick";
  }
  return "?";
}

const char* RunEndName(RunEnd end) {
  switch (end) {
    case RunEnd::kGameClear:
      return "GAMECLR";
    case RunEnd::kExitGame:
      return "EXITGAME";
    case RunEnd::kScriptEnd:
      return "script end";
    case RunEnd::kStuckLoop:
      return "stuck: loop";
    case RunEnd::kStuckWait:
      return "stuck: wait";
    case RunEnd::kFrameLimit:
      return "frame limit";
    case RunEnd::kKnownGround:
      return "known ground";
    case RunEnd::kDiverged:
      return "diverged";
  }
  return "?";
}

bool RunEndIsEnding(RunEnd end) {
  return end == RunEnd::kGameClear || end == RunEnd::kExitGame || end == RunEnd::kScriptEnd;
}

bool RunEndIsStuck(RunEnd end) { return end == RunEnd::kStuckLoop || end == RunEnd::kStuckWait; }

int ExploreReport::BranchesTotal() const {
  int n = 0;
  for (const ExploreBranchPoint& p : points) n += p.items;
  return n;
}

int ExploreReport::BranchesTaken() const {
  int n = 0;
  for (const ExploreBranchPoint& p : points) {
    n += static_cast<int>(std::count_if(p.taken.begin(), p.taken.end(), [](int t) { return t; }));
  }
  return n;
}

int ExploreReport::LabelsReached() const {
  return static_cast<int>(
      std::count_if(labels.begin(), labels.end(), [](const ExploreLabel& l) { return l.reached; }));
}

bool ExploreReport::FoundProblems() const {
  return !findings.empty() || !divergence.empty() ||
         std::any_of(runs.begin(), runs.end(), [](const ExploreRun& r) {
           return RunEndIsStuck(r.end) || r.end == RunEnd::kDiverged;
         });
}

namespace {

// Frames in a row that run the interpreter's whole record budget without a new line before a
// run counts as stuck in a loop (a second of play with not one frame let through).
constexpr int kSpinningFrames = 60;

// [SECTION] Labels and reports

// Every label of every script in the game's script archives, with the line it stands on.
struct ScriptLabels {
  std::vector<int> labelAt;  // by code offset: index into ExploreReport::labels, or -1
};

void ListLabels(const std::string& gameDirectory, ExploreReport* report,
                std::unordered_map<std::string, ScriptLabels>* byScript) {
  ErrorReporter reporter;
  reporter.echo = false;
  ArchiveSet archives;
  ArchivePaths paths;
  paths.gameDirectory = gameDirectory;
  paths.tempDirectory = "/tmp/";
  OpenArchives(archives, paths, reporter);
  std::vector<std::string> seen;
  for (const ArchiveIndex& archive : archives.scripts) {
    for (const std::string& name : archive.names) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      ScriptSlot slot;
      if (LoadScriptEntry(archives, name, slot, reporter) != 0) continue;
      ScriptLabels& labels = (*byScript)[name];
      labels.labelAt.assign(slot.code.size() + 1, -1);
      for (size_t i = 0; i < slot.labelNames.size() && i < slot.labelOffsets.size(); ++i) {
        const size_t offset = slot.labelOffsets[i];
        if (offset >= labels.labelAt.size()) continue;
        RecordHeader header;
        ExploreLabel label;
        label.script = name;
        label.name = slot.labelNames[i];
        label.line = ReadRecordHeader(slot.code, offset, &header) ? header.line + 1 : 0;
        labels.labelAt[offset] = static_cast<int>(report->labels.size());
        report->labels.push_back(label);
      }
    }
  }
}

// What each item of a branch point is, for the report: the texts of the open case block (a
// choice or a click map), the targets of a pick screen's items.
std::vector<std::string> ItemLabels(Engine& engine, BranchKind kind, int count) {
  std::vector<std::string> labels;
  const GameState& state = engine.state;
  if (kind != BranchKind::kPick) {
    const ScriptState& script = state.script;
    for (int depth : {script.blockDepth, script.blockDepth - 1}) {
      if (depth < 0 || depth >= kCaseDepths || script.choiceCount[size_t(depth)] != count) continue;
      for (int i = 0; i < count && i < kMaxCases; ++i) {
        labels.push_back(script.choiceTexts[size_t(depth)][size_t(i)]);
      }
      break;
    }
    return labels;
  }
  const PickScreenState& pick = state.pick;
  for (const PickPoint& point : PickScreenPoints(engine)) {
    std::string label;
    if (pick.mode == kPickHeroineSelect) {
      label = "heroine " + std::to_string(point.item);
    } else if (point.item >= 1 && point.item <= kPickGroups * kPickGroupSlots) {
      const int slot = point.item - 1;
      const int location =
          pick.slotLocations[size_t(slot / kPickGroupSlots)][size_t(slot % kPickGroupSlots)];
      if (location > 0 && location < kPickLocations)
        label = pick.locations[size_t(location)].target;
    } else {
      label = "button " + std::to_string(point.item);
    }
    labels.push_back(label);
  }
  if (static_cast<int>(labels.size()) != count) labels.clear();
  return labels;
}

// [SECTION] The explorer: runs, the chooser, the frame and record hooks

struct PointKey {
  std::string script;
  int offset;
  int line;
  int kind;
  int items;
  bool operator<(const PointKey& o) const {
    return std::tie(script, offset, line, kind, items) <
           std::tie(o.script, o.offset, o.line, o.kind, o.items);
  }
};

// What one run carries: the route so far, the route it must replay first, and what the progress
// and ending checks have seen.
struct RunState {
  std::vector<ExploreStep> route;
  std::vector<ExploreStep> prefix;  // replayed (or resumed) before the run takes its own way
  size_t prefixUsed = 0;
  bool ended = false;
  std::string lastScript;
  int lastLine = 0;
  int passedKnown = 0;  // known branch points passed in a row with nothing new
  uint64_t signature = 0;
  bool newLine = false;
  int lastProgressFrame = 0;
  int recordsThisFrame = 0;
  int spinningFrames = 0;  // frames in a row that ran the interpreter's whole record budget
  int frameOrigin = 0;     // engine frame at which this run's game started (frames = now - origin)
  uint32_t stamp = 1;      // lines run in this run carry it (ScriptCoverage::lineStamp)
  // Records run that offer a choice, a click map or a pick screen, and their count at the last
  // choice made: autoplay asks again when its click did not take, and the same offer must then
  // get the same item.
  int offers = 0;
  int offersAtLastChoice = -1;
  ExploreStep lastChoice;
};

// A branch point whose other items are still to be played: the run as it stood there and, with
// snapshots, the game saved there (slot-file bytes and the variables a slot does not hold).
struct Snapshot {
  int point = 0;
  int frames = 0;  // the run's frames when it got there
  RunState run;
  KeptGame game;  // nothing kept: replay the route from the start
  std::unique_ptr<Variables> vars;
};

struct ScriptCoverage {
  const ScriptLabels* labels = nullptr;
  std::vector<uint32_t> lineStamp;  // by line index: the run that last ran it
};

class Explorer {
 public:
  Explorer(std::string gameDirectory, ExploreOptions options, ExploreReport* report)
      : game_(std::move(gameDirectory)), options_(std::move(options)), report_(*report) {}

  bool Start(std::string* error) {
    ListLabels(game_, &report_, &labels_);
    if (options_.workDirectory.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/koru-explore-XXXXXX";
      std::vector<char> buffer(pattern.begin(), pattern.end());
      buffer.push_back('\0');
      if (!::mkdtemp(buffer.data())) {
        *error = "cannot make a work directory: " + std::string(std::strerror(errno));
        return false;
      }
      work_ = buffer.data();
      madeWork_ = true;
    } else {
      work_ = options_.workDirectory;
    }
    if (!options_.shotDirectory.empty() && !MakeDirectories(options_.shotDirectory)) {
      *error = "cannot make the directory " + options_.shotDirectory;
      return false;
    }
    return true;
  }

  void Finish() {
    std::error_code ignored;
    std::filesystem::remove_all(JoinPath(work_, "c"), ignored);
    std::filesystem::remove_all(JoinPath(work_, "s"), ignored);
    if (madeWork_) std::filesystem::remove(work_, ignored);
  }

  // Engines are started while a run needs one: with snapshots one engine plays every run that
  // can resume from a saved game; without them each run is a new engine replaying its route.
  bool Run(std::string* error) {
    do {
      needEngine_ = false;
      if (!PlayEngine(error)) return false;
    } while (needEngine_);
    return true;
  }

 private:
  void ClearWork() {
    std::error_code ignored;
    std::filesystem::remove_all(JoinPath(work_, "c"), ignored);
    std::filesystem::remove_all(JoinPath(work_, "s"), ignored);
    MakeDirectories(JoinPath(work_, "c"));
    MakeDirectories(JoinPath(work_, "s"));
  }

  // One engine from start-up until its loop ends. Every engine starts from the same empty
  // settings and save folders, as a first start of the game would.
  bool PlayEngine(std::string* error) {
    ClearWork();
    HeadlessOptions headless;
    headless.drawOnlyShotFrames = true;
    Platform platform(std::make_unique<HeadlessBackend>(headless));
    // Every run shows the same pictures again: each is decoded once for the whole exploration.
    platform.SetPictureMemo(pictures_);
    // Without pictures to write, no pixel of any run is ever looked at.
    if (options_.shotDirectory.empty()) platform.SetPixelsUnseen();
    EngineOptions eo;
    eo.gameDirectory = game_;
    eo.settingsDirectory = JoinPath(work_, "c");
    eo.saveDirectory = JoinPath(work_, "s");
    eo.developer = true;  // the error reporter speaks only in the developer configuration
    eo.seedGiven = true;
    eo.seed = options_.seed;
    eo.autoplay = true;
    eo.autoplaySeed = options_.seed;
    eo.sceneThumbnails = false;  // the runs' saves are never shown
    eo.frameHook = [this](Engine& engine) { return OnFrame(engine); };
    eo.recordHook = [this](Engine& engine, int slot, int32_t position, int line, int opcode) {
      OnRecord(engine, slot, position, line, opcode);
    };
    Engine engine(platform, eo);
    engine.reporter.echo = false;
    AutoplayState& autoplay = engine.Autoplay();
    autoplay.chooser = [this](Engine& e, AutoplayBranch kind, int count) {
      return Choose(e, kind, count);
    };
    autoplay.pageFrames = 1;
    autoplay.choiceFrames = 3;  // away, onto the item, then the click
    autoplay.endFrames = 1;
    autoplay.clickThroughTyping = true;
    logLinesSeen_ = 0;
    endAsked_ = false;
    firstFrame_ = true;
    hookEnded_ = false;
    current_ = nullptr;
    const int status = engine.RunEngine();
    if (status != kExitOk) {
      *error = engine.StartUpError();
      return false;
    }
    // The loop ended without the frame hook: the game quit on its own (EXITGAME is seen
    // earlier). What is left to play needs a new engine.
    if (!hookEnded_ && EndRun(engine, RunEnd::kScriptEnd)) needEngine_ = true;
    return true;
  }

  void Progress() {
    if (!options_.progress) return;
    options_.progress(static_cast<int>(report_.runs.size()),
                      report_.BranchesTotal() - report_.BranchesTaken(), report_.LabelsReached(),
                      static_cast<int>(report_.labels.size()));
  }

  int RunFrames(const Engine& engine) const {
    return engine.state.timing.frameCount - run_.frameOrigin;
  }

  // Records the run that ended and prepares the next one. True when there is a next one.
  bool EndRun(Engine& engine, RunEnd end) {
    CollectReports(engine);
    run_.ended = true;
    ExploreRun run;
    run.route = run_.route;
    run.end = run_.prefixUsed < run_.prefix.size() ? RunEnd::kDiverged : end;
    if (run.end == RunEnd::kDiverged && report_.divergence.empty()) {
      report_.divergence = "a replayed route ended before its last branch point: " +
                           FormatRoute(report_, run_.prefix);
    }
    run.script = run_.lastScript;
    run.line = run_.lastLine;
    run.frames = RunFrames(engine);
    report_.runs.push_back(std::move(run));
    Progress();
    return PrepareNextRun();
  }

  // The deepest branch point with an item not yet taken becomes the next run: its route, and the
  // item it is for. False when none is left or the run budget is spent.
  bool PrepareNextRun() {
    while (!stack_.empty()) {
      Snapshot& top = stack_.back();
      const int item = FirstUntried(top.point);
      if (item < 0) {
        stack_.pop_back();
        continue;
      }
      if (static_cast<int>(report_.runs.size()) >= options_.maxRuns) {
        report_.budgetExhausted = true;
        return false;
      }
      RunState next = top.run;
      next.stamp = ++stamp_;
      next.prefix = next.route;
      next.prefix.push_back(ExploreStep{top.point, item});
      next.prefixUsed = top.game.packed.empty() ? 0 : next.route.size();
      if (top.game.packed.empty()) next.route.clear();
      run_ = std::move(next);
      resume_ = top.game.packed.empty() ? nullptr : &top;
      return true;
    }
    return false;
  }

  // The next run starts: from the saved game when there is one (in this engine), else from the
  // start (a new engine).
  bool StartPreparedRun(Engine& engine) {
    if (resume_ == nullptr) {
      needEngine_ = true;
      return false;
    }
    const Snapshot& snapshot = *resume_;
    resume_ = nullptr;
    // The run that ended may have left a question open (EXITGAME asks before the game ends).
    if (engine.state.modes.confirmOpen != 0) ClosePanel(engine);
    engine.state.timing.quitRequested = 0;
    ResumeKeptGame(engine, snapshot.game);
    // The explorer plays every branch from the same ground: the global banks a kept game leaves
    // alone (read and gallery flags, G, E, B20000..) go back to what they were too.
    const std::array<int32_t, kSBankSize> s = engine.state.vars.s;
    engine.state.vars = *snapshot.vars;
    engine.state.vars.s = s;
    AutoplayState& autoplay = engine.Autoplay();
    autoplay.target = 0;
    autoplay.waited = 0;
    autoplay.releaseNext = false;
    engine.platform.Input().mouseButtons = 0;
    const int frame = engine.state.timing.frameCount;
    run_.frameOrigin = frame - snapshot.frames;
    run_.lastProgressFrame = frame;
    run_.signature = 0;
    logLinesSeen_ = engine.reporter.ErrorEntries().size();
    return true;
  }

  void CollectReports(Engine& engine) {
    const std::vector<ErrorLogEntry>& log = engine.reporter.ErrorEntries();
    for (; logLinesSeen_ < log.size(); ++logLinesSeen_) {
      const ErrorLogEntry& entry = log[logLinesSeen_];
      ExploreFinding finding;
      finding.script = entry.place.script;
      finding.line = entry.place.script.empty() ? 0 : entry.place.line + 1;
      finding.message = entry.message;
      auto same = std::find_if(report_.findings.begin(), report_.findings.end(),
                               [&](const ExploreFinding& f) {
                                 return f.message == finding.message &&
                                        f.script == finding.script && f.line == finding.line;
                               });
      if (same != report_.findings.end()) {
        ++same->times;
        continue;
      }
      finding.route = run_.route;
      report_.findings.push_back(std::move(finding));
      run_.passedKnown = 0;
    }
  }

  void OnRecord(Engine& engine, int slot, int32_t position, int line, int opcode) {
    if (slot != 0) return;
    ++run_.recordsThisFrame;
    const std::string& name = engine.state.slots[0].name;
    if (!current_ || name != currentName_) {
      currentName_ = name;
      current_ = &coverage_[name];
      if (!current_->labels) {
        auto found = labels_.find(name);
        static const ScriptLabels kNone;
        current_->labels = found != labels_.end() ? &found->second : &kNone;
      }
    }
    run_.lastScript = name;
    run_.lastLine = line + 1;
    if (line >= 0) {
      if (static_cast<size_t>(line) >= current_->lineStamp.size()) {
        current_->lineStamp.resize(size_t(line) + 64, 0);
      }
      if (current_->lineStamp[size_t(line)] != run_.stamp) {
        current_->lineStamp[size_t(line)] = run_.stamp;
        run_.newLine = true;
      }
    }
    const std::vector<int>& at = current_->labels->labelAt;
    if (position >= 0 && static_cast<size_t>(position) < at.size() && at[size_t(position)] >= 0) {
      ExploreLabel& label = report_.labels[size_t(at[size_t(position)])];
      if (!label.reached) {
        label.reached = true;
        run_.passedKnown = 0;
      }
    }
    if (opcode == kOpSelect || opcode == kOpClickMap || opcode == kOpMap) ++run_.offers;
    if (run_.ended || endAsked_) return;
    if (opcode == kOpGameClr) AskEnd(RunEnd::kGameClear);
    if (opcode == kOpExitGame) AskEnd(RunEnd::kExitGame);
  }

  // The run ends at the start of the next frame, where the loop can be left.
  void AskEnd(RunEnd end) {
    endAsked_ = true;
    askedEnd_ = end;
  }

  // Ends the run; true when the loop goes on with the next run in this engine.
  bool EndAndGoOn(Engine& engine, RunEnd end) {
    endAsked_ = false;
    hookEnded_ = !EndRun(engine, end) || !StartPreparedRun(engine);
    return !hookEnded_;
  }

  bool OnFrame(Engine& engine) {
    ++report_.framesPlayed;
    if (firstFrame_) {
      firstFrame_ = false;
      run_.frameOrigin = engine.state.timing.frameCount;
      run_.lastProgressFrame = run_.frameOrigin;
      if (resume_ != nullptr) StartPreparedRun(engine);
      run_.ended = false;
    }
    // Frames are not drawn (nobody looks at them), but the draws recorded since the last
    // drawing keep the pictures they use alive: drawing now and then lets those go.
    if (report_.framesPlayed % 256 == 0) engine.platform.ScreenPixels();
    CollectReports(engine);
    const GameState& state = engine.state;
    const Modes& modes = state.modes;
    if (endAsked_) return EndAndGoOn(engine, askedEnd_);
    if (modes.gameMode == kModeIdle) return EndAndGoOn(engine, RunEnd::kScriptEnd);
    // Progress: a line this run has not run before, or a change in what the game waits for.
    const uint64_t signature =
        uint64_t(modes.gameMode) ^ (uint64_t(modes.waitState) << 4) ^
        (uint64_t(modes.screenOverlay) << 8) ^ (uint64_t(modes.confirmOpen) << 16) ^
        (uint64_t(modes.busyState) << 24) ^ (uint64_t(modes.typingState != 0) << 28) ^
        (uint64_t(state.pick.open) << 29) ^ (uint64_t(state.roll.ringPosition) << 32) ^
        (uint64_t(state.choice.choiceCount) << 48) ^ (uint64_t(state.choice.regionCount) << 56);
    const int frame = state.timing.frameCount;
    // A script that runs the interpreter's whole budget of records frame after frame without a
    // new line is a loop without a wait, whatever else changes: the player sees a frozen game.
    const bool spinning = run_.recordsThisFrame >= kMaxRecordsPerFrame / 2 && !run_.newLine;
    run_.spinningFrames = spinning ? run_.spinningFrames + 1 : 0;
    run_.recordsThisFrame = 0;
    if (run_.spinningFrames >= kSpinningFrames) {
      return EndAndGoOn(engine, RunEnd::kStuckLoop);
    }
    if (signature != run_.signature || run_.newLine) run_.lastProgressFrame = frame;
    run_.signature = signature;
    run_.newLine = false;
    if (frame - run_.lastProgressFrame >= options_.stuckFrames) {
      const bool waiting = modes.waitState != kWaitNone || modes.waitTimer > 0 ||
                           modes.busyState != 0 || modes.gameMode != kModeScript ||
                           modes.screenOverlay != 0 || modes.confirmOpen != 0 ||
                           modes.typingState != 0;
      return EndAndGoOn(engine, waiting ? RunEnd::kStuckWait : RunEnd::kStuckLoop);
    }
    if (RunFrames(engine) >= options_.maxFramesPerRun) {
      return EndAndGoOn(engine, RunEnd::kFrameLimit);
    }
    return true;
  }

  int PointIndex(Engine& engine, AutoplayBranch kind, int count) {
    const GameState& state = engine.state;
    PointKey key{state.slots[0].name, state.script.position[0], state.script.line[0] + 1,
                 static_cast<int>(kind), count};
    auto found = pointIndex_.find(key);
    if (found != pointIndex_.end()) return found->second;
    ExploreBranchPoint point;
    point.script = key.script;
    point.line = key.line;
    point.offset = key.offset;
    point.kind = static_cast<BranchKind>(key.kind);
    point.items = count;
    point.taken.assign(size_t(count), 0);
    point.labels = ItemLabels(engine, point.kind, count);
    const int index = static_cast<int>(report_.points.size());
    if (!options_.shotDirectory.empty()) {
      char name[48];
      std::snprintf(name, sizeof name, "%03d-%s", index + 1, BranchKindName(point.kind));
      point.shot = JoinPath(options_.shotDirectory, std::string(name) + ".png");
      std::string why;
      if (!WritePng(point.shot, engine.platform.ScreenPixels(), engine.platform.ScreenWidth(),
                    engine.platform.ScreenHeight(), false, &why)) {
        point.shot.clear();
      }
    }
    report_.points.push_back(std::move(point));
    pointIndex_[key] = index;
    run_.passedKnown = 0;
    return index;
  }

  int FirstUntried(int point) const {
    const std::vector<int>& taken = report_.points[size_t(point)].taken;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (taken[i] == 0) return static_cast<int>(i);
    }
    return -1;
  }

  int Take(int point, int item) {
    ++report_.points[size_t(point)].taken[size_t(item)];
    run_.route.push_back(ExploreStep{point, item});
    return item;
  }

  int Choose(Engine& engine, AutoplayBranch kind, int count) {
    const int point = PointIndex(engine, kind, count);
    if (run_.offers == run_.offersAtLastChoice && run_.lastChoice.point == point) {
      return run_.lastChoice.item;
    }
    const int item = ChooseNew(engine, point, count);
    run_.offersAtLastChoice = run_.offers;
    run_.lastChoice = ExploreStep{point, item};
    return item;
  }

  int ChooseNew(Engine& engine, int point, int count) {
    // A replayed or resumed route first takes the items it was made of.
    if (run_.prefixUsed < run_.prefix.size()) {
      const ExploreStep step = run_.prefix[run_.prefixUsed++];
      if (step.point != point || step.item >= count) {
        if (report_.divergence.empty()) {
          report_.divergence =
              "a replayed route met another branch point: " + FormatRoute(report_, run_.prefix) +
              " met " + FormatRoute(report_, {ExploreStep{point, 0}});
        }
        run_.prefixUsed = run_.prefix.size();
        AskEnd(RunEnd::kDiverged);
        return 0;
      }
      if (run_.prefixUsed < run_.prefix.size()) {
        run_.route.push_back(step);
        return step.item;
      }
      run_.passedKnown = 0;
      return Take(point, step.item);
    }
    int item = FirstUntried(point);
    if (item < 0) {
      // Every item taken already: the one taken least often, and no new run.
      const std::vector<int>& taken = report_.points[size_t(point)].taken;
      item = static_cast<int>(std::min_element(taken.begin(), taken.end()) - taken.begin());
      if (++run_.passedKnown >= options_.maxPassedWithoutNews) AskEnd(RunEnd::kKnownGround);
      return Take(point, item);
    }
    run_.passedKnown = 0;
    const bool more = std::count(report_.points[size_t(point)].taken.begin(),
                                 report_.points[size_t(point)].taken.end(), 0) > 1;
    if (more) {
      // The other items are played later, from here: the state is kept (or the route, to be
      // replayed from the start).
      Snapshot snapshot;
      snapshot.point = point;
      snapshot.frames = RunFrames(engine);
      snapshot.run = run_;
      if (options_.snapshots && KeepGame(engine, &snapshot.game)) {
        snapshot.vars = std::make_unique<Variables>(engine.state.vars);
      } else {
        snapshot.game = KeptGame{};
      }
      stack_.push_back(std::move(snapshot));
    }
    return Take(point, item);
  }

  std::string game_;
  ExploreOptions options_;
  ExploreReport& report_;
  std::string work_;
  bool madeWork_ = false;
  std::unordered_map<std::string, ScriptLabels> labels_;
  std::unordered_map<std::string, ScriptCoverage> coverage_;
  ScriptCoverage* current_ = nullptr;
  std::string currentName_;
  std::map<PointKey, int> pointIndex_;
  std::shared_ptr<PictureMemo> pictures_ = std::make_shared<PictureMemo>();
  std::vector<Snapshot> stack_;  // the branch points with items left, deepest last
  const Snapshot* resume_ = nullptr;
  RunState run_;
  uint32_t stamp_ = 1;
  size_t logLinesSeen_ = 0;
  bool endAsked_ = false;
  RunEnd askedEnd_ = RunEnd::kScriptEnd;
  bool firstFrame_ = true;
  bool hookEnded_ = false;  // the engine's loop was ended by the explorer, not by the game
  bool needEngine_ = false;
};

}  // namespace

// [SECTION] ExploreGame

bool ExploreGame(const std::string& gameDirectory, const ExploreOptions& options,
                 ExploreReport* report, std::string* error) {
  *report = ExploreReport{};
  if (FindFileNoCase(gameDirectory, "_CONFIG.KRU").empty()) {
    *error = gameDirectory + ": no _CONFIG.KRU (not a game folder)";
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  // Pictures come and go every frame: kept in the heap instead of mapped afresh each time, their
  // memory is not zeroed page by page again.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1024 << 20);
  // The runs' settings and saves are thrown away afterwards: they need not reach the disk (the
  // game writes its automatic saves at every branch), only be written whole.
  struct NotDurable {
    bool was = DurableWrites();
    NotDurable() { SetDurableWrites(false); }
    ~NotDurable() { SetDurableWrites(was); }
  } notDurable;
  Explorer explorer(gameDirectory, options, report);
  if (!explorer.Start(error)) return false;
  const bool ok = explorer.Run(error);
  explorer.Finish();
  report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}

// [SECTION] Text and JSON

namespace {

std::string Utf8(const std::string& cp932) { return Cp932ToUtf8(cp932); }

// `line` counts from 1, 0 for none.
std::string Place(const std::string& script, int line) {
  if (script.empty()) return "-";
  return FormatScriptLine(Utf8(script), line - 1);
}

std::string JsonRoute(const std::vector<ExploreStep>& route) {
  std::string out = "[";
  for (size_t i = 0; i < route.size(); ++i) {
    if (i) out += ",";
    out += "{\"point\":" + std::to_string(route[i].point) +
           ",\"item\":" + std::to_string(route[i].item) + "}";
  }
  return out + "]";
}

}  // namespace

std::string FormatRoute(const ExploreReport& report, const std::vector<ExploreStep>& route) {
  if (route.empty()) return "(start)";
  std::string out;
  for (size_t i = 0; i < route.size(); ++i) {
    if (i) out += " > ";
    const ExploreStep& s = route[i];
    if (s.point < 0 || static_cast<size_t>(s.point) >= report.points.size()) {
      out += "?";
      continue;
    }
    const ExploreBranchPoint& p = report.points[size_t(s.point)];
    out += Place(p.script, p.line) + " " + BranchKindName(p.kind) + " " +
           std::to_string(s.item + 1) + "/" + std::to_string(p.items);
    if (static_cast<size_t>(s.item) < p.labels.size() && !p.labels[size_t(s.item)].empty()) {
      out += " \"" + Utf8(p.labels[size_t(s.item)]) + "\"";
    }
  }
  return out;
}

std::string FormatExploreSummary(const ExploreReport& r) {
  std::string out;
  char line[512];
  int64_t covered = 0;
  for (const ExploreRun& run : r.runs) covered += run.frames;
  const double seconds = r.seconds > 0 ? r.seconds : 1e-9;
  // "1 run", "2 runs".
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const size_t stuck = static_cast<size_t>(std::count_if(
      r.runs.begin(), r.runs.end(), [](const ExploreRun& run) { return RunEndIsStuck(run.end); }));
  out += "explored: " + count(r.runs.size(), "run", "runs") + ", branches " +
         std::to_string(r.BranchesTaken()) + "/" + std::to_string(r.BranchesTotal()) +
         " taken at " + count(r.points.size(), "branch point", "branch points") + ", labels " +
         std::to_string(r.LabelsReached()) + "/" + std::to_string(r.labels.size()) + " reached, " +
         count(r.findings.size(), "report", "reports") + ", " +
         count(stuck, "stuck run", "stuck runs") + "\n";
  std::snprintf(line, sizeof line,
                "  %lld frames of play over all runs (%lld stepped) in %.2f s: %.0fx real time\n",
                static_cast<long long>(covered), static_cast<long long>(r.framesPlayed), r.seconds,
                double(covered) * 0.016 / seconds);
  out += line;
  if (r.budgetExhausted) out += "the run budget ran out: some branches were not taken\n";
  if (!r.divergence.empty()) out += "not deterministic: " + r.divergence + "\n";

  out += "\nbranch points:\n";
  for (size_t i = 0; i < r.points.size(); ++i) {
    const ExploreBranchPoint& p = r.points[i];
    std::string taken;
    for (size_t k = 0; k < p.taken.size(); ++k) {
      if (k) taken += " ";
      taken += std::to_string(p.taken[k]);
    }
    std::snprintf(line, sizeof line, "  %3zu  %-22s %-8s %2d items, taken %s%s%s\n", i + 1,
                  Place(p.script, p.line).c_str(), BranchKindName(p.kind), p.items, taken.c_str(),
                  p.shot.empty() ? "" : "  ", p.shot.c_str());
    out += line;
    for (size_t k = 0; k < p.labels.size(); ++k) {
      if (!p.labels[k].empty())
        out += "         " + std::to_string(k + 1) + ": " + Utf8(p.labels[k]) + "\n";
    }
  }

  std::string unreached;
  for (const ExploreLabel& l : r.labels) {
    if (!l.reached) unreached += "  " + Place(l.script, l.line) + " :" + Utf8(l.name) + "\n";
  }
  if (!unreached.empty()) out += "\nlabels not reached:\n" + unreached;

  out += "\nendings:\n";
  std::vector<std::string> endings;
  for (const ExploreRun& run : r.runs) {
    if (!RunEndIsEnding(run.end)) continue;
    std::string e = std::string(RunEndName(run.end)) + " at " + Place(run.script, run.line);
    if (std::find(endings.begin(), endings.end(), e) == endings.end()) endings.push_back(e);
  }
  if (endings.empty()) out += "  none reached\n";
  for (const std::string& e : endings) out += "  " + e + "\n";

  if (!r.findings.empty()) {
    out += "\nreports:\n";
    for (const ExploreFinding& f : r.findings) {
      out += "  " + (f.script.empty() ? std::string() : Place(f.script, f.line) + ": ") +
             Utf8(f.message) +
             (f.times > 1 ? "  (" + std::to_string(f.times) + " times)" : std::string()) +
             "\n      route: " + FormatRoute(r, f.route) + "\n";
    }
  }

  out += "\nruns:\n";
  std::snprintf(line, sizeof line, "  %4s  %-12s %-22s %8s  %s\n", "run", "end", "at", "frames",
                "route");
  out += line;
  for (size_t i = 0; i < r.runs.size(); ++i) {
    const ExploreRun& run = r.runs[i];
    std::snprintf(line, sizeof line, "  %4zu  %-12s %-22s %8d  ", i + 1, RunEndName(run.end),
                  Place(run.script, run.line).c_str(), run.frames);
    out += line + FormatRoute(r, run.route) + "\n";
  }
  return out;
}

std::string ExploreReportToJson(const ExploreReport& r) {
  std::string out = "{\n";
  out += "  \"runs_played\": " + std::to_string(r.runs.size()) + ",\n";
  out += "  \"branches_total\": " + std::to_string(r.BranchesTotal()) + ",\n";
  out += "  \"branches_taken\": " + std::to_string(r.BranchesTaken()) + ",\n";
  out += "  \"labels_total\": " + std::to_string(r.labels.size()) + ",\n";
  out += "  \"labels_reached\": " + std::to_string(r.LabelsReached()) + ",\n";
  out += "  \"budget_exhausted\": " + std::string(r.budgetExhausted ? "true" : "false") + ",\n";
  out += "  \"frames_played\": " + std::to_string(r.framesPlayed) + ",\n";
  out += "  \"seconds\": " + std::to_string(r.seconds) + ",\n";
  out += "  \"divergence\": " + JsonString(r.divergence) + ",\n";
  out += "  \"branch_points\": [";
  for (size_t i = 0; i < r.points.size(); ++i) {
    const ExploreBranchPoint& p = r.points[i];
    std::string taken;
    for (size_t k = 0; k < p.taken.size(); ++k)
      taken += (k ? "," : "") + std::to_string(p.taken[k]);
    std::string labels;
    for (size_t k = 0; k < p.labels.size(); ++k) {
      labels += (k ? "," : "") + JsonString(Utf8(p.labels[k]));
    }
    out += std::string(i ? "," : "") + "\n    {\"script\": " + JsonString(Utf8(p.script)) +
           ", \"line\": " + std::to_string(p.line) + ", \"offset\": " + std::to_string(p.offset) +
           ", \"kind\": \"" + BranchKindName(p.kind) + "\", \"items\": " + std::to_string(p.items) +
           ", \"taken\": [" + taken + "], \"labels\": [" + labels +
           "], \"shot\": " + JsonString(p.shot) + "}";
  }
  out += "\n  ],\n  \"labels\": [";
  for (size_t i = 0; i < r.labels.size(); ++i) {
    const ExploreLabel& l = r.labels[i];
    out += std::string(i ? "," : "") + "\n    {\"script\": " + JsonString(Utf8(l.script)) +
           ", \"label\": " + JsonString(Utf8(l.name)) + ", \"line\": " + std::to_string(l.line) +
           ", \"reached\": " + (l.reached ? "true" : "false") + "}";
  }
  out += "\n  ],\n  \"reports\": [";
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const ExploreFinding& f = r.findings[i];
    out += std::string(i ? "," : "") + "\n    {\"script\": " + JsonString(Utf8(f.script)) +
           ", \"line\": " + std::to_string(f.line) +
           ", \"message\": " + JsonString(Utf8(f.message)) +
           ", \"times\": " + std::to_string(f.times) + ", \"route\": " + JsonRoute(f.route) +
           ", \"route_text\": " + JsonString(FormatRoute(r, f.route)) + "}";
  }
  out += "\n  ],\n  \"runs\": [";
  for (size_t i = 0; i < r.runs.size(); ++i) {
    const ExploreRun& run = r.runs[i];
    out += std::string(i ? "," : "") + "\n    {\"end\": \"" + RunEndName(run.end) +
           "\", \"ending\": " + (RunEndIsEnding(run.end) ? "true" : "false") +
           ", \"stuck\": " + (RunEndIsStuck(run.end) ? "true" : "false") +
           ", \"script\": " + JsonString(Utf8(run.script)) +
           ", \"line\": " + std::to_string(run.line) +
           ", \"frames\": " + std::to_string(run.frames) + ", \"route\": " + JsonRoute(run.route) +
           ", \"route_text\": " + JsonString(FormatRoute(r, run.route)) + "}";
  }
  out += "\n  ]\n}\n";
  return out;
}

}  // namespace koru
