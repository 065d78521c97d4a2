// Picture entry decoding against libpng decoding the same pixels, and the size of our entries
// against PNG at the highest zlib level. Three 1280 x 720 pictures: a photo-like one (smooth
// gradients with noise), flat interface art (few colours, rectangles, some translucency) and
// art as the demo game draws it (gradient background, soft-edged shapes, glyph-like strokes).
// Both decoders write into a new pixel buffer each time, as loading a picture does.
//
// Counters: `ratio_vs_libpng` = libpng decode time / our decode time (above 1: we are faster),
// `ratio_vs_memcpy` = our decode time / memcpy of the pixels, `size_vs_png9` = entry bytes /
// PNG level 9 bytes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "platform/png_file.h"

namespace koru {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint32_t> PhotoPicture() {
  std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double fx = x / static_cast<double>(kWidth);
      const double fy = y / static_cast<double>(kHeight);
      const double base[3] = {
          120 + 90 * std::sin(fx * 5.1 + fy * 2.3),
          110 + 80 * std::cos(fx * 3.7 - fy * 4.1),
          100 + 70 * std::sin((fx + fy) * 6.0) * std::cos(fy * 2.0),
      };
      uint32_t v = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>((seed >> 24) % 9) - 4;
        const int b = std::clamp(static_cast<int>(base[c]) + noise, 0, 255);
        v |= static_cast<uint32_t>(b) << (8 * c);
      }
      p[static_cast<size_t>(y) * kWidth + x] = v;
    }
  }
  return p;
}

std::vector<uint32_t> FlatArt() {
  std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight, 0xFF1E2A3Au);
  auto fill = [&](int x1, int y1, int x2, int y2, uint32_t c) {
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) p[static_cast<size_t>(y) * kWidth + x] = c;
    }
  };
  // A translucent message panel, a row of buttons with borders, a title bar, a checker icon
  // strip and a diagonal stripe band.
  fill(40, 480, 1240, 700, 0xA0101020u);
  fill(40, 480, 1240, 484, 0xFFE0E0F0u);
  for (int i = 0; i < 8; ++i) {
    const int x = 60 + i * 145;
    fill(x, 40, x + 130, 90, 0xFFFFFFFFu);
    fill(x + 2, 42, x + 128, 88, i % 2 ? 0xFF3070C0u : 0xFFC05030u);
    fill(x + 20, 60, x + 110, 70, 0xC0FFFFFFu);
  }
  fill(0, 0, kWidth, 24, 0xFF000000u);
  for (int y = 120; y < 184; ++y) {
    for (int x = 60; x < 700; ++x) {
      if (((x / 8) + (y / 8)) % 2) p[static_cast<size_t>(y) * kWidth + x] = 0xFF808080u;
    }
  }
  for (int y = 220; y < 420; ++y) {
    for (int x = 760; x < 1220; ++x) {
      if (((x + y) / 12) % 3 == 0) p[static_cast<size_t>(y) * kWidth + x] = 0x80FFD040u;
    }
  }
  return p;
}

// Interface art as the demo draws it: a smooth two-way gradient, soft-edged discs, and rows of
// small anti-aliased glyph-like strokes on a translucent panel.
std::vector<uint32_t> GradientArt() {
  std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int r = 30 + y * 120 / kHeight;
      const int g = 40 + x * 60 / kWidth;
      const int b = 90 + (x + y) * 100 / (kWidth + kHeight);
      p[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  auto blend = [&](int x, int y, uint32_t colour, int coverage) {
    uint32_t& d = p[static_cast<size_t>(y) * kWidth + x];
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
      const int dc = (d >> s) & 0xFF;
      const int sc = (colour >> s) & 0xFF;
      out |= static_cast<uint32_t>((dc * (255 - coverage) + sc * coverage) / 255) << s;
    }
    d = out;
  };
  const int discs[][4] = {{200, 200, 90, 0xF0C040},
                          {1000, 160, 120, 0x40A0F0},
                          {640, 330, 60, 0xFFFFFF},
                          {1150, 420, 40, 0xE05070}};
  for (const auto& c : discs) {
    for (int y = c[1] - c[2] - 2; y <= c[1] + c[2] + 2; ++y) {
      for (int x = c[0] - c[2] - 2; x <= c[0] + c[2] + 2; ++x) {
        const double dist = std::hypot(x - c[0], y - c[1]);
        const double cover = std::clamp(c[2] + 0.5 - dist, 0.0, 1.0);
        if (cover > 0) blend(x, y, static_cast<uint32_t>(c[3]), static_cast<int>(cover * 255));
      }
    }
  }
  for (int y = 470; y < 700; ++y) {
    for (int x = 40; x < 1240; ++x) blend(x, y, 0x101828, 160);
  }
  // Glyph-like strokes: short slanted bars with soft edges, varying by position.
  for (int line = 0; line < 6; ++line) {
    for (int ch = 0; ch < 40; ++ch) {
      const int ox = 70 + ch * 28;
      const int oy = 490 + line * 34;
      const int shape = (ch * 7 + line * 3) % 5;
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 22; ++x) {
          double v = 0;
          if (shape == 0) v = 2.0 - std::abs(x - 11 - (y - 12) * 0.3);
          if (shape == 1) v = 2.0 - std::abs(y - 12.0);
          if (shape == 2) v = 2.0 - std::abs(std::hypot(x - 11, y - 12) - 8);
          if (shape == 3) v = std::max(2.0 - std::abs(x - 5.0), 2.0 - std::abs(y - 4.0));
          if (shape == 4) v = 2.0 - std::abs(x - y * 0.8 - 2);
          const double cover = std::clamp(v, 0.0, 1.0);
          if (cover > 0) blend(ox + x, oy + y, 0xF8F8F8, static_cast<int>(cover * 255));
        }
      }
    }
  }
  return p;
}

