// Start-up, the outer loop of scenario runs and shutdown of the engine.
#pragma once

#include <cstdint>

#include "engine/shell/command_line.h"

namespace vk {

// Runs the whole program after plat::init: start-up, the scenario runs,
// shutdown. Returns the exit code (the process normally ends inside, when
// the quit message is pumped).
int RunEngine(const CommandLine& options);

// The shutdown sequence: release the script state (read marks written
// first), save the settings, post the quit with `code` and pump it. Never
// returns. Used by the normal end, `system_end`, the --until limit and the
// quit paths of the window.
[[noreturn]] void ShutdownAndExit(int code);

// Settings the shell reads at start-up and saves at shutdown.
struct ShellSettings {
  int32_t win_stat;  // 1: the last run ended in full-screen mode
  int32_t win_pos_x, win_pos_y;
  int32_t topmost;
  int32_t full_sc_freq, full_sc_bits;
  int32_t game_speed;  // 0..3
  int32_t nanido;      // 0..4
};
ShellSettings& Settings();
// Shutdown step 2 (the quit paths save first); nothing is written before
// the crash marker was.
void SaveShellSettings();

// Captures of the front buffer: the graphics module installs the handler
// that writes the shown page as PNG to a UTF-8 path; false on failure.
using CaptureHandler = bool (*)(const char* utf8_path);
void SetCaptureHandler(CaptureHandler handler);

// Steps of start-up and shutdown that other subsystems provide. Every hook
// may be null (the subsystem is not built yet). Start-up calls them in this
// order: initCompositor, initInput, initSound, initDebugger, initDisplay,
// loadSpeedAndSound, setPictureCacheSize, createScreenPage; before every
// scenario run resetRunState; after "$init@GLOBAL" markPermanent and, when
// the registry's "WinStat" was 1, enterFullScreen; after each
// run afterRun; when a run asks for a saved game loadSavedGame; at shutdown
// saveSystem (system save, glyph cache) then release.
struct StartupHooks {
  void (*initCompositor)();
  void (*initInput)();
  void (*initSound)();
  void (*initDebugger)(const char* debugArg);  // the text after "/DEBUG:" or nullptr
  void (*initDisplay)();
  void (*loadSpeedAndSound)();
  void (*setPictureCacheSize)(uint32_t bytes);
  void (*createScreenPage)(int32_t width, int32_t height);
  void (*resetRunState)();    // sounds, sprites and pages, console, menu requests
  void (*markPermanent)();    // every sprite and page that exists now
  void (*enterFullScreen)();  // after "$init@GLOBAL" when the last run ended in full screen
  void (*afterRun)();         // the screen page's dirty grid, movie window
  // Loads the saved game the scripts chose; false when none could be loaded.
  // *resumeValue receives the value handed to the game-start event.
  bool (*loadSavedGame)(int32_t* resumeValue);
  void (*saveSystem)();
  void (*release)();  // sprites, pages, fonts, sounds
};
void SetStartupHooks(const StartupHooks& hooks);

// The picture cache budget of start-up from the available memory: half of
// it, at least 4 MB, at most 256 MB; a report of all ones counts as 1 MB.
uint32_t PictureCacheBudget(uint64_t available);

}  // namespace vk
