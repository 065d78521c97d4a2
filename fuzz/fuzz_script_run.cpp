// Arbitrary bytes as a compiled script entry: installed into slot 0 of a headless engine (when
// the loader accepts them) and run for a bounded number of records, with every wait cleared so
// that as much code as possible runs. Nothing may crash or read outside the script.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/archives.h"
#include "core/engine.h"
#include "platform/headless/headless_backend.h"
#include "script/interpreter.h"

namespace {

constexpr int kRecordLimit = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static koru::Platform platform(std::make_unique<koru::HeadlessBackend>(koru::HeadlessOptions{}));
  koru::EngineOptions options;
  options.developer = true;  // the reporter formats and logs every report
  auto engine = std::make_unique<koru::Engine>(platform, options);
  engine->reporter.echo = false;
  koru::GameState& state = engine->state;

  std::string error;
  if (!koru::InstallScriptEntry(data, size, &state.slots[0], &error)) return 0;
  state.slots[0].name = "FUZZ";
  state.modes.gameMode = koru::kModeScript;

  for (int records = 0; records < kRecordLimit; ++records) {
    if (state.modes.gameMode == koru::kModeChoice || state.modes.gameMode == koru::kModeClickMap) {
      if (!koru::PickChoice(*engine, records % 3) && !koru::PickChoice(*engine, 0)) break;
    }
    if (state.modes.gameMode != koru::kModeScript) break;
    koru::RunInterpreter(*engine, 0);
    state.modes.waitState = koru::kWaitNone;
    state.modes.waitTimer = 0;
    state.modes.rerunInterpreter = 0;
    // Keep the reporter's log from growing without bound on long runs.
    if (engine->reporter.ErrorLog().size() > 1000) engine->reporter.developer = false;
  }
  return 0;
}
