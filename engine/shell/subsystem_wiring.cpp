// The subsystems' places in the shell's hook records.
#include "engine/shell/subsystem_wiring.h"

#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/graphics_wiring.h"
#include "engine/graphics/picture_builtins.h"
#include "engine/graphics/picture_cache.h"
#include "engine/graphics/picture_loader.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/shell/click_regions.h"
#include "engine/shell/commands.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/input.h"
#include "engine/shell/shell_window.h"
#include "engine/shell/startup.h"
#include "engine/text/text_builtins.h"

namespace vk {
namespace {

void (*g_graphicsInitCompositor)() = nullptr;

// The built-ins of the subsystems are bound with the compositor, before the
// window exists.
void InitCompositorAndBuiltins() {
  if (g_graphicsInitCompositor) g_graphicsInitCompositor();
  RegisterPictureBuiltins();
  RegisterTextBuiltins();
  RegisterClickRegionBuiltins();
}

// Hooks that several subsystems share call each of them in turn; the sound,
// console and persistence steps join here as those subsystems arrive.
void ResetSubsystems() {
  ResetGraphics();
}

void SaveSubsystems() {
  ShutdownText();
}

void ReleaseSubsystems() {
  ResetPictureState();  // the cache holds pages: it goes before them
  ReleaseGraphics();
}

void SetPictureCacheSize(uint32_t bytes) {
  SetPictureCacheBudget(bytes);
}

void ThreadReset(ScriptThread* t) {
  ReleaseThreadText(t);
  ReleaseThreadRegions(t);
}

// The general built-ins' services of the shell.
void SetClickFilterHook(int32_t mask) {
  SetClickFilter(mask);
}
void BlockInputHook(bool blocked) {
  if (blocked) {
    BlockInput();
  } else {
    UnblockInput();
  }
}
void WarpCursorHook(int32_t x, int32_t y) {
  WarpCursor(x, y);
}
bool IsFullScreenHook() {
  return IsFullScreen();
}
void SetScreenModeHook(bool full) {
  SetScreenMode(full);
}
void LeaveFullScreenHook() {
  SetScreenMode(false);
}
void DragAcceptFilesHook(bool on) {
  plat::window_accept_files(MainWindow(), on);
}

// Full-screen mode enables the presenter's vertical offset; the slid-in menu
// bar moves the window down, and the picture is drawn that much higher so
// it stays where it was on the screen.
void DisplayModeChanged(bool full) {
  VerticalOffsetEnable(full);
}
void MenuOffsetChanged(int32_t offset) {
  VerticalOffsetSetAmount(offset);
  VerticalOffsetShow(offset != 0);
}

}  // namespace

void InstallSubsystemHooks() {
  StartupHooks startup{};
  RunLoopHooks loop = Hooks();
  GeneralHooks general{};
  InstallGraphicsHooks(&startup, &loop, &general);
  g_graphicsInitCompositor = startup.initCompositor;
  startup.initCompositor = InitCompositorAndBuiltins;
  startup.resetRunState = ResetSubsystems;
  startup.saveSystem = SaveSubsystems;
  startup.release = ReleaseSubsystems;
  startup.setPictureCacheSize = SetPictureCacheSize;
  loop.threadReset = ThreadReset;
  general.setClickFilter = SetClickFilterHook;
  general.blockInput = BlockInputHook;
  general.refreshMenu = RefreshMenu;
  general.warpCursor = WarpCursorHook;
  general.setMousePos = WarpCursorHook;
  general.isFullScreen = IsFullScreenHook;
  general.setScreenMode = SetScreenModeHook;
  general.leaveFullScreen = LeaveFullScreenHook;
  general.dragAcceptFiles = DragAcceptFilesHook;
  SetStartupHooks(startup);
  SetRunLoopHooks(loop);
  SetGeneralHooks(general);
  DisplayHooks display{};
  display.modeChanged = DisplayModeChanged;
  display.menuOffsetChanged = MenuOffsetChanged;
  SetDisplayHooks(display);
  CommandHooks commands{};
  InstallCaptureCommand(&commands);
  SetCommandHooks(commands);
}

}  // namespace vk
