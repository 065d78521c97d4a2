// Interpreter throughput on a loop of assignments and conditions, against the same loop in
// Lua 5.4 measured in the same run. The script is
//
//   @LOOP                 (the always-true condition V0=V0)
//   {
//   !V1=V1+1
//   @IF V1>V2 !V3=V3+1
//   }
//
// stepped as the frame loop steps it (RunScriptFrame, one frame's worth of records at a time).
// One pass of the loop is four statements (the loop test, the increment, the test, the
// conditional increment; the braces are records too but no statements); Lua runs the same four
// on a table standing in for the V bank.
//
// Counters: `ns_per_statement` (ours), `lua_ns_per_statement`, and `ratio_vs_lua` = our time
// per statement / Lua's (goal: at most 1.5).
//
// BM_InterpreterParts takes the loop apart and measures each piece alone, in the same run as the
// Lua loop, each as nanoseconds and as a ratio to Lua's time per statement (`*_vs_lua`):
//   `dispatch`  a record that does nothing (NOP), stepped as the frame loop steps it: fetching the
//               header, choosing the operation, the common end;
//   `operands`  a record that decodes fixed operands (the braces of a block: kind and address);
//   `variable`  one read and one write of a V variable through the banks' reader and writer;
//   `assign`, `condition`  the loop's two expressions (V1=V1+1, V1>V2) evaluated alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archives.h"
#include "core/engine.h"
#include "platform/headless/headless_backend.h"
#include "script/interpreter.h"
#include "script/expression.h"
#include "script/opcodes.h"
#include "script/variables.h"

#ifdef KORU_HAVE_LUA
#include <lua.hpp>
#endif

