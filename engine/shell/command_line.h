// The engine's control surface: the options that let people and tests drive
// a game without a person at the window.
//
//   vaskor [GAME_DIR] [--headless] [--clock=virtual] [--until=MS]
//          [--answer=LIST] [--input=FILE] [--transcript=FILE]
//          [--capture=MS:FILE.png]... [--capture-final=FILE.png]
//          [/DEBUG:...] [--help]
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace vk {

inline constexpr int kMaxCaptures = 64;
inline constexpr int kExitUsage = 64;  // unknown or malformed option

struct CaptureRequest {
  uint32_t at_ms;    // engine time of the capture
  const char* path;  // PNG file (points into the argument text)
};

struct CommandLine {
  const char* game_dir;  // nullptr: the program's folder
  bool headless;
  bool virtual_clock;
  bool has_until;
  uint32_t until_ms;
  const char* answers;
  const char* input_path;
  const char* transcript_path;
  CaptureRequest captures[kMaxCaptures];
  int capture_count;
  const char* capture_final;
  const char* debug_arg;  // the text after "/DEBUG:", or nullptr
  bool help;
  char error[256];  // set when parsing failed
};

// Parses argv[1..argc-1]. Returns false with `error` filled for an unknown
// or malformed option. Texts point into argv. `force_headless` is set by
// builds that have no window (always headless).
bool ParseCommandLine(int argc, char** argv, bool force_headless, CommandLine* out);

// What the backend gets from the options.
plat::RunControl RunControlOf(const CommandLine& cl);

// The --help text (UTF-8, several lines).
const char* UsageText();

}  // namespace vk
