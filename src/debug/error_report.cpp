#include "debug/error_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

// The window sizes are the engine's choice: the error log gets ten lines, the others six.
constexpr int kLogWindowWidth = 640;
constexpr int kErrorLogWindowHeight = 10 * kLogLineHeight;
constexpr int kOtherLogWindowHeight = 6 * kLogLineHeight;

}  // namespace

ErrorReporter::ErrorReporter() {
  for (int i = 0; i < kLogListCount; ++i) {
    LogWindow& w = logWindows[i];
    w.width = kLogWindowWidth;
    w.height = i == kErrorLogList ? kErrorLogWindowHeight : kOtherLogWindowHeight;
    w.linesPerWindow = w.height / kLogLineHeight;
  }
}

void ErrorReporter::ScriptError(int kind, const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  std::string place;
  if (kind == kCompileError) {
    if (compilePlace) place = compilePlace();
    AddLogLine(kErrorLogList, place.empty() ? message : place + " " + message);
  } else {
    if (runTimePlace) place = runTimePlace();
    AddLogLine(kErrorLogList, place.empty() ? message : place + ": " + message);
  }
}

void ErrorReporter::ScriptErrorAt(const std::string& place, const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  AddLogLine(kErrorLogList, place.empty() ? message : place + ": " + message);
}

void ErrorReporter::Report(const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  AddLogLine(kErrorLogList, message);
}

void ErrorReporter::AddLogLine(int list, const std::string& text) {
  if (!developer || list < 0 || list >= kLogListCount) return;
  std::vector<std::string>& lines = lists_[list];
  if (list != kErrorLogList && lines.size() > kLogListLimit) {
    lines.erase(lines.begin(), lines.begin() + kLogListDrop);
  }
  lines.push_back(text);
  // Scrolled after the line is added, so the newest line is the last one in view.
  LogWindow& window = logWindows[list];
  const int count = static_cast<int>(lines.size());
  window.firstShown = std::min(window.firstShown, count);
  if (count > window.firstShown + window.linesPerWindow) {
    window.firstShown = count - window.linesPerWindow;
  }
  window.dirty = true;
  if (echo && list == kErrorLogList) std::fprintf(stderr, "koru: %s\n", Cp932ToUtf8(text).c_str());
}

const std::vector<std::string>& ErrorReporter::LogLines(int list) const {
  static const std::vector<std::string> kNone;
  return list >= 0 && list < kLogListCount ? lists_[list] : kNone;
}

bool ErrorReporter::SaveErrorLog(const std::string& path) const {
  if (!developer) return true;
  std::string text;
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
  return index >= 0 && index < kWatchEntryCount ? watch_[index] : 0;
}

}  // namespace koru
