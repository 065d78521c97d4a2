#include "author/live_reload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "archive/archives.h"
#include "core/engine.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "present/message_text.h"
#include "script/build_tool.h"
#include "script/compiled_script.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/opcodes.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

constexpr int kCheckFrames = 30;
// The changed stretch of a script is compared line by line up to this many line pairs (a table
// of two bytes per pair); beyond that a place inside it is not followed.
constexpr int64_t kMaxComparedPairs = 4'000'000;

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// [SECTION] Compiling the watched sources

struct CompiledSources {
  std::vector<std::string> names;               // upper-cased, in archive order
  std::vector<std::vector<std::string>> lines;  // the source lines, cp932
  std::vector<PackedScript> scripts;
  int errors = 0;
  bool failed = false;  // a compile error, or a script that cannot be stored
};

// What keeps the scripts of `directory` from making a game, as words that follow "the watched
// folder DIR" (empty when nothing does): the engine starts with `_start`.
std::string ListProblem(const ScriptList& list, const std::string& directory) {
  if (list.names.empty()) {
    std::string hint;
    ScriptList inner;
    const std::string scripts = JoinPath(directory, "scripts");
    if (DirectoryExists(scripts) && MakeScriptList(scripts, &inner, nullptr) &&
        !inner.names.empty()) {
      hint = " (" + scripts + " holds " + std::to_string(inner.names.size()) +
             " scripts: watch that folder)";
    }
    return "holds no script sources (*.S)" + hint;
  }
  for (const std::string& name : list.names) {
    if (UpperCaseCp932(name) == UpperCaseCp932(kStartScriptName)) return std::string();
  }
  return std::string("has no ") + kStartScriptName + ".S, the script every game starts with";
}

// Reads and compiles every script of `list` as the game builder does. Compile errors are
// reported when `report` is set. False with `error` when a source cannot be read.
bool CompileSources(Engine& engine, const ScriptList& list, bool report, CompiledSources* out,
                    std::string* error) {
  std::vector<std::vector<uint8_t>> bytes(list.names.size());
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (!ReadWholeFile(list.paths[i], &bytes[i], error, size_t(64) << 20)) return false;
  }
  ScriptDefinitions globals;
  bool haveGlobals = false;
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (UpperCaseCp932(list.names[i]) == UpperCaseCp932(kDefinitionsScriptName)) {
      haveGlobals = LoadGlobalDefinitions(list, &globals, error);
    }
  }
  ScriptCompiler compiler;
  for (size_t i = 0; i < list.names.size(); ++i) {
    CompileOptions options;
    options.noPageWait = engine.state.config.Entry(91) != 0;
    options.globals = haveGlobals ? &globals : nullptr;
    std::vector<std::string> lines;
    std::vector<CompileError> readErrors;
    ReadSourceLines(bytes[i].data(), bytes[i].size(), &lines, &readErrors);
    CompileResult result = compiler.CompileLines(lines, options);
    result.errors.insert(result.errors.begin(), readErrors.begin(), readErrors.end());
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const CompileError& a, const CompileError& b) { return a.line < b.line; });
    if (report && !result.errors.empty()) {
      ReportCompileErrors(list.names[i], result.errors, engine.reporter);
    }
    out->errors += static_cast<int>(result.errors.size());
    if (!result.errors.empty() || !result.ok) out->failed = true;
    out->names.push_back(UpperCaseCp932(list.names[i]));
    out->lines.push_back(std::move(lines));
    out->scripts.push_back({list.names[i], std::move(result.entry)});
  }
  return true;
}

bool SameScript(const ScriptSlot& a, const ScriptSlot& b) {
  return a.code == b.code && a.texts == b.texts && a.labelNames == b.labelNames &&
         a.labelOffsets == b.labelOffsets;
}

// [SECTION] The records of a compiled script

struct Records {
  std::vector<size_t> offsets;  // where every record starts, then where the last one ends
  std::vector<int> lines;
  std::vector<uint8_t> opcodes;
  std::vector<uint8_t> blockKinds;  // BLOCK_OPEN: the kind of its block
  std::vector<size_t> blockEnds;    // BLOCK_OPEN: the offset after its closing brace's record

