// Decoding one 800x600 picture as ".rct" and as PNG, side by side: the
// engine's own decoder, libpng's decoder into a plain buffer, and the
// engine's PNG path into pages. Two pictures: line art (what games mostly
// show) and a photograph-like one (noise, the encoder's worst case).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/picture_codec.h"
#include "engine/graphics/page.h"
#include "engine/graphics/png_loader.h"
#include "tests/pictures/picture_fixtures.h"
#include "tools/vkpic/picture_encoder.h"
#include "tools/vkpic/png_image.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Files {
  std::vector<uint8_t> rct;
  std::vector<uint8_t> png;
};

// Both files come from the same image, so the decoders are compared on equal pixels.
Files Encode(const vkpic::Image& image) {
  Files f;
  std::string error;
  vkpic::EncodeRct(image, &f.rct, &error);
  vkpic::WritePng(image, &f.png, &error);
  return f;
}

// The first call encodes both pictures, whichever is asked for. Callers fetch the reference before
// their timed loop, so encoding is not measured; the files then live until the process ends.
const Files& Picture(int which) {
  static const Files line_art = Encode(vktest::LineArt(kWidth, kHeight));
  static const Files photo = Encode(vktest::PhotoLike(kWidth, kHeight));
  return which == 0 ? line_art : photo;
}

void Label(benchmark::State& state, size_t file_size) {
  // Counts decoded bytes, not file bytes: 800 * 600 * 3 = 1,440,000 per iteration. That keeps the
  // rates of the three decoders comparable although their files differ in size.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
  state.counters["file_KB"] = double(file_size) / 1024.0;
  state.SetLabel(state.range(0) == 0 ? "line art" : "photo-like");
}

void BM_RctDecode(benchmark::State& state) {
  const Files& f = Picture(int(state.range(0)));
  for (auto _ : state) {
    vk::Raster raster;
    vk::DecodePicture(f.rct.data(), f.rct.size(), &raster, nullptr, 0);
    benchmark::DoNotOptimize(raster.pixels);
    // Inside the loop, so the time includes freeing the raster, and memory does not grow with the
    // iterations.
    vk::FreeRaster(&raster);
  }
  Label(state, f.rct.size());
}

void BM_PngDecodeLibpng(benchmark::State& state) {
  const Files& f = Picture(int(state.range(0)));
  // Allocated once outside the loop, so this case does not pay for a new output buffer per
  // picture.
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    png_image image;
    // libpng's simplified API wants a zeroed structure with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, f.png.data(), f.png.size());
    // Set after the header is read, since that call fills in the file's own format. Three bytes
    // per pixel match the buffer's size.
    image.format = PNG_FORMAT_BGR;
    // A row stride of 0 means tightly packed rows, here 2400 bytes each.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  Label(state, f.png.size());
}

void BM_PngDecodeEngine(benchmark::State& state) {
  const Files& f = Picture(int(state.range(0)));
  for (auto _ : state) {
    vk::Page* colour = nullptr;
    vk::Page* alpha = nullptr;
    vk::DecodePngBytes(f.png.data(), f.png.size(), &colour, &alpha, nullptr, 0);
    benchmark::DoNotOptimize(colour);
    // The alpha page is optional, so both pointers start as null and only pages that were made are
    // released.
    if (alpha) vk::ReleasePage(alpha, true);
    if (colour) vk::ReleasePage(colour, true);
  }
  Label(state, f.png.size());
}

BENCHMARK(BM_RctDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngDecodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngDecodeEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