namespace koru {
namespace {

constexpr int kRecordsPerPass = 6;     // LOOP, {, ASSIGN, IF, ASSIGN, }
constexpr int kStatementsPerPass = 4;  // see above

void Record(std::vector<uint8_t>& code, int line, uint8_t opcode, std::vector<uint8_t> operands) {
  code.push_back(static_cast<uint8_t>(line));
  code.push_back(static_cast<uint8_t>(line >> 8));
  code.push_back(static_cast<uint8_t>(operands.size() + 1));
  code.push_back(opcode);
  code.insert(code.end(), operands.begin(), operands.end());
}

// The compiled entry of the loop above.
std::vector<uint8_t> LoopEntry() {
  const uint8_t v0[] = {0, 0}, v1[] = {0, 1}, v2[] = {0, 2}, v3[] = {0, 3};
  std::vector<uint8_t> code;
  Record(code, 0, kOpLoop, {v0[0], v0[1], kTokEqual, v0[0], v0[1], kTokEnd});
  const size_t open = code.size();
  Record(code, 1, kOpBlockOpen, {kBlockLoop, 0, 0});
  Record(code, 2, kOpAssign,
         {v1[0], v1[1], kTokEqual, v1[0], v1[1], kTokAdd, kTokConst8, 1, kTokEnd});
  Record(code, 3, kOpIf, {v1[0], v1[1], kTokGreater, v2[0], v2[1], kTokEnd});
  Record(code, 3, kOpAssign,
         {v3[0], v3[1], kTokEqual, v3[0], v3[1], kTokAdd, kTokConst8, 1, kTokEnd});
  Record(code, 4, kOpBlockClose, {kBlockLoop, 0, 0});  // back to the LOOP record at 0
  code[open + 5] = static_cast<uint8_t>(code.size());
  code[open + 6] = static_cast<uint8_t>(code.size() >> 8);
  code.push_back(0);

  std::vector<uint8_t> entry(16, 0);
  const uint32_t size = static_cast<uint32_t>(code.size());
  std::memcpy(&entry[0], &size, 4);  // nothing follows the code
  std::memcpy(&entry[4], &size, 4);
  entry[12] = 5;
  entry.insert(entry.end(), code.begin(), code.end());
  return entry;
}

// The thread's CPU time in seconds. Both sides of every ratio are timed with it, so that a
// busy machine taking the processor away now and then does not land on one side only.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A script entry of `code` (a zero byte is appended).
std::vector<uint8_t> EntryOf(std::vector<uint8_t> code) {
  code.push_back(0);
  std::vector<uint8_t> entry(16, 0);
  const uint32_t size = static_cast<uint32_t>(code.size());
  std::memcpy(&entry[0], &size, 4);
  std::memcpy(&entry[4], &size, 4);
  entry[12] = 1;
  entry.insert(entry.end(), code.begin(), code.end());
  return entry;
}

#ifdef KORU_HAVE_LUA
constexpr int kLuaPasses = 250000;
constexpr char kLuaLoop[] = R"(
V = {}
for i = 0, 9 do V[i] = 0 end
V[2] = -32768
function run(n)
  local V = V
  while V[0] == V[0] do
    V[1] = V[1] + 1
    if V[1] > V[2] then V[3] = V[3] + 1 end
    n = n - 1
    if n == 0 then break end
  end
end
)";
#endif

#ifdef KORU_HAVE_LUA
// A Lua state holding the loop's function; null (and the benchmark skipped) when it fails.
lua_State* OpenLuaLoop(benchmark::State& state) {
  lua_State* luaState = luaL_newstate();
  luaL_openlibs(luaState);
  if (luaL_dostring(luaState, kLuaLoop) != LUA_OK) {
    state.SkipWithError(lua_tostring(luaState, -1));
    lua_close(luaState);
    return nullptr;
  }
  return luaState;
}
#endif

void BM_InterpreterLoop(benchmark::State& state) {
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  auto engine = std::make_unique<Engine>(platform, EngineOptions{});
  GameState& game = engine->state;
  const std::vector<uint8_t> entry = LoopEntry();
  std::string error;
  if (!InstallScriptEntry(entry.data(), entry.size(), &game.slots[0], &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  game.slots[0].name = "BENCH";
  game.modes.gameMode = kModeScript;
  game.vars.v[2] = -32768;

#ifdef KORU_HAVE_LUA
  lua_State* luaState = OpenLuaLoop(state);
  if (luaState == nullptr) return;
#endif

  double ours = 0, statements = 0;
  [[maybe_unused]] double lua = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    game.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    const int records = RunScriptFrame(*engine);
    ours += ThreadSeconds() - t0;
    const int passes = records / kRecordsPerPass;
    statements += static_cast<double>(records) * kStatementsPerPass / kRecordsPerPass;
#ifdef KORU_HAVE_LUA
    const double t2 = ThreadSeconds();
    lua_getglobal(luaState, "run");
    lua_pushinteger(luaState, passes);
    lua_call(luaState, 1, 0);
    lua += ThreadSeconds() - t2;
#else
    benchmark::DoNotOptimize(passes);
#endif
  }
  benchmark::DoNotOptimize(game.vars.v[3]);
  state.counters["ns_per_statement"] = 1e9 * ours / statements;
#ifdef KORU_HAVE_LUA
  lua_close(luaState);
  state.counters["lua_ns_per_statement"] = 1e9 * lua / statements;
  state.counters["ratio_vs_lua"] = ours / lua;
#endif
  state.SetItemsProcessed(static_cast<int64_t>(statements));
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

// Nanoseconds per record of running `code` (ending in STOP) from its start, `rounds` times, as
// the frame loop runs it.
double RecordNanoseconds(Engine& engine, const std::vector<uint8_t>& code, int rounds) {
  GameState& game = engine.state;
  const std::vector<uint8_t> entry = EntryOf(code);
  std::string error;
  if (!InstallScriptEntry(entry.data(), entry.size(), &game.slots[0], &error)) return -1;
  int64_t records = 0;
  const double t0 = ThreadSeconds();
  for (int i = 0; i < rounds; ++i) {
    game.script.position[0] = 0;
    game.modes.gameMode = kModeScript;
    game.timing.frameStart = static_cast<int32_t>(engine.platform.CurrentMilliseconds());
    records += RunScriptFrame(engine);
  }
  return 1e9 * (ThreadSeconds() - t0) / static_cast<double>(records);
}

void BM_InterpreterParts(benchmark::State& state) {
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  auto engine = std::make_unique<Engine>(platform, EngineOptions{});
  GameState& game = engine->state;
  game.slots[0].name = "PARTS";
  game.vars.v[2] = -32768;

  constexpr int kRecords = 1000;
  std::vector<uint8_t> nops, blocks;
  for (int i = 0; i < kRecords; ++i) Record(nops, i, kOpNop, {});
  Record(nops, kRecords, kOpStop, {});
  for (int i = 0; i < kRecords / 2; ++i) {
    // An IF block entered and left: the opening brace's end address is the record after the
    // closing one, which is never taken since the block is entered.
    Record(blocks, i, kOpBlockOpen, {kBlockIf, 0, 0});
    Record(blocks, i, kOpBlockClose, {kBlockIf, 0, 0});
  }
  Record(blocks, kRecords, kOpStop, {});

  const uint8_t assign[] = {0, 1, kTokEqual, 0, 1, kTokAdd, kTokConst8, 1, kTokEnd};
  const uint8_t condition[] = {0, 1, kTokGreater, 0, 2, kTokEnd};
  auto evaluate = [&](const uint8_t* code, size_t size, bool conditionMode, int times) {
    bool any = false;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < times; ++i) {
      size_t pos = 0;
      any ^= Evaluate(game.vars, engine->reporter, code, size, &pos, conditionMode);
      benchmark::DoNotOptimize(pos);
    }
    benchmark::DoNotOptimize(any);
    return 1e9 * (ThreadSeconds() - t0) / times;
  };
  auto variable = [&](int times) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < times; ++i) {
      const int address = 1 + (i & 7);
      WriteVar(game.vars, address, ReadVar(game.vars, address, engine->reporter) + 1,
               engine->reporter);
    }
    benchmark::DoNotOptimize(game.vars.v[1]);
    return 1e9 * (ThreadSeconds() - t0) / times;
  };

#ifdef KORU_HAVE_LUA
  lua_State* luaState = OpenLuaLoop(state);
  if (luaState == nullptr) return;
#endif

