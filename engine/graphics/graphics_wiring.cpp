#include "engine/graphics/graphics_wiring.h"

#include "common/env_file.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/presenter.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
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
  }
  if (general != nullptr) {
    general->present = GraphicsPresentNow;
    general->getFrontbuffer = GetFrontbufferHandle;
    general->setFrontbuffer = SetFrontbufferHandle;
  }
}

}  // namespace vk
