// The game window as far as start-up needs it now: creation, title, owner
// of the boxes, and the window procedure that runs the handler chain. The
// steps that only a real window has (menus, status bar, display modes, the
// screen saver, the folder-scan notice) are named calls here that do the
// minimum; the window module replaces their bodies.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

struct ShellWindowConfig {
  const char* title;
  int32_t client_width, client_height;
  int32_t x, y;      // outer position, -9999: the system chooses
  bool development;  // adds the status bar
  const char* menu_resource;
};

// Creates the main window (headless: a virtual one) and makes it the owner
// of every message box.
plat::Window* ShellWindowCreate(const ShellWindowConfig& config);
plat::Window* MainWindow();
void ShellWindowDestroy();

// The menu resource start-up chooses from the env keys "NEKOMENU" and
// "NOCONFIG".
const char* ShellMenuResource();

// The window's outer position; false when it has none (headless).
bool ShellWindowPosition(int32_t* x, int32_t* y);
bool ShellIsFullScreen();

// --- Window-only steps of start-up (no-ops until the window module).
void ShellShowScanNotice();
void ShellCloseScanNotice();
void ShellShapeMenu(bool development);
void ShellShowWindow();
void ShellStartServiceTimer();

}  // namespace vk
