/*
 * Collects failure reports and developer log lines into five lists and keeps the error log's
 * structured entries in step, one per line. ScriptError, ScriptErrorAt and Report all pass through
 * Log, which formats the line and calls Append. Append trims lists, records the entry and scrolls
 * each list's window. In the release configuration, reports and log lines are dropped and
 * SaveErrorLog writes nothing. The watch entries are kept apart from the lists.
 */
#include "debug/error_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

// The window sizes are the engine's choice: the error log gets ten lines, the others six.
constexpr int kLogWindowWidth = 640;
// 10 × 16 = 160 pixels; the other lists get 6 × 16 = 96.
constexpr int kErrorLogWindowHeight = 10 * kLogLineHeight;
constexpr int kOtherLogWindowHeight = 6 * kLogLineHeight;

}  // namespace

ErrorReporter::ErrorReporter() {
  for (int i = 0; i < kLogListCount; ++i) {
    LogWindow& w = logWindows[i];
    w.width = kLogWindowWidth;
    w.height = i == kErrorLogList ? kErrorLogWindowHeight : kOtherLogWindowHeight;
    // 160 / 16 = 10 lines for the error log and 96 / 16 = 6 for the others.
    w.linesPerWindow = w.height / kLogLineHeight;
  }
}

std::string FormatScriptLine(std::string_view script, int lineIndex) {
  std::string place(script);
  // Index 4 gives "NAME(5)"; a negative index leaves the name alone.
  if (lineIndex >= 0) place += "(" + std::to_string(lineIndex + 1) + ")";
  return place;
}

void ErrorReporter::ScriptError(int kind, const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  ScriptPlace place;
  // An unset callback leaves the place empty, so the report is logged without a script name.
  if (kind == kCompileError && compilePlace) place = compilePlace();
  if (kind != kCompileError && runTimePlace) place = runTimePlace();
  // Any kind other than compile is logged as run time (1).
  Log(kind == kCompileError ? kCompileError : kRunTimeError, place, message);
}

void ErrorReporter::ScriptErrorAt(const ScriptPlace& place, const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  Log(kRunTimeError, place, message);
}

void ErrorReporter::Report(const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  Log(0, ScriptPlace(), message);
}

void ErrorReporter::Log(int kind, const ScriptPlace& place, const std::string& message) {
  // The log names lines from 0, the run-time form with the source's extension; the terminal
  // counts from 1 like every other message of the tools.
  std::string line = message;
  if (!place.script.empty()) {
    // The line is written as stored, from 0: index 4 logs "NAME.S(4): msg" but echoes "NAME(5):
    // msg".
    const std::string number = "(" + std::to_string(place.line) + ")";
    line = kind == kCompileError ? place.script + number + ":(COMPILE) " + message
                                 : place.script + ".S" + number + ": " + message;
  }
  Append(kErrorLogList, line);
  // Append has just pushed a kind-0 entry holding the formatted line; this replaces it with the
  // report's kind, place and raw message, so entries_ stays one per error log line.
  entries_.back() = ErrorLogEntry{kind, place, message};
  if (echo) {
    const std::string shown =
        place.script.empty()
            ? Cp932ToUtf8(message)
            : FormatScriptLine(Cp932ToUtf8(place.script), place.line) + ": " + Cp932ToUtf8(message);
    std::fprintf(stderr, "koru: %s\n", shown.c_str());
  }
}

void ErrorReporter::AddLogLine(int list, const std::string& text) {
  // Log skips this check because it always writes the error log.
  if (!developer || list < 0 || list >= kLogListCount) return;
  Append(list, text);
  if (echo && list == kErrorLogList) std::fprintf(stderr, "koru: %s\n", Cp932ToUtf8(text).c_str());
}

void ErrorReporter::Append(int list, const std::string& text) {
  std::vector<std::string>& lines = lists_[list];
  // Checked before the push: at 101 lines, 20 are dropped, leaving 81, then the new line makes 82.
  // The error log is never trimmed.
  if (list != kErrorLogList && lines.size() > kLogListLimit) {
    lines.erase(lines.begin(), lines.begin() + kLogListDrop);
  }
  lines.push_back(text);
  if (list == kErrorLogList) entries_.push_back(ErrorLogEntry{0, ScriptPlace(), text});
  // Scrolled after the line is added, so the newest line is the last one in view.
  LogWindow& window = logWindows[list];
  const int count = static_cast<int>(lines.size());
  // Keeps the first shown line inside the list after a trim.
  window.firstShown = std::min(window.firstShown, count);
  // With 6 lines per window, firstShown 0 and a seventh line, firstShown becomes 1.
  if (count > window.firstShown + window.linesPerWindow) {
    window.firstShown = count - window.linesPerWindow;
  }
  window.dirty = true;
}

const std::vector<std::string>& ErrorReporter::LogLines(int list) const {
  // A static empty list gives a reference that stays valid for an out-of-range `list`.
  static const std::vector<std::string> kNone;
  return list >= 0 && list < kLogListCount ? lists_[list] : kNone;
}

bool ErrorReporter::SaveErrorLog(const std::string& path) const {
  // The release configuration has nothing to write, which counts as success.
  if (!developer) return true;
  std::string text;
  // Each line ends in CR LF.
  for (const std::string& line : lists_[kErrorLogList]) text += line + "\r\n";
  return WriteFileAtomically(path, text.data(), text.size());
}

bool ErrorReporter::SetWatch(int index, int valueRef) {
  if (index < 0 || index >= kWatchEntryCount) {
    ScriptError(kRunTimeError, "WATCH " + std::to_string(index) + " refused: entries are 0 to " +
                                   std::to_string(kWatchEntryCount - 1));
    return false;
  }
  watch_[index] = valueRef + 1;
  return true;
}

int32_t ErrorReporter::Watch(int index) const {
  // Entries start at 0, and an out-of-range index also reads 0.
  return index >= 0 && index < kWatchEntryCount ? watch_[index] : 0;
}

}  // namespace koru
