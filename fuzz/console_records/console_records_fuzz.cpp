// Random control records and text through the message console. An input
// whose first byte is odd is a message log as a save file holds it: the
// rest lies at the end of the log buffer. Otherwise the rest is pieces
// separated by zero bytes: a piece starting with '\' is a record (without
// the '\'), any other piece is text shown in a bounded number of turns. The
// console draws into a small page; then the log's last pages are replayed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/env_file.h"
#include "engine/graphics/page.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/shell/pump.h"
#include "engine/text/console.h"
#include "engine/text/console_events.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/message_log.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_settings.h"
#include "platform/platform.h"

// The text library without the shell: nothing here runs the message pump.
namespace vk {
void Pump() {}
int ModalDepth() {
  return 0;
}
}  // namespace vk

namespace {

void Start() {
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  plat::init(control);
  vk::SetRunMode(vk::RunMode::Release);
  vk::SetFatalErrorsEndThread(true);
  vk::ResetRunState();
}

void FreshConsole() {
  // The text mask is as wide as the window: here, as wide as the page.
  static const char kEnv[] = "LOADSAVEDISABLE 1\nCLIENT_WIDTH 96\n";
  vk::ReleaseAllPages();
  vk::EnvReset();
  vk::LoadEnvBytes(kEnv, sizeof kEnv - 1);
  vk::ResetConsole();
  vk::ClearMessageLog();
  vk::LogHold() = 0;
  vk::CloseGlyphCache();
  vk::DropConsoleEvents();
  vk::Page* page = vk::CreatePage(96, 48, 24, false);
  vk::Console& c = vk::TheConsole();
  c.rec.page = page->handle;
  c.rec.area_x = c.rec.x = 4;
  c.rec.area_y = c.rec.y = 2;
  c.rec.area_w = 88;
  c.rec.area_h = 44;
  vk::SetTextFont(&c.rec, vk::kDefaultFace, 12, 6, 14, 0);
  c.rec.colour = 0xFFFFFF;
  c.rec.shadow = -1;
  c.on = 1;
}

void RunPieces(const char* text, size_t length) {
  for (size_t at = 0; at < length;) {
    const void* zero = std::memchr(text + at, 0, length - at);
    size_t end = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    if (end > at && text[at] == '\\') {
      vk::ExecuteRecord(text + at + 1, end - at - 1, false);
    } else if (end > at) {
      vk::ConsoleAppendText(text + at, end - at);
      for (int turn = 0; turn < 64 && !vk::ConsoleShow(); ++turn) {
      }
    }
    vk::DropConsoleEvents();
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  FreshConsole();
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;
  if (data[0] & 1) {
    const size_t kept = length < size_t{vk::kLogSize} ? length : size_t{vk::kLogSize};
    std::memcpy(vk::MessageLog() + vk::kLogSize - kept, text + length - kept, kept);
  } else {
    RunPieces(text, length);
  }
  const int32_t pages = vk::LogPageCount(true);
  for (int32_t n = 1; n <= pages && n <= 8; ++n) {
    const int32_t pos = vk::LogPageBack(n, true);
    for (int turn = 0; turn < 64 && !vk::ReplayStep(pos, true); ++turn) {
    }
    vk::DropConsoleEvents();
  }
  return 0;
}
