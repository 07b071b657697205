/*
 * Connects the graphics code to the shell by filling hook records with function pointers, and runs
 * the menu's screen capture. Through the start-up hooks the compositor is configured from
 * environment values, then the presenter gets its window and the screen page is made. The capture
 * takes its folder from the registry and its file name from the environment or window title, asks
 * the user for a path, saves, and remembers the folder.
 */
#include "engine/graphics/graphics_wiring.h"

#include <cstdio>

#include "common/env_file.h"
#include "common/registry_store.h"
#include "engine/graphics/capture.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/presenter.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/shell/commands.h"
#include "engine/shell/file_dialog.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"
#include "engine/shell/startup.h"

namespace vk {
namespace {

// The presenter's place in the window handler chain.
bool PresenterHandler(const plat::Msg& msg, intptr_t* result) {
  bool handled = false;
  *result = PresenterHandleMessage(msg.window, msg.id, msg.wparam, msg.lparam, &handled);
  return handled;
}

// 画面の保存(キャプチャ)
constexpr char kCaptureTitle[] =
    "\x89\xE6\x96\xCA\x82\xCC\x95\xDB\x91\xB6(\x83\x4C\x83\x83\x83\x76\x83\x60\x83\x83)";
constexpr plat::FileFilter kBmpFilter[] = {{"BMP Files (*.BMP)", "*.bmp"}};
constexpr char kCapFolderValue[] = "CapFolder";
constexpr size_t kCapFolderBytes = 260;  // the registry text holds 259 bytes

// The dialog's folder: "CapFolder", by default the working folder followed
// by "\savedata".
void CaptureFolder(char* out, size_t out_size) {
  char cwd[kCapFolderBytes * 2];
  // If the working folder can't be read, the default becomes just "\savedata".
  if (!plat::cwd_get(cwd, sizeof cwd)) cwd[0] = '\0';
  // Room for the longest result: 519 bytes of folder, 9 of "\savedata" and the terminator make
  // 529, within the 536 here.
  char fallback[sizeof cwd + 16];
  std::snprintf(fallback, sizeof fallback, "%s\\savedata", cwd);
  RegGetString(GameRegGlobal(), GameRegLocal(), kCapFolderValue, fallback, out, out_size);
}

// Drops the result, so a cancelled or failed capture gets no message from here.
void SaveScreenCommand() {
  RunScreenCapture();
}

}  // namespace

void GraphicsInitCompositor() {
  CompositorConfig config;
  config.max_fps = EnvInt("MAX_FPS", 1000);
  config.screen_width = EnvInt("CLIENT_WIDTH", 640);
  config.screen_height = EnvInt("CLIENT_HEIGHT", 480);
  ConfigureCompositor(config);
  RegisterGraphicsBuiltins();
  AddWindowHandler(PresenterHandler);
}

void GraphicsCreateScreen(int32_t width, int32_t height) {
  // The window is set first because making the screen page also shows it.
  SetPresenterWindow(MainWindow());
  CreateScreenPage(width, height);
}

void GraphicsPresentNow() {
  GraphicsPresent();
  // Carries out the paint now instead of leaving it to the message loop, which may not run soon.
  FlushPendingPaint();
}

void OfferedCaptureFileName(char* out, size_t out_size) {
  // Kept between calls, so later changes to the key have no effect; the window title is fetched
  // anew each time.
  static char base[128];
  static bool read = false;
  if (!read) {
    EnvString("CAPTURE_NAME", base, sizeof base, "Capture_");
    read = true;
  }
  char title[128];
  const char* name = base;
  if (GetRunMode() == RunMode::Development && MainWindow() != nullptr) {
    plat::window_get_title(MainWindow(), title, sizeof title);
    name = title;
  }
  FormatCaptureFileName(name, plat::calendar_now(), out, out_size);
}

int32_t RunScreenCapture() {
  const Page* page = FrontBuffer();
  // Checked before the dialog opens, so the user is not asked for a name that can't be used.
  if (page == nullptr || page->alpha != nullptr) return -1;
  char folder[kCapFolderBytes];
  CaptureFolder(folder, sizeof folder);
  char name[260];
  OfferedCaptureFileName(name, sizeof name);
  plat::FileDialog dialog;
  dialog.kind = plat::FileDialogKind::Save;
  dialog.filters = kBmpFilter;
  dialog.filter_count = 1;
  dialog.default_extension = "bmp";
  dialog.title = kCaptureTitle;
  dialog.initial_folder = folder;
  dialog.offered_name = name;
  dialog.overwrite_prompt = true;
  dialog.hide_read_only = true;
  char path[520];
  // Cancelling returns the same -1 as a failed save, and neither changes "CapFolder".
  if (ChooseFile(dialog, path, sizeof path) != FileChoice::Chosen) return -1;
  if (SaveScreenCapture(path) != 0) return -1;
  // The buffer that held the dialog's starting folder is reused here. If no folder can be taken
  // from the path, the registry keeps its old value and the capture still counts as successful.
  if (FolderOfPath(path, folder, sizeof folder)) {
    RegSetString(GameRegGlobal(), GameRegLocal(), kCapFolderValue, folder);
  }
  return 0;
}

void InstallCaptureCommand(CommandHooks* commands) {
  if (commands != nullptr) commands->saveScreen = SaveScreenCommand;
}

void InstallGraphicsHooks(StartupHooks* startup, RunLoopHooks* loop, GeneralHooks* general) {
  if (startup != nullptr) {
    startup->initCompositor = GraphicsInitCompositor;
    startup->createScreenPage = GraphicsCreateScreen;
    startup->markPermanent = MarkGraphicsPermanent;
    startup->afterRun = GraphicsAfterRun;
  }
  if (loop != nullptr) {
    loop->frameDue = GraphicsFrameDue;
    loop->present = GraphicsPresent;
    loop->screenAtRest = CompositorAtRest;
  }
  if (general != nullptr) {
    // Unlike the run loop's present hook, this one also flushes the paint, since the caller may
    // block before the loop runs again.
    general->present = GraphicsPresentNow;
    general->getFrontbuffer = GetFrontbufferHandle;
    general->setFrontbuffer = SetFrontbufferHandle;
  }
}

}  // namespace vk
