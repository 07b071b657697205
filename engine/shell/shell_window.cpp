// The minimal game window.
#include "engine/shell/shell_window.h"

#include "common/env_file.h"
#include "common/message_boxes.h"
#include "engine/shell/pump.h"

namespace vk {
namespace {

plat::Window* g_window = nullptr;

intptr_t MainWindowProc(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                        bool* handled) {
  plat::Msg msg{window, id, wparam, lparam};
  intptr_t result = 0;
  *handled = DispatchToHandlers(msg, &result);
  return result;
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

bool ShellWindowPosition(int32_t*, int32_t*) {
  return false;
}
bool ShellIsFullScreen() {
  return false;
}

void ShellShowScanNotice() {}
void ShellCloseScanNotice() {}
void ShellShapeMenu(bool) {}
void ShellShowWindow() {}
void ShellStartServiceTimer() {}

}  // namespace vk