  int Count() const { return static_cast<int>(lines.size()); }
  size_t End() const { return offsets.back(); }
  // The record that starts at `offset`; Count() at or past the end of the records; -1 when
  // `offset` falls inside a record.
  int At(size_t offset) const {
    if (offset >= End()) return Count();
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    return *it == offset ? static_cast<int>(it - offsets.begin()) : -1;
  }
};

Records ReadRecords(const std::vector<uint8_t>& code) {
  Records r;
  size_t offset = 0;
  RecordHeader header;
  while (ReadRecordHeader(code, offset, &header)) {
    r.offsets.push_back(offset);
    r.lines.push_back(header.line);
    r.opcodes.push_back(header.opcode);
    const bool block = header.opcode == kOpBlockOpen && header.length >= 4;
    r.blockKinds.push_back(block ? code[header.operands] : 0);
    r.blockEnds.push_back(block ? size_t(code[header.operands + 1] | code[header.operands + 2] << 8)
                                : 0);
    offset = header.next;
  }
  r.offsets.push_back(offset);
  return r;
}

// The kinds of the blocks record `index` lies in, outermost first.
std::vector<uint8_t> EnclosingBlocks(const Records& r, int index) {
  const size_t at = r.offsets[std::min(index, r.Count())];
  std::vector<uint8_t> kinds;
  for (int k = 0; k < index && k < r.Count(); ++k) {
    if (r.opcodes[k] == kOpBlockOpen && r.offsets[k + 1] <= at && at < r.blockEnds[k]) {
      kinds.push_back(r.blockKinds[k]);
    }
  }
  return kinds;
}

// A record as a source line and its place among that line's records, counted from the line's
// last record (1 = the last). Counting from the end keeps the place when a page wait comes or
// goes in front of the line (it belongs to the line before).
struct LinePlace {
  int line = 0;
  int fromEnd = 0;  // 0: the end of the code
};

LinePlace PlaceOf(const Records& r, int index) {
  if (index >= r.Count()) return {};
  int n = 1;
  while (index + n < r.Count() && r.lines[index + n] == r.lines[index]) ++n;
  return {r.lines[index], n};
}

// The record at `place` in `r`: the first record of the line when the line now has fewer; the
// next line's first record when the line makes none.
int RecordAtPlace(const Records& r, const LinePlace& place) {
  if (place.fromEnd == 0) return r.Count();
  int first = 0;
  while (first < r.Count() && r.lines[first] < place.line) ++first;
  int last = first;
  while (last < r.Count() && r.lines[last] == place.line) ++last;
  return last == first ? first : std::max(first, last - place.fromEnd);
}

// [SECTION] Following a source line through an edit

