// Script compiler throughput: 100 000 generated source lines (a mix of message lines, speaker
// names, commands, assignments, IF/ELSE and LOOP blocks, case blocks, labels and remarks), split
// into scripts of 2000 lines as a game's scripts are (one compiled script holds at most 60000
// bytes of code). Reports source lines per second; the goal is over one million.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "script/compiler.h"

namespace koru {
namespace {

constexpr int kTotalLines = 100000;
constexpr int kLinesPerScript = 2000;

// One script of exactly `lines` lines in UTF-8; the cp932 form is converted from it.
std::string MakeScript(int index, int lines) {
  std::string s;
  int n = 0, block = 0;
  auto line = [&](const std::string& text) {
    s += text;
    s += "\r\n";
    ++n;
  };
  constexpr int kBlockLines = 31;
  while (n + kBlockLines < lines) {
    const std::string b = std::to_string(block++);
    const std::string k = std::to_string((index * 7 + block) % 90);
    line(";; scene " + b);
    line(":L" + b);
    line("@BG BG" + k + ",300");
    line("@SPR CHR" + k + "A,CHR" + k + "B,5");
    line(">$1");
    line("@CV V" + b + "_" + k);
    line("春の朝、物語が始まる。鐘の音が遠くで" + b + "回鳴った。");
    line("「おはよう」と声がした\\");
    line("続きの行はページを待たない。");
    line("!V" + k + "=V" + k + "+1");
    line("@IF V" + k + ">=3 & F" + b + "=0");
    line("{");
    line("\t!B" + b + "=B" + b + "*2+V1");
    line("\t@SE SE" + k);
    line("}");
    line("@ELSE !V2=V2-1");
    line("@LOOP V3<10");
    line("{");
    line("\t!V3=V3+1");
    line("}");
    line("どちらへ行こうか。");
    line("@SELECT");
    line("{");
    line("<北へ");
    line("!V4=1");
    line("<(V5>2)南へ");
    line("!V4=2");
    line("}");
    line("");
    line("@MUSIC " + k);
    line("@GO L" + b);
  }
  while (n < lines - 1) line("");
  line("@JMP NEXT");
  return s;
}

struct Corpus {
  std::vector<std::string> cp932, utf8;
  long lines = 0;
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    for (int i = 0; c.lines < kTotalLines; ++i) {
      std::string utf8 = MakeScript(i, kLinesPerScript), cp932;
      Utf8ToCp932(utf8, &cp932);
      for (char ch : utf8) c.lines += ch == '\n';
      c.utf8.push_back(std::move(utf8));
      c.cp932.push_back(std::move(cp932));
    }
    return c;
  }();
  return corpus;
}

void Run(benchmark::State& state, bool utf8) {
  const Corpus& corpus = TheCorpus();
  const std::vector<std::string>& sources = utf8 ? corpus.utf8 : corpus.cp932;
  ScriptCompiler compiler;
  // The encoding is found in each source: UTF-8 ones are converted, cp932 ones taken as they are.
  CompileOptions options;
  for (auto _ : state) {
    for (const std::string& source : sources) {
      CompileResult r =
          compiler.Compile(reinterpret_cast<const uint8_t*>(source.data()), source.size(), options);
      if (!r.ok || !r.errors.empty()) {
        state.SkipWithError("the generated script does not compile cleanly");
        return;
      }
      benchmark::DoNotOptimize(r.entry.data());
    }
  }
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(corpus.lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(corpus.lines);
}

void BM_CompileScripts(benchmark::State& state) { Run(state, false); }
void BM_CompileScriptsFromUtf8(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_CompileScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileScriptsFromUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koru
