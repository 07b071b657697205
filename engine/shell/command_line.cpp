// Parsing of the engine's command line.
#include "engine/shell/command_line.h"

#include <cstring>

namespace vk {
namespace {

// Decimal milliseconds: digits only, at most 4294967295.
bool ParseMs(const char* text, const char* end, uint32_t* out) {
  // Empty text would otherwise pass the loop and count as 0.
  if (text == end) return false;
  uint64_t v = 0;
  for (const char* p = text; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Testing after each digit keeps the 64-bit value far from its own limit, however long the
    // text: 4294967295 passes, and 4294967296 fails at its last digit. The output is written on
    // success alone.
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// The value after "--name=" when `arg` is that option, else nullptr.
const char* OptionValue(const char* arg, const char* name) {
  size_t n = std::strlen(name);
  // Asking for '=' right after the name keeps prefixes apart: "--capture-final=a.png" has '-'
  // where "--capture" needs '=', so the order of the tests in ParseOption does not matter.
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return nullptr;
  return arg + n + 1;
}

// The buffer must already hold a terminated string. Text that does not fit is cut, with one byte
// kept for the final zero.
void Append(char* buf, size_t size, const char* text) {
  size_t used = std::strlen(buf);
  while (*text && used + 1 < size) buf[used++] = *text++;
  buf[used] = 0;
}

// Returns false so that a caller can report and leave in one statement. A very long argument fills
// the buffer and pushes out the closing hint.
bool Fail(CommandLine* out, const char* what, const char* arg) {
  out->error[0] = 0;
  Append(out->error, sizeof out->error, what);
  Append(out->error, sizeof out->error, ": ");
  Append(out->error, sizeof out->error, arg);
  Append(out->error, sizeof out->error, " (see --help)");
  return false;
}

bool ParseCapture(const char* value, const char* arg, CommandLine* out) {
  // The first colon splits the value, so the path may contain more of them: "500:C:/a.png" gives
  // 500 and "C:/a.png". A value without a colon is refused before the other tests use the pointer.
  const char* colon = std::strchr(value, ':');
  CaptureRequest req{};
  if (colon == nullptr || !ParseMs(value, colon, &req.at_ms) || colon[1] == 0)
    return Fail(out, "malformed capture, expected MS:FILE.png", arg);
  // Refused before the write, since captures has kMaxCaptures entries and the count is the next
  // free index.
  if (out->capture_count >= kMaxCaptures) return Fail(out, "too many captures", arg);
  req.path = colon + 1;
  out->captures[out->capture_count++] = req;
  return true;
}

bool ParseOption(const char* arg, CommandLine* out) {
  // An option with an empty value yields a pointer to the final zero, not nullptr, so it is
  // recognised here and each option decides whether empty is allowed.
  const char* v = nullptr;
  if (std::strcmp(arg, "--headless") == 0) {
    out->headless = true;
  } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    out->help = true;
  } else if ((v = OptionValue(arg, "--clock"))) {
    if (std::strcmp(v, "virtual") == 0) {
      out->virtual_clock = true;
    } else if (std::strcmp(v, "real") != 0) {
      return Fail(out, "unknown clock, expected --clock=virtual", arg);
    }
  } else if ((v = OptionValue(arg, "--until"))) {
    if (!ParseMs(v, v + std::strlen(v), &out->until_ms))
      return Fail(out, "malformed time, expected --until=MS", arg);
    // A separate flag is needed because --until=0 is a valid time and looks the same as an unset
    // until_ms.
    out->has_until = true;
  } else if ((v = OptionValue(arg, "--answer"))) {
    out->answers = v;
  } else if ((v = OptionValue(arg, "--input"))) {
    if (*v == 0) return Fail(out, "missing file name", arg);
    out->input_path = v;
  } else if ((v = OptionValue(arg, "--transcript"))) {
    if (*v == 0) return Fail(out, "missing file name", arg);
    out->transcript_path = v;
  } else if ((v = OptionValue(arg, "--capture"))) {
    return ParseCapture(v, arg, out);
  } else if ((v = OptionValue(arg, "--capture-final"))) {
    if (*v == 0) return Fail(out, "missing file name", arg);
    out->capture_final = v;
  } else {
    return Fail(out, "unknown option", arg);
  }
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, bool force_headless, CommandLine* out) {
  // Zeroing makes unset texts null, flags false and the capture count 0; the parsing below relies
  // on that, as does the test for a second game folder.
  std::memset(out, 0, sizeof *out);
  // Options can switch headless on but not off, so a forced value holds.
  out->headless = force_headless;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Tested before the plain arguments, or it would be taken for the game folder. "/DEBUG:" with
    // nothing after it gives an empty text, which differs from nullptr.
    if (std::strncmp(arg, "/DEBUG:", 7) == 0) {
      out->debug_arg = arg + 7;
    } else if (arg[0] == '-' && arg[1] == '-') {
      // Parsing stops at the first bad option; what earlier arguments set stays in the structure.
      if (!ParseOption(arg, out)) return false;
    } else if (std::strcmp(arg, "-h") == 0) {
      // A lone "-" passes this test and the next one and is taken as the game folder, while "-x"
      // is an unknown option.
      out->help = true;
    } else if (arg[0] == '-' && arg[1] != 0) {
      return Fail(out, "unknown option", arg);
    } else if (out->game_dir == nullptr) {
      out->game_dir = arg;
    } else {
      return Fail(out, "more than one game folder", arg);
    }
  }
  return true;
}

// Carries over just what the backend takes. The end time, the captures, the game folder and the
// debug text stay with the caller. The pointers still lead into argv, which must outlive the
// result.
plat::RunControl RunControlOf(const CommandLine& cl) {
  plat::RunControl rc;
  rc.headless = cl.headless;
  rc.virtual_clock = cl.virtual_clock;
  rc.answers = cl.answers;
  rc.transcript_path = cl.transcript_path;
  rc.input_path = cl.input_path;
  return rc;
}

const char* UsageText() {
  // Written by hand, apart from the parser: a new option in ParseOption needs its lines here too,
  // and the 64 below has to match kExitUsage.
  return "usage: vaskor [GAME_DIR] [options]\n"
         "\n"
         "Runs the game in GAME_DIR (default: the folder of the program).\n"
         "\n"
         "  --headless            no window; the front buffer is kept in memory\n"
         "                        (always on in the native build)\n"
         "  --clock=virtual       no real sleep: the engine clock advances by what\n"
         "                        each pass would have slept, at least 1 ms per pass;\n"
         "                        every run is repeatable\n"
         "  --until=MS            end after MS ms of engine time with exit code 3;\n"
         "                        the shutdown runs, settings and read marks are written\n"
         "  --answer=LIST         answers for message boxes and dialogs in order,\n"
         "                        comma-separated: ok, cancel, yes, no, retry;\n"
         "                        X* repeats X for ever; when the list is used up the\n"
         "                        answer is cancel, no or ok; file dialogs take\n"
         "                        file:PATH (relative to the working folder), ok (the\n"
         "                        offered name), cancel and fail\n"
         "  --input=FILE          timed input, one event a line: MS click X Y,\n"
         "                        MS rclick X Y, MS move X Y, MS wheel up|down,\n"
         "                        MS key NAME, MS menu ID, MS quit\n"
         "  --transcript=FILE     one UTF-8 line per thing a person would have seen:\n"
         "                        message boxes with caption, text and answer, file\n"
         "                        dialogs with title, folder, name and answer, title\n"
         "                        changes, shell opens and process starts (never run\n"
         "                        headless), clipboard text\n"
         "  --capture=MS:FILE.png the front buffer as PNG at engine time MS\n"
         "                        (repeatable)\n"
         "  --capture-final=FILE.png  the front buffer as PNG when the run ends\n"
         "  /DEBUG:CHANNEL        attach the script debugger\n"
         "  --help                this text\n"
         "\n"
         "The settings store and the work folder follow the environment\n"
         "(XDG_CONFIG_HOME, or VASKOR_SETTINGS_FILE for the settings file).\n"
         "Exit codes: 0 normal end, 3 --until reached, 64 bad option,\n"
         "255 fatal error (-1).\n";
}

}  // namespace vk