// Where source line `line` of `before` went in `after`. A line outside the changed stretch, or
// one the longest common run of lines keeps, goes to its new index. A line that was edited goes
// to the line as far into the edited stretch (its last line when the stretch shrank), one that
// was deleted to the first line kept after it. Nothing when the changed stretch is too large to
// compare.
std::optional<int> FollowLine(const std::vector<std::string>& before,
                              const std::vector<std::string>& after, int line) {
  const int n = static_cast<int>(before.size());
  const int m = static_cast<int>(after.size());
  if (line < 0) return line;
  int p = 0;
  while (p < n && p < m && before[p] == after[p]) ++p;
  int s = 0;
  while (s < n - p && s < m - p && before[n - 1 - s] == after[m - 1 - s]) ++s;
  if (line < p) return line;
  if (line >= n - s) return line + (m - n);

  // The changed stretch: lines [p, n - s) before and [p, m - s) after. common(i, j) is the
  // length of the longest common run of lines of before[p + i..] and after[p + j..].
  const int rows = n - s - p;
  const int cols = m - s - p;
  if (int64_t{rows + 1} * (cols + 1) > kMaxComparedPairs) return std::nullopt;
  std::vector<uint16_t> common(size_t(rows + 1) * (cols + 1), 0);
  auto at = [&](int i, int j) -> uint16_t& { return common[size_t(i) * (cols + 1) + j]; };
  for (int i = rows - 1; i >= 0; --i) {
    for (int j = cols - 1; j >= 0; --j) {
      at(i, j) = before[p + i] == after[p + j] ? at(i + 1, j + 1) + 1
                                               : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  // Walk the common lines up to the first one past `line`; the kept lines on either side of it
  // bound the stretch it was edited in.
  const int target = line - p;
  int i = 0, j = 0;
  int keptBefore = -1, keptBeforeNew = -1;
  while (i < rows && j < cols) {
    if (before[p + i] == after[p + j]) {
      if (i == target) return p + j;
      if (i > target) break;
      keptBefore = i++;
      keptBeforeNew = j++;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  const int keptAfterNew = i < rows && j < cols ? j : cols;
  const int into = target - keptBefore - 1;
  const int newLength = keptAfterNew - keptBeforeNew - 1;
  if (newLength <= 0) return p + keptAfterNew;
  return p + keptBeforeNew + 1 + std::min(into, newLength - 1);
}

// [SECTION] Following the story's places

// One script as it runs (the old code and the lines it was built from) and as rebuilt.
struct ScriptChange {
  std::string name;
  Records before;
  Records after;
  bool same = false;  // the code is unchanged: every offset stays where it is
  const std::vector<std::string>* builtLines = nullptr;  // null: not known
  const std::vector<std::string>* newLines = nullptr;
};

// A place followed into the new code.
struct Followed {
  int before = 0;                                  // record index in the old code
  int after = 0;                                   // record index in the new code
  std::vector<uint8_t> blocksBefore, blocksAfter;  // the kinds of the blocks around it
};

// Follows record `index` of the old code. False with `why` when it cannot be: the script was
// not built from the watched sources, too much changed around it, the blocks around it changed,
// or (with `sameOperation`) the line no longer holds the same operation.
bool Follow(const ScriptChange& change, int index, bool sameOperation, Followed* out,
            std::string* why) {
  out->before = index;
  out->blocksBefore = EnclosingBlocks(change.before, index);
  if (change.same) {
    out->after = index;
    out->blocksAfter = out->blocksBefore;
    return true;
  }
  const LinePlace place = PlaceOf(change.before, index);
  const std::string where =
      place.fromEnd == 0 ? "the end of " + change.name : ReloadPlace(change.name, place.line);
  if (change.builtLines == nullptr) {
    return Fail(why, where + " cannot be followed into the new source: " + change.name +
                         " as running was not built from the watched source (rebuild the game "
                         "and start it again)");
  }
  int line = place.line;
  if (place.fromEnd != 0) {
    const std::optional<int> followed = FollowLine(*change.builtLines, *change.newLines, line);
    if (!followed) {
      return Fail(why, where +
                           " cannot be followed into the new source: too many lines changed "
                           "around it");
    }
    line = *followed;
  }
  out->after = RecordAtPlace(change.after, {line, place.fromEnd});
  out->blocksAfter = EnclosingBlocks(change.after, out->after);
  if (out->blocksBefore != out->blocksAfter) {
    return Fail(why, where +
                         " cannot be followed into the new source: the blocks around it "
                         "changed");
  }
  if (sameOperation && (out->after >= change.after.Count() ||
                        change.after.opcodes[out->after] != change.before.opcodes[index])) {
    return Fail(why, where +
                         " cannot be followed into the new source: its line no longer holds "
                         "the same statement");
  }
  return true;
}

// The record to resume at when a page is on screen: the first text record of the page the story
// shows, or of the page it waits on right after that page's end; -1 when there is none.
int PageStartRecord(const Records& r, size_t position, int waitState) {
  int pageStart = -1, endedPageStart = -1, last = -1;
  for (int k = 0; k < r.Count() && r.offsets[k] < position; ++k) {
    if (r.opcodes[k] == kOpPageWait || r.opcodes[k] == kOpCls) {
      endedPageStart = pageStart;
      pageStart = -1;
    }
    if (r.opcodes[k] == kOpText && pageStart < 0) pageStart = k;
    last = k;
  }
  if (pageStart < 0 && waitState == kWaitPageClick && last >= 0 && r.opcodes[last] == kOpPageWait) {
    pageStart = endedPageStart;
  }
  return pageStart;
}

// Everything the reload changes in the running story, worked out before anything is written.
struct ResumePlan {
  bool running = false;  // a script is in slot 0
  std::string name;
  int32_t position = 0;
  int line = -1;           // source line index of the record resumed at; -1: the end of the script
  bool reopen = false;     // an open choice or click map: its case block runs again
  bool pageAgain = false;  // the page on screen is typed again
  std::array<int32_t, kCaseDepths> breakPositions{};
  std::array<int32_t, kMaxCallDepth> returnPositions{};
  int32_t savePosition = 0;  // S802
};

// The break positions of the case blocks around a followed place of `change`, whose block
// depths start above `base`, followed into the new code as well.
bool FollowBreaks(const ScriptChange& change, const Followed& place, int base, ResumePlan* plan,
                  std::string* why) {
  for (size_t k = 0; k < place.blocksBefore.size(); ++k) {
    const int depth = base + static_cast<int>(k) + 1;
    if (depth < 0 || depth >= kCaseDepths || place.blocksBefore[k] != kBlockCase) continue;
    const int index =
        change.before.At(static_cast<size_t>(std::max(plan->breakPositions[depth], 0)));
    if (index < 0) continue;  // not a record of this script: nothing to follow
    Followed end;
    if (!Follow(change, index, false, &end, why)) return false;
    plan->breakPositions[depth] = static_cast<int32_t>(change.after.offsets[end.after]);
  }
  return true;
}

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

bool PlanResume(Engine& engine, const LiveReloadState& live, const CompiledSources& compiled,
                ResumePlan* plan, std::string* why) {
  const GameState& state = engine.state;
  const ScriptState& script = state.script;
  plan->name = state.slots[0].name;
  plan->running = !plan->name.empty();
  plan->breakPositions = script.breakPosition;
  for (int c = 0; c < kMaxCallDepth; ++c)
    plan->returnPositions[c] = script.callStack[c].returnPosition;
  if (!plan->running) return true;

  // The scripts the story stands in: slot 0's and its callers'.
  const int callDepth = Clamp(script.callDepth, 0, kMaxCallDepth);
  std::map<std::string, ScriptChange> changes;
  auto change = [&](const std::string& name) -> const ScriptChange* {
    auto found = changes.find(name);
    if (found != changes.end()) return &found->second;
    const auto listed = std::find(compiled.names.begin(), compiled.names.end(), name);
    if (listed == compiled.names.end()) {
      Fail(why, name + " is no longer among the sources in " + live.sourceDirectory +
                    ", and the story stands in it");
      return nullptr;
    }
    const size_t i = static_cast<size_t>(listed - compiled.names.begin());
    ScriptSlot before, after;
    std::string error;
    if (name == state.slots[0].name) {
      before = state.slots[0];
    } else if (LoadScriptEntry(state.archives, name, before, engine.reporter) != 0) {
      Fail(why, name + " cannot be read from the script archive");
      return nullptr;
    }
    const std::vector<uint8_t>& entry = compiled.scripts[i].entry;
    if (!InstallScriptEntry(entry.data(), entry.size(), &after, &error)) {
      Fail(why, name + ": " + error);
      return nullptr;
    }
    ScriptChange& c = changes[name];
    c.name = name;
    c.before = ReadRecords(before.code);
    c.after = ReadRecords(after.code);
    c.same = before.code == after.code;
    const auto built = live.builtLines.find(name);
    c.builtLines = built == live.builtLines.end() ? nullptr : &built->second;
    c.newLines = &compiled.lines[i];
    return &c;
  };

  const ScriptChange* current = change(plan->name);
  if (!current) return false;
  const Records& before = current->before;
  const size_t position = static_cast<size_t>(std::max(script.position[0], 0));
  const int mode = state.modes.gameMode;
  int index = before.At(position);
  if (mode == kModeChoice || mode == kModeClickMap) {
    // The story waits after its SELECT or CLICKMAP record: that record runs again.
    const int caseBlock = index > 0 ? index - 1 : -1;
    if (caseBlock < 0 ||
        (before.opcodes[caseBlock] != kOpSelect && before.opcodes[caseBlock] != kOpClickMap)) {
      return Fail(why, "the open " + std::string(mode == kModeChoice ? "choice" : "click map") +
                           " of " + plan->name + " has no case block before offset " +
                           std::to_string(position));
    }
    index = caseBlock;
    plan->reopen = true;
  } else if (mode == kModeScript) {
    const int page = PageStartRecord(before, position, state.modes.waitState);
    if (page >= 0) {
      index = page;
      plan->pageAgain = true;
    }
  }
  if (index < 0) {
    return Fail(why,
                plan->name + " stands at offset " + std::to_string(position) + ", inside a record");
  }
  Followed followed;
  if (!Follow(*current, index, plan->reopen, &followed, why)) return false;
  plan->position = static_cast<int32_t>(current->after.offsets[followed.after]);
  plan->line = followed.after < current->after.Count() ? current->after.lines[followed.after] : -1;
  if (!FollowBreaks(*current, followed, script.savedBlockDepth[callDepth], plan, why)) {
    return false;
  }

  // The save position: the record being executed, or the one after a text line.
  plan->savePosition = plan->position;
  const int saved = before.At(static_cast<size_t>(std::max(state.vars.s[802], 0)));
  Followed savedPlace;
  std::string ignored;
  if (saved >= 0 && Follow(*current, saved, false, &savedPlace, &ignored)) {
    plan->savePosition = static_cast<int32_t>(current->after.offsets[savedPlace.after]);
  }

  // Every caller returns to the record after its CALL.
  for (int c = callDepth - 1; c >= 0; --c) {
    const CallEntry& entry = script.callStack[c];
    const ScriptChange* caller = change(UpperCaseCp932(entry.scriptName));
    if (!caller) return false;
    const int next = caller->before.At(static_cast<size_t>(std::max(entry.returnPosition, 0)));
    const int call = next > 0 ? next - 1 : -1;
    if (call < 0 || caller->before.opcodes[call] != kOpCall) {
      return Fail(why, "the call from " + entry.scriptName + " returns to offset " +
                           std::to_string(entry.returnPosition) + ", which follows no CALL");
    }
    Followed f;
    if (!Follow(*caller, call, true, &f, why)) return false;
    plan->returnPositions[c] = static_cast<int32_t>(caller->after.offsets[f.after + 1]);
    if (!FollowBreaks(*caller, f, script.savedBlockDepth[c], plan, why)) return false;
  }
  return true;
}

void ApplyResume(Engine& engine, const ResumePlan& plan) {
  GameState& state = engine.state;
  ScriptState& script = state.script;
  Modes& modes = state.modes;
  script.position[0] = plan.position;
  if (plan.line >= 0) script.line[0] = plan.line;
  script.breakPosition = plan.breakPositions;
  for (int c = 0; c < kMaxCallDepth; ++c)
    script.callStack[c].returnPosition = plan.returnPositions[c];
  state.vars.s[802] = plan.savePosition;
  if (plan.reopen) {
    // The case block runs again from the new code: its cases, targets and break position are
    // the new ones, and the choice or map is built anew (the automatic save made when it first
    // opened is not made again).
    script.blockDepth = std::max(script.blockDepth - 1, 0);
    state.vars.s[801] = script.blockDepth;
    modes.gameMode = kModeScript;
    modes.waitState = kWaitNone;
    // The record runs at once, whatever presentation still plays (the block went past those
    // waits when it first opened), so the choice never leaves the screen.
    const ScriptSlot& slot = state.slots[0];
    RecordHeader header;
    if (!ReadRecordHeader(slot.code, static_cast<size_t>(plan.position), &header)) return;
    Record record;
    record.code = slot.code.data();
    record.start = static_cast<size_t>(plan.position);
    record.end = header.next;
    record.pos = header.operands;
    record.slot = 0;
    record.line = header.line;
    record.opcode = header.opcode;
    const auto autoSave = state.choice.links.autoSave;
    state.choice.links.autoSave = nullptr;
    kOperationTable[header.opcode].handler(engine, record);
    state.choice.links.autoSave = autoSave;
  } else if (plan.pageAgain) {
    ClearPage(engine);
    modes.waitState = kWaitNone;
    modes.typingState = 0;
  }
}

// The sources' sizes and times; true when they differ from the last look.
bool SourcesChanged(LiveReloadState& live) {
  std::map<std::string, std::pair<int64_t, int64_t>> now;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(live.sourceDirectory, ec)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".S" && ext != ".s" && entry.path().filename() != "scripts.lst") continue;
    const auto size = static_cast<int64_t>(entry.file_size(ec));
    const auto time = static_cast<int64_t>(entry.last_write_time(ec).time_since_epoch().count());
    now[entry.path().string()] = {size, time};
  }
  const bool changed = !live.stamps.empty() && now != live.stamps;
  live.stamps = std::move(now);
  return changed;
}

}  // namespace

std::string ReloadPlace(const std::string& script, int lineIndex) {
  return script + "(" + std::to_string(lineIndex + 1) + ")";
}

bool StartWatching(Engine& engine, LiveReloadState& live, std::string* error) {
  const std::string& directory = live.sourceDirectory;
  if (!DirectoryExists(directory)) {
    return Fail(error, "the watched folder " + directory + " does not exist");
  }
  ScriptList list;
  std::string why;
  if (!MakeScriptList(directory, &list, &why)) {
    return Fail(error, "cannot watch " + directory + ": " + why);
  }
  why = ListProblem(list, directory);
  if (!why.empty()) return Fail(error, "the watched folder " + directory + " " + why);

  // The lines each running script was built from: the sources as they are now, for every script
  // whose compiled form is the archive's.
  live.builtLines.clear();
  CompiledSources compiled;
  if (!CompileSources(engine, list, false, &compiled, &why)) {
    return Fail(error, "cannot watch " + directory + ": " + why);
  }
  for (size_t i = 0; i < compiled.names.size(); ++i) {
    const std::vector<uint8_t>& entry = compiled.scripts[i].entry;
    ScriptSlot built, shipped;
    std::string ignored;
    if (!entry.empty() && InstallScriptEntry(entry.data(), entry.size(), &built, &ignored) &&
        LoadScriptEntry(engine.state.archives, compiled.names[i], shipped, engine.reporter) == 0 &&
        SameScript(built, shipped)) {
      live.builtLines[compiled.names[i]] = std::move(compiled.lines[i]);
    }
  }
  return true;
}

bool ReloadScripts(Engine& engine, LiveReloadState& live) {
  ErrorReporter& reporter = engine.reporter;
  GameState& state = engine.state;
  const std::string& directory = live.sourceDirectory;
  ScriptList list;
  std::string error;
  if (!MakeScriptList(directory, &list, &error)) {
    reporter.Report("live reload: " + error + "; nothing changed");
    return false;
  }
  error = ListProblem(list, directory);
  if (!error.empty()) {
    reporter.Report("live reload: the watched folder " + directory + " " + error +
                    "; nothing changed");
    return false;
  }
  CompiledSources compiled;
  if (!CompileSources(engine, list, true, &compiled, &error)) {
    reporter.Report("live reload: " + error + "; nothing changed");
    return false;
  }
  if (compiled.failed) {
    reporter.Report("live reload: the scripts have errors; the game goes on unchanged");
    return false;
  }
  std::vector<uint8_t> archive;
  if (!BuildScriptArchive(compiled.scripts, &archive, &error)) {
    reporter.Report("live reload: " + error + "; nothing changed");
    return false;
  }
  ResumePlan plan;
  if (!PlanResume(engine, live, compiled, &plan, &error)) {
    reporter.Report("live reload: " + error + "; the old scripts are kept");
    return false;
  }
  ArchiveIndex& index = state.archives.scripts[0];
  if (!WriteFileAtomically(index.path, archive.data(), archive.size(), &error)) {
    reporter.Report("live reload: " + error + "; nothing changed");
    return false;
  }
  ReloadArchiveIndex(index, ArchiveFamily::kScripts, reporter);
  live.builtLines.clear();
  for (size_t i = 0; i < compiled.names.size(); ++i) {
    live.builtLines[compiled.names[i]] = std::move(compiled.lines[i]);
  }

  std::string message = "reloaded " + std::to_string(compiled.names.size()) + " scripts";
  if (plan.running) {
    // The running script again, at the place followed into it; the scene stays as it is.
    if (LoadScript(engine, plan.name, 0)) return false;
    ApplyResume(engine, plan);
    message += ", resumed at " +
               (plan.line >= 0 ? ReloadPlace(plan.name, plan.line) : "the end of " + plan.name);
  }
  live.lastMessage = Cp932ToUtf8(message);
  if (reporter.echo) std::fprintf(stderr, "koru: live reload: %s\n", live.lastMessage.c_str());
  return true;
}

void LiveReloadStep(Engine& engine, LiveReloadState& live) {
  if (live.sourceDirectory.empty()) return;
  const bool f5 = engine.platform.KeyDown(key::kF1 + 4);
  const bool pressed = f5 && !live.f5Held;
  live.f5Held = f5;
  bool changed = false;
  if (--live.framesToCheck <= 0) {
    live.framesToCheck = kCheckFrames;
    changed = SourcesChanged(live);
  }
  if ((changed || pressed) && ReloadScripts(engine, live)) ++live.reloads;
}

}  // namespace koru
