// The subsystems' places in the shell's hook records.
#include "engine/shell/subsystem_wiring.h"

#include "engine/graphics/graphics_builtins.h"
#include "engine/graphics/graphics_wiring.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/shell/startup.h"

namespace vk {
namespace {

// Hooks that several subsystems share call each of them in turn; the sound,
// console and persistence steps join here as those subsystems arrive.
void ResetSubsystems() {
  ResetGraphics();
}

void ReleaseSubsystems() {
  ReleaseGraphics();
}

}  // namespace

void InstallSubsystemHooks() {
  StartupHooks startup{};
  RunLoopHooks loop = Hooks();
  GeneralHooks general{};
  InstallGraphicsHooks(&startup, &loop, &general);
  startup.resetRunState = ResetSubsystems;
  startup.release = ReleaseSubsystems;
  SetStartupHooks(startup);
  SetRunLoopHooks(loop);
  SetGeneralHooks(general);
}

}  // namespace vk
