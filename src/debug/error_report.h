// The one reporter of game-data failures. In the release configuration every report is dropped;
// in the developer configuration it is formatted with the script name and line, kept in the
// error log and written to "ERR_LOG.TXT" when the program ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace koru {

constexpr int kRunTimeError = 1;
constexpr int kCompileError = 2;

class ErrorReporter {
 public:
  bool developer = false;
  int errorReportsOff = 0;  // set by DBG_MODE: non-zero drops reports
  // Where a report of each kind happened, as "NAME.S(12)" or "NAME(4):(COMPILE)". Filled in by
  // the interpreter and the compiler; empty when no script is running.
  std::function<std::string()> runTimePlace;
  std::function<std::string()> compilePlace;
  // Also echo each report to stderr (developer runs from a terminal, tools).
  bool echo = true;

  void ScriptError(int kind, const std::string& message);
  // A failure outside any script (an archive refused at start-up): logged the same way, without
  // a script place.
  void Report(const std::string& message);

  const std::vector<std::string>& ErrorLog() const { return errorLog_; }
  // Writes the error log to `path` (replacing it atomically). Nothing in the release
  // configuration. False when the file could not be written.
  bool SaveErrorLog(const std::string& path) const;

 private:
  void Add(const std::string& line);
  std::vector<std::string> errorLog_;
};

}  // namespace koru
