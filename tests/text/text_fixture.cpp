/*
 * Brings the engine's global state to a known start before each text test and gives the tests
 * helpers to draw text, read pages back and compare them with stored images. SetUp starts the
 * platform once per process, then resets the console, log, caches and hooks and connects the
 * observers, which pass reports and events to the running test through g_active. Env resets the
 * console, so a test calls it before ConsolePage, which sets up the page, area and font that Show
 * then draws with. TearDown disconnects the observers and releases the pages.
 */
#include "tests/text/text_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env_file.h"
#include "engine/graphics/compositor.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/text/console_events.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/message_log.h"
#include "engine/text/text_builtins.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_render.h"
#include "engine/text/text_settings.h"
#include "platform/platform.h"
#include "tests/support/test_png.h"

namespace vktest {
namespace {

// Not owned. It is set only between SetUp and TearDown, and exists because the observers are plain
// functions without a pointer to the test.
TextTest* g_active = nullptr;

void ObserveReport(const char* text) {
  if (g_active) g_active->reports.emplace_back(text);
}

// The values and the text are copied, so the recorded event does not depend on the caller's
// buffers. A null text is stored as an empty string.
void ObserveEvent(uint32_t key, const int32_t* values, int count, const char* text) {
  if (!g_active) return;
  SeenEvent e{key, std::vector<int32_t>(values, values + count), text ? text : ""};
  g_active->events.push_back(e);
}

// GDI draws with the system's fonts: its pages are references of their own.
std::string GoldenPath(const std::string& name) {
#ifdef _WIN32
  return std::string(VK_SOURCE_DIR) + "/tests/text/golden/gdi/" + name + ".png";
#else
  // SetUp changes the current folder, so the path is built from VK_SOURCE_DIR and not from where
  // the test happens to run.
  return std::string(VK_SOURCE_DIR) + "/tests/text/golden/" + name + ".png";
#endif
}

// Rows of blue, green, red without padding.
std::vector<uint8_t> PageBgr(const vk::Page* page) {
  // Copied row by row because the stride may be larger than the pixels need: 5 pixels take 15
  // bytes, but a row aligned to 4 takes 16. The page must have 24 bits per pixel.
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < page->height; ++y) {
    const uint8_t* row = vk::PageRow(page, y);
    out.insert(out.end(), row, row + 3 * page->width);
  }
  return out;
}

bool WritePng(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& bgr) {
  return WriteBgrPng(path, w, h, bgr.data(), static_cast<size_t>(w) * 3);
}

// The running test's name, made of letters, digits and '_' only.
std::string TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  // The name becomes part of a folder name. The cast matters because isalnum is undefined for
  // negative char values.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace

void TextTest::SetUp() {
  static bool initialised = false;
  if (!initialised) {
    // Guarded by the static flag, since the platform stays up for all tests that run in this
    // process.
    plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    control.answers = "retry*";
    plat::init(control);
    initialised = true;
  }
  g_active = this;
  vk::SetReportObserver(ObserveReport);
  vk::SetRunMode(vk::RunMode::Development);
  vk::SetDebugLogPath("text_test_debugout.log");
  vk::SetFatalErrorsEndThread(true);
  vk::ResetRunState();
  // A private work folder per test: the glyph cache goes below it, and ctest
  // runs the tests of this binary as parallel processes in one folder.
  char cwd[600];
  ASSERT_TRUE(plat::cwd_get(cwd, sizeof cwd));
  // Static, so the folder is worked out once, from the first test's name and starting folder.
  // Later tests in the same process reuse it; computed again, it would nest one work folder inside
  // another, because the current folder has already been changed.
  static std::string work = std::string(cwd) + "\\text_test_work_" + TestName();
  plat::path_make_dir(work.c_str());
  ASSERT_TRUE(plat::cwd_set(work.c_str()));
  vk::ReleaseAllPages();
  vk::EnvReset();
  vk::ResetConsole();
  vk::ClearMessageLog();
  vk::LogHold() = 0;
  vk::CloseGlyphCache();
  vk::ReleaseTextRaster();
  vk::SetAntiAliasMode(0);
  // Events still queued from an earlier test are dropped before the observer is connected, or they
  // would be counted in this one.
  vk::DropConsoleEvents();
  vk::SetConsoleEventObserver(ObserveEvent);
  vk::SetConsoleHooks(vk::ConsoleHooks{});
}

// The fixture object is destroyed after this, so both observers and g_active must be cleared here.
// Reports stay connected while the pages are released.
void TextTest::TearDown() {
  vk::CloseGlyphCache();
  vk::SetConsoleEventObserver(nullptr);
  vk::ReleaseAllPages();
  vk::SetReportObserver(nullptr);
  g_active = nullptr;
}

// Replaces the whole environment instead of adding to it. The console is reset after loading, so
// that it starts under the new lines.
void TextTest::Env(const std::string& lines) {
  vk::EnvReset();
  vk::LoadEnvBytes(lines.data(), lines.size());
  vk::ResetConsole();
}

vk::Page* TextTest::ConsolePage(int32_t w, int32_t h, uint32_t colour, int32_t ax, int32_t ay,
                                int32_t aw, int32_t ah) {
  vk::Page* page = vk::CreatePage(w, h, 24, false);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = vk::PageRow(page, y);
    for (int32_t x = 0; x < w; ++x) {
      // The colour has blue in its high byte, as the row stores blue first: 0xFF0000 gives the
      // bytes 255, 0, 0.
      row[3 * x] = static_cast<uint8_t>(colour >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(colour);
    }
  }
  vk::Console& c = vk::TheConsole();
  c.rec.page = page->handle;
  c.rec.area_x = c.rec.x = ax;
  c.rec.area_y = c.rec.y = ay;
  c.rec.area_w = aw;
  c.rec.area_h = ah;
  // A cell 20 high, 10 wide for a half-width character, and 25 from line to line. Expected
  // positions in the tests build on these numbers.
  vk::SetTextFont(&c.rec, vk::kDefaultFace, 20, 10, 25, 0);
  c.rec.colour = 0xFFFFFF;
  c.rec.shadow = -1;
  c.on = 1;
  return page;
}

// Returns how many calls left the text unfinished: 0 when the first call completes it, and
// max_turns when it was given up. Text already pending is shown along with the new text.
int TextTest::Show(const std::string& text, int max_turns) {
  vk::ConsoleAppendText(text.data(), text.size());
  int turns = 0;
  while (turns < max_turns && !vk::ConsoleShow()) ++turns;
  return turns;
}

int TextTest::CountEvents(uint32_t key) const {
  int n = 0;
  for (const SeenEvent& e : events) n += e.key == key;
  return n;
}

void RegisterTextBuiltinsOnce() {
  static bool registered = false;
  if (!registered) vk::RegisterTextBuiltins();
  registered = true;
}

// A failed conversion gives an empty string, which a caller cannot tell from empty input.
std::string Sj(const char* utf8) {
  char out[4096];
  if (plat::utf8_to_cp932(utf8, out, sizeof out) < 0) return std::string();
  return out;
}

// Measures with the console's current font, so ConsolePage or a font record has to come first.
int32_t Adv(const char* utf8) {
  const std::string ch = Sj(utf8);
  return vk::MeasureChar(vk::TheConsole().rec, ch.data(), ch.size());
}

// Uses the same layout as ConsolePage's colour, so the two compare directly. The coordinates are
// not checked and must lie inside the page.
uint32_t PixelAt(const vk::Page* page, int32_t x, int32_t y) {
  const uint8_t* p = vk::PageRow(page, y) + 3 * x;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

bool UpdateGoldenRequested() {
  // Under wine names beginning with "VK_" do not reach the program:
  // UPDATE_GOLDEN=1 works there too.
  const char* update = std::getenv("VK_UPDATE_GOLDEN");
  // Consulted only when the first variable is not set at all: VK_UPDATE_GOLDEN=0 wins over
  // UPDATE_GOLDEN=1.
  if (!update) update = std::getenv("UPDATE_GOLDEN");
  return update && update[0] == '1';
}

::testing::AssertionResult MatchesGolden(const std::string& name, const vk::Page* page) {
  const std::vector<uint8_t> bgr = PageBgr(page);
  const std::string path = GoldenPath(name);
  // In update mode the page becomes the new reference and nothing is compared.
  if (UpdateGoldenRequested()) {
    if (!WritePng(path, page->width, page->height, bgr))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  int32_t w = 0, h = 0;
  std::vector<uint8_t> golden;
  if (!ReadBgrPng(path, &w, &h, &golden))
    return ::testing::AssertionFailure() << "no golden image " << path;
  // This has to come before the loop, which indexes the page's bytes by the length of the golden
  // image.
  if (w != page->width || h != page->height)
    return ::testing::AssertionFailure() << "size differs from " << path;
  for (size_t i = 0; i < golden.size(); ++i) {
    if (golden[i] != bgr[i]) {
      // Three bytes make a pixel: with a width of 100, byte 604 belongs to pixel 201, reported as
      // (1, 2).
      const size_t pixel = i / 3;
      return ::testing::AssertionFailure()
             << name << " differs at (" << pixel % w << ", " << pixel / w << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vktest
