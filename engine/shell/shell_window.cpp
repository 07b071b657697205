// The game window.
#include "engine/shell/shell_window.h"

#include "common/env_file.h"
#include "common/message_boxes.h"
#include "engine/shell/commands.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/pump.h"

namespace vk {
namespace {

plat::Window* g_window = nullptr;

intptr_t MainWindowProc(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                        bool* handled) {
  plat::Msg msg{window, id, wparam, lparam};
  intptr_t result = 0;
  if (id == plat::M_DESTROY) plat::post_quit(0);
  *handled = DispatchToHandlers(msg, &result);
  return result;
}

// A backend that places windows itself reports a rectangle; one without a
// desktop (headless) gets the rectangle start-up computed.
void PlaceIfUnplaced(plat::Window* w, const ShellWindowConfig& config) {
  plat::PaintRect now{};
  if (!w || (plat::window_rect(w, &now) && now.right > now.left)) return;
  int32_t statusH = config.development ? plat::screen_info().caption_height + 1 : 0;
  plat::PaintRect frame =
      plat::window_frame_for_client({0, 0, config.client_width, config.client_height + statusH});
  int32_t x = config.x == -9999 ? 100 : config.x;
  int32_t y = config.y == -9999 ? 100 : config.y;
  plat::window_set_rect(w, {x, y, x + frame.right - frame.left, y + frame.bottom - frame.top},
                        true);
}

}  // namespace

plat::Window* ShellWindowCreate(const ShellWindowConfig& config) {
  plat::WindowParams params{};
  params.title = config.title;
  params.x = config.x;
  params.y = config.y;
  params.client_width = config.client_width;
  params.client_height = config.client_height;
  params.menu_resource = config.menu_resource;
  params.icon_resource = "SYSTEM_ICON";
  params.proc = MainWindowProc;
  g_window = plat::window_create(params);
  PlaceIfUnplaced(g_window, config);
  SetBoxOwner(g_window);
  return g_window;
}

plat::Window* MainWindow() {
  return g_window;
}

void ShellWindowDestroy() {
  if (!g_window) return;
  SetBoxOwner(nullptr);
  plat::window_destroy(g_window);
  g_window = nullptr;
}

const char* ShellMenuResource() {
  if (EnvInt("NEKOMENU", 0) != 0) return "VASKOR_MAIN_NEKO";
  if (EnvInt("NOCONFIG", 0) != 0) return "VASKOR_MAIN_NOCONFIG";
  return "VASKOR_MAIN";
}

bool ShellWindowPosition(int32_t* x, int32_t* y) {
  plat::PaintRect r{};
  if (!g_window || !plat::window_rect(g_window, &r)) return false;
  *x = r.left;
  *y = r.top;
  return true;
}
bool ShellIsFullScreen() {
  return IsFullScreen();
}

// The folder-scan notice of development mode, shown and pumped once.
plat::Window* g_notice = nullptr;
void ShellShowScanNotice() {
  plat::transcript("notice", "NAMECACHE");
  g_notice = plat::notice_show("NAMECACHE");
  Pump();
}
void ShellCloseScanNotice() {
  plat::notice_close(g_notice);
  g_notice = nullptr;
}
void ShellShapeMenu(bool development) {
  ShapeMenu(development);
}
// window_create shows the window with the start's show command already;
// while the game runs the screen saver stays away (given back at exit).
void ShellShowWindow() {
  plat::screen_saver_hold(true);
  plat::at_exit([] { plat::screen_saver_hold(false); });
}
void ShellStartServiceTimer() {
  plat::window_start_timer(g_window, kServiceTimerId, 100);
}

}  // namespace vk
