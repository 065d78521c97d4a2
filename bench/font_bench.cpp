// The font set against its baselines, measured in the same run:
// - building all 9264 records at the demo game's cell size (24 x 32) against FreeType alone
//   loading and rendering the same characters with the same flags at the same size, without
//   placing, quantising or blurring them (`ratio_vs_freetype` = ours / FreeType; the file write
//   is left out of both);
// - loading the cache file against reading the same file into memory (`ratio_vs_read` = ours /
//   plain read).
// Argument 0 is the ordinary outline rendering, 1 the primitive (one-bit, hinted) rendering.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "present/font_render.h"
#include "present/font_set.h"

namespace koru {
namespace {

constexpr int kFontStep = 12;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Every code BuildFontSet renders, as Unicode (codes outside the face's cmap included, as the
// build asks for them too).
std::vector<uint32_t> RenderedCodePoints() {
  std::vector<uint32_t> points;
  auto add = [&](int code) {
    if (uint32_t cp = Cp932CodeToUnicode(code)) points.push_back(cp);
  };
  for (int c = 0x20; c <= 0x7E; ++c) add(c);
  for (int c = 0xA1; c <= 0xDF; ++c) add(c);
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail != 0x7F) add(lead << 8 | trail);
    }
  }
  return points;
}

void BM_BuildFontSet(benchmark::State& state) {
  const int primitive = static_cast<int>(state.range(0));
  FaceLocation location;
  if (!FindFace(kGothicFaceName, &location)) {
    state.SkipWithError("no Japanese font installed");
    return;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, location.file.c_str(), location.index, &face) != 0) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kFontStep + 12 - 4);
  const FT_Int32 flags = primitive ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
  const FT_Render_Mode mode = primitive ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
  const std::vector<uint32_t> points = RenderedCodePoints();

  FontSet font;
  ConfigureFontSet(font, kGothicFaceName, kFontStep, primitive, false);
  std::string error;
  BuildFontSet(font, &error);  // opens the face and warms the caches
  double ours = 0, freetype = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!BuildFontSet(font, &error)) state.SkipWithError(error.c_str());
    auto t1 = std::chrono::steady_clock::now();
    int inked = 0;
    for (uint32_t cp : points) {
      const FT_UInt index = FT_Get_Char_Index(face, cp);
      if (index == 0 || FT_Load_Glyph(face, index, flags) != 0) continue;
      if (FT_Render_Glyph(face->glyph, mode) == 0) inked += face->glyph->bitmap.rows > 0;
    }
    benchmark::DoNotOptimize(inked);
    auto t2 = std::chrono::steady_clock::now();
    ours += Seconds(t1 - t0);
    freetype += Seconds(t2 - t1);
  }
  state.counters["ours_ms"] = 1000 * ours / state.iterations();
  state.counters["freetype_ms"] = 1000 * freetype / state.iterations();
  state.counters["ratio_vs_freetype"] = ours / freetype;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_BuildFontSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadFontSet(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("koru_font_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / kFontSetFileName).string();
  FontSet font;
  ConfigureFontSet(font, kGothicFaceName, kFontStep, 0, false);
  font.cachePath = path;
  std::string error;
  if (!BuildFontSet(font, &error)) {
    state.SkipWithError(error.c_str());
    std::filesystem::remove_all(dir);
    return;
  }
  double ours = 0, plain = 0;
  for (auto _ : state) {
    // Both sides read into a new buffer, as a start-up does.
    FontSet loaded;
    ConfigureFontSet(loaded, kGothicFaceName, kFontStep, 0, false);
    auto t0 = std::chrono::steady_clock::now();
    if (!LoadFontSetCache(loaded, path)) state.SkipWithError("cache did not load");
    auto t1 = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, &error)) state.SkipWithError(error.c_str());
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loaded.glyphs.data());
    benchmark::DoNotOptimize(bytes.data());
    ours += Seconds(t1 - t0);
    plain += Seconds(t2 - t1);
  }
  state.counters["ours_ms"] = 1000 * ours / state.iterations();
  state.counters["read_ms"] = 1000 * plain / state.iterations();
  state.counters["ratio_vs_read"] = ours / plain;
  state.counters["file_mb"] = (kFontSetHeaderSize + font.glyphs.size()) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadFontSet)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace koru
