// The one reporter of game-data failures, and the developer's view of them. In the release
// configuration every report is dropped and nothing is written; in the developer configuration a
// report is formatted with the script name and line, appended to the error log (log list 1) and
// written to "ERR_LOG.TXT" when the program ends.
//
// Owns the five log lists (list 1 is the error log, unlimited; the others keep their newest lines
// only), the per-list log window state (drawn by log_windows.h), the error-report switch that
// DBG_MODE sets, and the watch list that WATCH fills. Touches no GameState.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace koru {

// Where a report happened: a script (cp932) and the index of its source line, counted from 0 as
// compiled scripts store it. An empty script is no place; a negative line names the script alone.
struct ScriptPlace {
  std::string script;
  int line = -1;
};

// How every message written on a terminal (the tools' output, the developer's stderr, the trace)
// names a script line: "NAME(LINE)" with LINE counted from 1, the number an editor shows, or
// "NAME" alone for a negative `lineIndex`. `script` is UTF-8. The error log keeps the engine's
// own form, with lines from 0 (ScriptError).
std::string FormatScriptLine(std::string_view script, int lineIndex);

// One entry of the error log as it was reported, for tools that read the log (the route
// explorer): its kind (0 for a report outside any script), place and message (cp932).
struct ErrorLogEntry {
  int kind = 0;
  ScriptPlace place;
  std::string message;
};

constexpr int kRunTimeError = 1;
constexpr int kCompileError = 2;

constexpr int kLogListCount = 5;
constexpr int kErrorLogList = 1;
// Lists other than the error log drop their 20 oldest lines once they hold more than 100.
constexpr size_t kLogListLimit = 100;
constexpr size_t kLogListDrop = 20;
constexpr int kLogLineHeight = 16;
constexpr int kWatchEntryCount = 22;  // entries 0..21; entry 21 makes a sprite blink

// One list's log window: a memory image redrawn when its list changes, and its scrolling.
struct LogWindow {
  int width = 0;
  int height = 0;
  int linesPerWindow = 0;
  int firstShown = 0;
  int memoryImage = -1;    // platform memory image, -1 until created
  int drawableImage = -1;  // made from the memory image after each redraw
  bool dirty = true;
};

class ErrorReporter {
 public:
  ErrorReporter();

  bool developer = false;
  int errorReportsOff = 0;  // set by DBG_MODE: non-zero drops reports
  // Where a report of each kind happened. Filled in by the interpreter (the script in slot 0 and
  // the line of the record being executed) and the compiler (the script and the source line
  // being compiled); no script when none is running.
  std::function<ScriptPlace()> runTimePlace;
  std::function<ScriptPlace()> compilePlace;
  // Also echo each report to stderr in UTF-8 as "koru: NAME(LINE): message", the line counted
  // from 1 as on every terminal (developer runs from a terminal, tools).
  bool echo = true;

  // Logged as kind 1 (run time): "NAME.S(line): message"; kind 2 (compile): "NAME(line):(COMPILE)
  // message", lines from 0 as the error log has always been written. Nothing in the release
  // configuration or while errorReportsOff is set.
  void ScriptError(int kind, const std::string& message);
  // A run-time report at a place taken earlier with RunTimePlace (a jump reports a missing label
  // where the jump was made, after slot 0 already holds the new script).
  void ScriptErrorAt(const ScriptPlace& place, const std::string& message);
  ScriptPlace RunTimePlace() const { return runTimePlace ? runTimePlace() : ScriptPlace(); }
  // A failure outside any script (an archive refused at start-up): logged the same way, without
  // a script place.
  void Report(const std::string& message);
  // Appends a line to log list `list` (0..4), trimming lists other than the error log and
  // scrolling the list's window so that the newest line stays in view. Developer only.
  void AddLogLine(int list, const std::string& text);

  const std::vector<std::string>& LogLines(int list) const;
  const std::vector<std::string>& ErrorLog() const { return LogLines(kErrorLogList); }
  // The error log's entries with their places, one per line of ErrorLog().
  const std::vector<ErrorLogEntry>& ErrorEntries() const { return entries_; }
  // Writes the error log to `path`, one entry per line, replacing the file atomically. Nothing in
  // the release configuration. False when the file could not be written (it is not retried).
  bool SaveErrorLog(const std::string& path) const;

  // WATCH: entry `index` := the value reference as stored, plus one. Indexes above 21 are
  // refused with a report (false).
  bool SetWatch(int index, int valueRef);
  int32_t Watch(int index) const;

  // Log windows (log_windows.h draws them). `logViewState` 2 or more stops redrawing (a screen
  // mode change sets it); `logWindowsShown` is toggled by F12 in the developer configuration.
  std::array<LogWindow, kLogListCount> logWindows;
  int logViewState = 0;
  bool logWindowsShown = false;
  // Draws one line of text into a log window's memory image (the text subsystem provides it);
  // unset, the windows show a bar per line in place of the text.
  std::function<void(int memoryImage, int x, int y, const std::string& text, uint32_t colour)>
      drawLogText;

 private:
  void Log(int kind, const ScriptPlace& place, const std::string& message);
  // AddLogLine without the echo (developer configuration and list checked by the caller).
  void Append(int list, const std::string& text);

  std::array<std::vector<std::string>, kLogListCount> lists_;
  std::vector<ErrorLogEntry> entries_;
  std::array<int32_t, kWatchEntryCount> watch_{};
};

}  // namespace koru
