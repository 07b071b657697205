#include "engine/graphics/graphics_wiring.h"

#include "common/env_file.h"
#include "engine/graphics/capture.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/presenter.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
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
  SetPresenterWindow(MainWindow());
  CreateScreenPage(width, height);
}

void GraphicsPresentNow() {
  GraphicsPresent();
  FlushPendingPaint();
}

void OfferedCaptureFileName(char* out, size_t out_size) {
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
    general->present = GraphicsPresentNow;
    general->getFrontbuffer = GetFrontbufferHandle;
    general->setFrontbuffer = SetFrontbufferHandle;
  }
}

}  // namespace vk
