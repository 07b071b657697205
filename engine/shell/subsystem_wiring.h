// Which subsystem takes part in start-up, the run loop and the general
// built-ins: the program fills the shell's hook records from every
// subsystem that is built.
#pragma once

namespace vk {

// Fills and installs the start-up, run-loop and general hooks. Call once,
// after plat::init and before RunEngine.
void InstallSubsystemHooks();

}  // namespace vk
