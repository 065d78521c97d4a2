#include "author/live_reload.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "archive/archives.h"
#include "core/engine.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "present/message_text.h"
#include "script/build_tool.h"
#include "script/compiled_script.h"
#include "script/compiler.h"
#include "script/opcodes.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

constexpr int kCheckFrames = 30;

// The line to resume at after a reload: the first text line of the page on screen when the
// story waits on one (so the page is typed again), else the line of the record about to run.
// Where the story resumes: a source line, and whether it is the first text line of a page.
struct Resume {
  int line = 0;
  bool pageStart = false;
};

Resume ResumePoint(const Engine& engine) {
  const ScriptSlot& slot = engine.state.slots[0];
  const size_t position = static_cast<size_t>(std::max(engine.state.script.position[0], 0));
  // The page's first text line, and that of the page before the last page end passed (the
  // page the story waits on, when it waits after its page-end record).
  int pageStart = -1, endedPageStart = -1, current = engine.state.script.line[0];
  size_t offset = 0;
  RecordHeader header;
  while (offset < position && ReadRecordHeader(slot.code, offset, &header)) {
    if (header.opcode == kOpPageWait || header.opcode == kOpCls) {
      endedPageStart = pageStart;
      pageStart = -1;
    }
    if (header.opcode == kOpText && pageStart < 0) pageStart = header.line;
    current = header.line;
    offset = header.next;
  }
  const int wait = engine.state.modes.waitState;
  if (pageStart < 0 && (wait == kWaitPageClick || wait == kWaitClick)) pageStart = endedPageStart;
  return pageStart >= 0 ? Resume{pageStart, true} : Resume{current, false};
}

// Puts slot 0 at the first record of `resume.line`. A page-end record carries the line index
// of the line after its text, so a page start passes over the page end found on its line.
void SeekResumePoint(Engine& engine, const Resume& resume) {
  const std::vector<uint8_t>& code = engine.state.slots[0].code;
  size_t offset = 0;
  RecordHeader header;
  while (ReadRecordHeader(code, offset, &header)) {
    const bool pageEndOfLineBefore =
        resume.pageStart && header.opcode == kOpPageWait && header.line == resume.line;
    if (header.line >= resume.line && !pageEndOfLineBefore) break;
    offset = header.next;
  }
  engine.state.script.position[0] = static_cast<int32_t>(offset);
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

bool ReloadScripts(Engine& engine, const std::string& sourceDirectory) {
  ErrorReporter& reporter = engine.reporter;
  GameState& state = engine.state;
  ScriptList list;
  std::string error;
  if (!MakeScriptList(sourceDirectory, &list, &error)) {
    reporter.Report("live reload: " + error);
    return false;
  }
  ScriptDefinitions globals;
  bool haveGlobals = false;
  std::vector<std::vector<uint8_t>> sources(list.names.size());
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (!ReadWholeFile(list.paths[i], &sources[i], &error, size_t(64) << 20)) {
      reporter.Report("live reload: " + error);
      return false;
    }
  }
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (UpperCaseCp932(list.names[i]) == UpperCaseCp932(kDefinitionsScriptName)) {
      haveGlobals = LoadGlobalDefinitions(list, &globals, &error);
    }
  }
  ScriptCompiler compiler;
  std::vector<PackedScript> scripts;
  bool failed = false;
  for (size_t i = 0; i < list.names.size(); ++i) {
    CompileOptions options;
    options.noPageWait = state.config.Entry(91) != 0;
    options.globals = haveGlobals ? &globals : nullptr;
    CompileResult result = compiler.Compile(sources[i].data(), sources[i].size(), options);
    if (!result.errors.empty()) {
      ReportCompileErrors(list.names[i], result.errors, reporter);
      failed = true;
    }
    if (!result.ok) failed = true;
    scripts.push_back({list.names[i], std::move(result.entry)});
  }
  if (failed) {
    reporter.Report("live reload: the scripts have errors; the game goes on unchanged");
    return false;
  }
  std::vector<uint8_t> archive;
  ArchiveIndex& index = state.archives.scripts[0];
  if (!BuildScriptArchive(scripts, &archive, &error) ||
      !WriteFileAtomically(index.path, archive.data(), archive.size(), &error)) {
    reporter.Report("live reload: " + error);
    return false;
  }

  // The running script again, at the line it was on; the scene stays as it is.
  const Resume resume = ResumePoint(engine);
  const std::string name = state.slots[0].name;
  ReloadArchiveIndex(index, ArchiveFamily::kScripts, reporter);
  if (name.empty() || LoadScript(engine, name, 0)) return false;
  Modes& modes = state.modes;
  if (modes.gameMode == kModeScript) {
    ClearPage(engine);
    modes.waitState = kWaitNone;
    modes.typingState = 0;
  }
  SeekResumePoint(engine, resume);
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
  if ((changed || pressed) && ReloadScripts(engine, live.sourceDirectory)) ++live.reloads;
}

}  // namespace koru
