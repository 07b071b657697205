// The engine program with the graphics subsystem plugged into start-up, the
// run loop and the general built-ins through InstallGraphicsHooks, for the
// end-to-end graphics tests. Headless only; the game folder is the first
// argument.
#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/graphics_wiring.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/shell/command_line.h"
#include "engine/shell/startup.h"
#include "platform/platform.h"

namespace {

void ReleaseEverything() {
  vk::ReleaseGraphics();
}

}  // namespace

int main(int argc, char** argv) {
  vk::CommandLine options;
  if (!vk::ParseCommandLine(argc, argv, true, &options)) return vk::kExitUsage;
  plat::init(vk::RunControlOf(options));
  char dir[520];
  if (options.game_dir == nullptr || plat::utf8_to_cp932(options.game_dir, dir, sizeof dir) < 0 ||
      !plat::cwd_set(dir)) {
    return vk::kExitUsage;
  }
  vk::StartupHooks startup{};
  vk::RunLoopHooks loop = vk::Hooks();
  vk::GeneralHooks general{};
  vk::InstallGraphicsHooks(&startup, &loop, &general);
  startup.resetRunState = vk::ResetGraphics;
  startup.release = ReleaseEverything;
  vk::SetStartupHooks(startup);
  vk::SetRunLoopHooks(loop);
  vk::SetGeneralHooks(general);
  return vk::RunEngine(options);
}
