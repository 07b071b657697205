#include "tools/vkc/builtin_signatures.h"

#include <cstring>

namespace vkc {
namespace {

struct Signature {
  const char* name;
  int min, max;
};

constexpr int kAny = -1;

// Sorted by nothing in particular; looked up linearly (only at compile time,
// once per call site).
constexpr Signature kSignatures[] = {
    // Object-level calls and jumps
    {"call", 1, kAny},
    {"call_sub", 2, kAny},
    {"call_sub_str", 2, kAny},
    {"load_library", 1, kAny},
    {"exec", 1, kAny},
    {"exec_func", 1, kAny},
    // Variables by name
    {"get_variable", 1, 1},
    {"peek_variable", 1, 1},
    {"set_variable", 2, 2},
    // Debug output
    {"debugout", 0, kAny},
    {"is_error_report", 0, 0},
    {"get_report_no_voice", 0, 0},
    {"get_report_no_pic", 0, 0},
    // Threads, waits, events, skip and auto modes
    {"thread_begin", 1, kAny},
    {"thread_begin_child", 1, kAny},
    {"thread_end", 0, 1},
    {"thread_is_exist", 1, 1},
    {"thread_set_restart", 1, 1},
    {"wait", 1, 1},
    {"timer_sync", 2, 2},
    {"draw_wait", 0, 2},
    {"wait_input", 0, 0},
    {"get_input", 0, 0},
    {"wait_input_release", 0, 0},
    {"exit", 0, 1},
    {"reset_exec", 1, 1},
    {"system_end", 0, 0},
    {"do_event", 1, kAny},
    {"do_event_single", 2, kAny},
    {"event_hook", 2, 2},
    {"event_hook_first", 2, 2},
    {"event_release", 2, 2},
    {"is_auto_mode", 0, 0},
    {"is_skip", 0, 0},
    {"set_auto_mode", 0, 0},
    {"set_fast_mode", 0, 0},
    {"set_skip_mode", 0, 0},
    {"set_read_skip_mode", 0, 0},
    {"set_normal_mode", 0, 0},
    {"set_auto_skip", 1, 1},
    {"skip_lock", 0, 0},
    {"skip_unlock", 0, 0},
    {"set_fast_mode_read", 1, 1},
    {"get_skip_flags", 0, 0},
    {"set_skip_flags", 1, 1},
    // Read marks
    {"is_read", 0, kAny},
    {"is_read_marked", 0, 0},
    // General built-ins
    {"rand", 1, 1},
    {"rand!", 0, 0},
    {"timer", 0, 0},
    {"timer_progress", 3, 3},
    {"max", 2, 2},
    {"min", 2, 2},
    {"abs", 1, 1},
    {"sin%", 1, 1},
    {"cos%", 1, 1},
    {"tan%", 1, 1},
    {"dim_create#", 1, 3},
    {"dim_create!#", 1, 3},
    {"dim_create$#", 1, 3},
    {"dim_release#", 0, 1},
    {"dim_release!#", 0, 1},
    {"dim_release$#", 0, 1},
    {"strlen", 1, 1},
    {"strcmp", 2, 2},
    {"stricmp", 2, 2},
    {"strstr", 2, 2},
    {"strmid$", 3, 3},
    {"strleft$", 2, 2},
    {"strright$", 2, 2},
    {"strlwr$", 1, 1},
    {"strupr$", 1, 1},
    {"itoa$", 1, 1},
    {"atoi", 1, 1},
    {"csv_count", 1, 1},
    {"csv_get$", 2, 2},
    {"name_hash", 1, 1},
    {"client_width", 0, 0},
    {"client_height", 0, 0},
    {"get_frontbuffer", 0, 0},
    {"screen_mode", 0, 1},
    {"mouse_move", 2, 2},
};

}  // namespace

ArgCount BuiltinArgCount(const char* name) {
  for (const Signature& s : kSignatures)
    if (strcmp(s.name, name) == 0) return {s.min, s.max};
  return {0, kAny};
}

Type BuiltinResult(const char* name) {
  size_t n = strlen(name);
  auto ends = [&](const char* mark) {
    size_t m = strlen(mark);
    return n > m && strcmp(name + n - m, mark) == 0;
  };
  if (ends("!#")) return Type::kFloatArray;
  if (ends("$#")) return Type::kStringArray;
  if (ends("#")) return Type::kIntArray;
  if (ends("$")) return Type::kString;
  if (ends("%") || ends("!")) return Type::kFloat;
  return Type::kInt;
}

}  // namespace vkc
