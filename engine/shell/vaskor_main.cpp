// The engine program: the control surface, then start-up.
#include <cstring>

#include "engine/shell/command_line.h"
#include "engine/shell/startup.h"
#include "engine/shell/subsystem_wiring.h"
#include "platform/platform.h"

namespace {

#if defined(_WIN32)
constexpr bool kAlwaysHeadless = false;
#else
constexpr bool kAlwaysHeadless = true;  // this build has no window
#endif

// The game folder as the core sees it (code page 932). Arguments are UTF-8
// on hosts with a UTF-8 command line and already in the code page on
// Windows.
bool GameDirCp932(const char* arg, char* out, size_t size) {
#if defined(_WIN32)
  size_t n = std::strlen(arg);
  if (n >= size) return false;
  std::memcpy(out, arg, n + 1);
  return true;
#else
  return plat::utf8_to_cp932(arg, out, size) >= 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  vk::CommandLine options;
  if (!vk::ParseCommandLine(argc, argv, kAlwaysHeadless, &options)) {
    plat::init(plat::RunControl{});
    plat::console_write("vaskor: ", true);
    plat::console_write(options.error, true);
    plat::console_write("\n", true);
    return vk::kExitUsage;
  }
  if (options.help) {
    plat::init(plat::RunControl{});
    plat::console_write(vk::UsageText(), false);
    return 0;
  }
  plat::init(vk::RunControlOf(options));
  char dir[520];
  const char* folder = plat::program_dir();
  if (options.game_dir) {
    if (!GameDirCp932(options.game_dir, dir, sizeof dir)) {
      plat::console_write("vaskor: the game folder name cannot be used\n", true);
      return vk::kExitUsage;
    }
    folder = dir;
  }
  if (!plat::cwd_set(folder)) {
    plat::console_write("vaskor: cannot enter the game folder: ", true);
    plat::console_write(options.game_dir ? options.game_dir : "(program folder)", true);
    plat::console_write("\n", true);
    return vk::kExitUsage;
  }
  vk::InstallSubsystemHooks();
  return vk::RunEngine(options);
}