  constexpr int kRounds = 200, kTimes = 200000;
  double dispatch = 0, operands = 0, var = 0, assignNs = 0, conditionNs = 0;
  [[maybe_unused]] double lua = 0;
  for (auto _ : state) {
    dispatch += RecordNanoseconds(*engine, nops, kRounds);
    operands += RecordNanoseconds(*engine, blocks, kRounds);
    var += variable(kTimes);
    assignNs += evaluate(assign, sizeof assign, false, kTimes);
    conditionNs += evaluate(condition, sizeof condition, true, kTimes);
#ifdef KORU_HAVE_LUA
    const double t0 = ThreadSeconds();
    lua_getglobal(luaState, "run");
    lua_pushinteger(luaState, kLuaPasses);
    lua_call(luaState, 1, 0);
    lua += 1e9 * (ThreadSeconds() - t0) /
           (double(kLuaPasses) * kStatementsPerPass);
#endif
  }
  const double n = static_cast<double>(state.iterations());
  const std::pair<const char*, double> parts[] = {{"dispatch", dispatch / n},
                                                  {"operands", operands / n},
                                                  {"variable", var / n},
                                                  {"assign", assignNs / n},
                                                  {"condition", conditionNs / n}};
  for (const auto& [name, ns] : parts) {
    state.counters[std::string(name) + "_ns"] = ns;
#ifdef KORU_HAVE_LUA
    state.counters[std::string(name) + "_vs_lua"] = ns / (lua / n);
#endif
  }
#ifdef KORU_HAVE_LUA
  lua_close(luaState);
  state.counters["lua_ns_per_statement"] = lua / n;
#endif
}
BENCHMARK(BM_InterpreterParts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koru