const char* const kNames[] = {"photo", "flat art", "demo art"};

struct TestPicture {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> entry;
  std::vector<uint8_t> png6;
  std::vector<uint8_t> png9;
};

const TestPicture& Picture(int which) {
  static TestPicture pictures[3];
  TestPicture& t = pictures[which];
  if (t.pixels.empty()) {
    t.pixels = which == 0 ? PhotoPicture() : which == 1 ? FlatArt() : GradientArt();
    t.entry = EncodePicture(t.pixels.data(), kWidth, kHeight);
    EncodePng(t.pixels.data(), kWidth, kHeight, true, 6, &t.png6);
    EncodePng(t.pixels.data(), kWidth, kHeight, true, 9, &t.png9);
  }
  return t;
}

bool DecodeWithLibpng(const std::vector<uint8_t>& png, std::vector<uint32_t>* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  pixels->resize(static_cast<size_t>(image.width) * image.height);
  return png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times our decoder, libpng and memcpy on the same picture in the same run; the benchmark's
// own time is our decoder's.
void BM_DecodePicture(benchmark::State& state) {
  const TestPicture& t = Picture(static_cast<int>(state.range(0)));
  double ours = 0;
  double libpng = 0;
  double copy = 0;
  std::vector<uint32_t> copied(t.pixels.size());
  {
    DecodedPicture check;
    if (!DecodePictureBytes(t.entry.data(), t.entry.size(), &check, nullptr) ||
        check.pixels != t.pixels) {
      state.SkipWithError("round trip failed");
      return;
    }
  }
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DecodedPicture picture;
    DecodePictureBytes(t.entry.data(), t.entry.size(), &picture, nullptr);
    benchmark::DoNotOptimize(picture.pixels.data());
    auto t1 = std::chrono::steady_clock::now();
    ours += Seconds(t1 - t0);
    state.PauseTiming();
    auto p0 = std::chrono::steady_clock::now();
    std::vector<uint32_t> pngPixels;
    if (!DecodeWithLibpng(t.png6, &pngPixels)) {
      state.SkipWithError("libpng failed");
      return;
    }
    benchmark::DoNotOptimize(pngPixels.data());
    auto p1 = std::chrono::steady_clock::now();
    libpng += Seconds(p1 - p0);
    auto m0 = std::chrono::steady_clock::now();
    std::memcpy(copied.data(), t.pixels.data(), t.pixels.size() * 4);
    benchmark::ClobberMemory();
    auto m1 = std::chrono::steady_clock::now();
    copy += Seconds(m1 - m0);
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = 1000 * ours / state.iterations();
  state.counters["libpng_ms"] = 1000 * libpng / state.iterations();
  state.counters["ratio_vs_libpng"] = libpng / ours;
  state.counters["ratio_vs_memcpy"] = ours / copy;
  state.counters["size_vs_png9"] =
      static_cast<double>(t.entry.size()) / static_cast<double>(t.png9.size());
  state.counters["entry_kb"] = t.entry.size() / 1024.0;
  state.counters["png9_kb"] = t.png9.size() / 1024.0;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.pixels.size()) * 4);
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_DecodePicture)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  const TestPicture& t = Picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<uint32_t> pixels;
    if (!DecodeWithLibpng(t.png6, &pixels)) {
      state.SkipWithError("libpng failed");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_DecodePng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_EncodePicture(benchmark::State& state) {
  const TestPicture& t = Picture(static_cast<int>(state.range(0)));
  size_t size = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> entry = EncodePicture(t.pixels.data(), kWidth, kHeight);
    size = entry.size();
    benchmark::DoNotOptimize(entry.data());
  }
  state.counters["size_vs_png9"] = static_cast<double>(size) / t.png9.size();
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_EncodePicture)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The demo game's own pictures, as packed into its archive: each entry's size against the same
// pixels as PNG at zlib level 9. `size_vs_png9` is the total over all pictures, `worst_vs_png9`
// the largest single ratio.
void BM_DemoArtSize(benchmark::State& state) {
  const std::string archive = std::string(KORU_BINARY_DIR) + "/demo-game/kr_gra.kru";
  ArchiveIndexFile file;
  std::string error;
  if (ReadArchiveIndexFile(archive, ArchiveFamily::kPictures, &file, &error) !=
      IndexReadStatus::kRead) {
    state.SkipWithError(("no demo archive: " + error).c_str());
    return;
  }
  double entries = 0, pngs = 0, worst = 0;
  for (auto _ : state) {
    entries = pngs = worst = 0;
    for (const ArchiveEntry& entry : file.entries) {
      std::vector<uint8_t> bytes;
      DecodedPicture picture;
      std::vector<uint8_t> png;
      if (!ReadArchiveEntryByName(archive, ArchiveFamily::kPictures, entry.name, &bytes, &error) ||
          !DecodePictureBytes(bytes.data(), bytes.size(), &picture, &error) ||
          !EncodePng(picture.pixels.data(), picture.width, picture.height, true, 9, &png)) {
        state.SkipWithError(error.c_str());
        return;
      }
      entries += static_cast<double>(bytes.size());
      pngs += static_cast<double>(png.size());
      worst = std::max(worst, static_cast<double>(bytes.size()) / static_cast<double>(png.size()));
    }
  }
  state.counters["size_vs_png9"] = entries / pngs;
  state.counters["worst_vs_png9"] = worst;
  state.counters["pictures"] = static_cast<double>(file.entries.size());
}
BENCHMARK(BM_DemoArtSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace koru
