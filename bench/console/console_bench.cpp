// Console throughput: lines laid out and drawn per second with a warm glyph
// cache, glyphs rasterised per second with none, and one full-screen blend
// for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "common/env_file.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/page.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/text/console.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/message_log.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_render.h"
#include "engine/text/text_settings.h"
#include "platform/platform.h"

namespace {

// Every benchmark here calls this first, and the library may enter each of them several times, so
// the flag keeps the platform from being set up twice.
void Init() {
  static bool done = false;
  if (done) return;
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  plat::init(control);
  vk::SetRunMode(vk::RunMode::Release);
  vk::ResetRunState();
  const char env[] = "LOADSAVEDISABLE 1\nNAMEPOPUP 0\n";
  // The length leaves out the string's closing zero.
  vk::LoadEnvBytes(env, sizeof env - 1);
  done = true;
}

// The text calls below take CP932 bytes, while the literals are UTF-8. The converted text has to
// fit the 1024-byte buffer.
std::string Sj(const char* utf8) {
  char out[1024];
  plat::utf8_to_cp932(utf8, out, sizeof out);
  return out;
}

// Points the console at a new page by its handle. The caller owns the page and releases it; the
// console's record keeps the old handle until the next call here.
vk::Page* SetUpConsole() {
  vk::ResetConsole();
  vk::Page* page = vk::CreatePage(640, 480, 24, false);
  vk::Console& c = vk::TheConsole();
  c.rec.page = page->handle;
  c.rec.area_x = c.rec.x = 20;
  c.rec.area_y = c.rec.y = 340;
  c.rec.area_w = 600;
  c.rec.area_h = 120;
  vk::SetTextFont(&c.rec, vk::kDefaultFace, 24, 12, 30, 0);
  c.rec.colour = 0xFFFFFF;
  c.rec.shadow = 0x01000000;  // outline, as games often use
  c.on = 1;
  return page;
}

// One 20-character line per iteration, from a warm glyph cache.
void BM_ConsoleLineWarm(benchmark::State& state) {
  Init();
  vk::SetAntiAliasMode(1);
  // Same face and sizes as SetUpConsole gives the console, so that the lines drawn below can use
  // this cache.
  vk::OpenGlyphCache(vk::kDefaultFace, 24, 12);
  vk::Page* page = SetUpConsole();
  const std::string line = Sj("吾輩は猫である。名前はまだ無い。どこで生れ");
  vk::LogHold() = 1;
  for (auto _ : state) {
    vk::Console& c = vk::TheConsole();
    // Back to the area's corner; otherwise each line would start where the last one ended, and
    // iterations would not do equal work.
    c.rec.x = c.rec.area_x;
    c.rec.y = c.rec.area_y;
    vk::ConsoleAppendText(line.data(), line.size());
    // Repeats until the console reports that it is done, so one iteration covers the whole line
    // however many steps that takes.
    while (!vk::ConsoleShow()) {
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("lines");
  // Undoes the hold and the cache, which are shared state that the next benchmark would inherit.
  vk::LogHold() = 0;
  vk::CloseGlyphCache();
  vk::ReleasePage(page, true);
}
BENCHMARK(BM_ConsoleLineWarm)->Unit(benchmark::kMicrosecond);

// Glyphs rendered through the raster and downsampled each time (no cache).
void BM_GlyphRasterCold(benchmark::State& state) {
  Init();
  vk::SetAntiAliasMode(static_cast<int32_t>(state.range(0)));
  // With a cache left open, the loop could time lookups in place of the raster.
  vk::CloseGlyphCache();
  vk::Page* page = SetUpConsole();
  vk::TextSettings s = vk::TheConsole().rec;
  const std::string text = Sj("永遠の東京特許許可局");
  for (auto _ : state) {
    vk::DrawString(s, page, text.data(), text.size());
  }
  // Ten is the number of characters in the text above and must change with it; a repeated
  // character counts each time.
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetLabel(state.range(0) ? "glyphs, anti-aliased" : "glyphs");
  vk::ReleasePage(page, true);
}
BENCHMARK(BM_GlyphRasterCold)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// For scale: one blend of a whole 640 x 480 screen.
void BM_FullScreenBlend(benchmark::State& state) {
  Init();
  vk::Page* src = vk::CreatePage(640, 480, 24, false);
  vk::Page* dst = vk::CreatePage(640, 480, 24, false);
  for (auto _ : state) {
    vk::GrpExtCopy(src->handle, 0, 0, 640, 480, dst->handle, 0, 0, 128);
  }
  state.SetItemsProcessed(state.iterations());
  vk::ReleasePage(src, true);
  vk::ReleasePage(dst, true);
}
BENCHMARK(BM_FullScreenBlend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
