#include "debug/error_report.h"

#include <cstdio>

#include "platform/files.h"

namespace koru {

void ErrorReporter::ScriptError(int kind, const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  std::string place;
  if (kind == kCompileError) {
    if (compilePlace) place = compilePlace();
    Add(place.empty() ? message : place + " " + message);
  } else {
    if (runTimePlace) place = runTimePlace();
    Add(place.empty() ? message : place + ": " + message);
  }
}

void ErrorReporter::Report(const std::string& message) {
  if (!developer || errorReportsOff != 0) return;
  Add(message);
}

void ErrorReporter::Add(const std::string& line) {
  errorLog_.push_back(line);
  if (echo) std::fprintf(stderr, "koru: %s\n", line.c_str());
}

bool ErrorReporter::SaveErrorLog(const std::string& path) const {
  if (!developer) return true;
  std::string text;
  for (const std::string& line : errorLog_) text += line + "\r\n";
  return WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace koru
