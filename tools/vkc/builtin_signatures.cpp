/*
 * Answers two questions about a built-in from its name alone: how many arguments it takes and what
 * type it gives back. Counts come from a constant table searched by exact name, while the result
 * type is read from the characters at the end of the name, so the two answers do not depend on
 * each other. VisitBuiltin in the checker asks for both after it has found the built-in elsewhere.
 * A name missing from the table is therefore not an error here; it gets a range that accepts every
 * count.
 */
#include "tools/vkc/builtin_signatures.h"

#include <cstring>

namespace vkc {
namespace {

// One table row. Both bounds are inclusive, so {"click_region_add", 8, 9} accepts 8 or 9 arguments
// and refuses 7 and 10.
struct Signature {
  // The full name with its type mark. "rand" and "rand!" are separate rows with different counts
  // (1 and 0), so a lookup must not strip the mark first.
  const char* name;
  // A fixed count is written as min equal to max, which the checker's CountText words as a single
  // number, "2 arguments", instead of a range. min must not exceed max unless max is kAny, or no
  // call could satisfy the row.
  int min, max;
};

// Must stay negative and equal to the default of ArgCount::max: the checker applies an upper limit
// when max is 0 or more, and CountText words a negative max as "at least". Zero would not do,
// since it is a real limit for rows such as "wait_input".
constexpr int kAny = -1;

// Looked up linearly, once per call site. Built-ins whose count varies
// beyond a range (or is not settled) are left out and not checked.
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
    {"mouse_set_pos", 2, 2},
    {"mouse_disable", 0, 0},
    {"mouse_enable", 0, 0},
    {"input_debounce", 0, 2},
    // Data files, the registry, the desktop and the search folders
    {"file_open", 1, 1},
    {"file_close", 1, 1},
    {"file_read", 1, 1},
    {"file_read$", 1, 1},
    {"file_read_line$", 1, 1},
    {"reg_write", 2, 2},
    {"reg_write_string", 2, 2},
    {"reg_read", 2, 2},
    {"reg_read$", 2, 2},
    {"set_wallpaper", 2, 2},
    {"drag_accept_files", 1, 1},
    {"get_drag_filename$", 0, 0},
    {"open_url", 1, 1},
    {"folder_add", 1, 1},
    {"folder_release", 1, 1},
    // Pointer, click regions, the mouse hook and the cursor.
    // click_region_check and mouse_hook_check drop whatever they are given,
    // so they are not listed.
    {"mouse_x", 0, 0},
    {"mouse_y", 0, 0},
    {"mouse_buttons", 0, 0},
    {"click_region_clear", 0, 0},
    {"click_region_add", 8, 9},
    {"click_region_handlers", 2, 4},
    {"mouse_hook_set", 0, 3},
    {"mouse_hook_release", 0, 0},
    {"mouse_hook_left", 0, 7},
    {"mouse_hook_right", 0, 7},
    {"mouse_hook_nop", 0, 0},
    {"cursor_show", 1, 1},
    // Pages, pictures, graphic operations, sprites, fonts and the console
    {"caret_set", 2, 2},
    {"console_color", 1, 2},
    {"console_font", 1, 5},
    {"console_locate", 2, 2},
    {"console_lock", 0, 0},
    {"console_log_back", 1, 1},
    {"console_log_count", 0, 0},
    {"console_log_count_all", 0, 0},
    {"console_next", 1, 1},
    {"console_next_all", 1, 1},
    {"console_off", 0, 2},
    {"console_on", 0, 2},
    {"console_prev", 1, 1},
    {"console_prev_all", 1, 1},
    {"console_redraw", 1, 1},
    {"console_redraw_clear", 0, 0},
    {"console_redraw_set", 0, 0},
    {"console_replay", 1, 1},
    {"console_set", 5, 5},
    {"console_unlock", 0, 0},
    {"fontout", 1, 4},
    {"fontout_color", 1, 2},
    {"fontout_font", 1, 5},
    {"fontout_locate", 3, 3},
    {"fontout_pop", 0, 0},
    {"fontout_push", 0, 0},
    {"get_alfapage", 1, 1},
    {"get_autospeed", 0, 0},
    {"get_effectspeed", 0, 0},
    {"get_mojispeed", 0, 0},
    {"grp_alfa_tabled_copy", 10, 10},
    {"grp_boxfill", 6, 6},
    {"grp_copy", 8, 8},
    {"grp_extboxfill", 7, 7},
    {"grp_extcopy", 8, 9},
    {"grp_home", 2, 2},
    {"grp_modcopy", 10, 10},
    {"grp_modify_copy", 13, 13},
    {"grp_mulboxfill", 6, 6},
    {"grp_point_get", 3, 3},
    {"grp_point_set", 4, 4},
    {"grp_reverse", 5, 5},
    {"grp_sepia", 7, 8},
    {"grp_swap", 8, 8},
    {"invalidate_disable", 0, 0},
    {"invalidate_enable", 0, 0},
    {"invalidate_rect", 1, 5},
    {"load_font", 1, 1},
    {"make_alfa_table", 3, 3},
    {"make_mosaic", 9, 9},
    {"page_create", 2, 3},
    {"page_create_file", 1, 1},
    {"page_create_file_withalfa", 1, 1},
    {"page_create_withalfa", 2, 3},
    {"page_is_exist", 1, 1},
    {"page_len_x", 1, 1},
    {"page_len_y", 1, 1},
    {"page_release", 1, 1},
    {"page_set_antidata", 2, 2},
    {"pic_is_exist", 1, 1},
    {"pic_len_x", 1, 1},
    {"pic_len_y", 1, 1},
    {"pic_unpack", 2, 4},
    {"rgb", 3, 3},
    {"set_anti_use", 1, 1},
    {"set_autospeed", 1, 1},
    {"set_effectspeed", 1, 1},
    {"set_font_cache", 3, 3},
    {"set_frontbuffer", 1, 1},
    {"set_mojispeed", 1, 1},
    {"set_musicvolume", 1, 1},
    {"set_soundvolume", 1, 1},
    {"set_voicevolume", 1, 1},
    {"sprite_alfa_set", 2, 3},
    {"sprite_alfa_wait", 1, 1},
    {"sprite_animate_wait", 1, 1},
    {"sprite_create", 1, 6},
    {"sprite_create_file", 1, 6},
    {"sprite_get_page", 1, 1},
    {"sprite_get_pos_x", 1, 1},
    {"sprite_get_pos_y", 1, 1},
    {"sprite_is_exist", 1, 1},
    {"sprite_is_move", 1, 1},
    {"sprite_move", 3, 4},
    {"sprite_move_wait", 1, 1},
    {"sprite_paste", 2, 4},
    {"sprite_pop", 0, 0},
    {"sprite_priority_high", 1, 2},
    {"sprite_priority_high_single", 1, 2},
    {"sprite_priority_low", 1, 2},
    {"sprite_priority_low_single", 1, 2},
    {"sprite_push", 0, 0},
    {"sprite_release", 1, 1},
    {"sprite_rotate", 2, 4},
    {"sprite_tl_set", 2, 2},
    {"sprite_xmodify_set", 2, 3},
    {"sprite_ymodify_set", 2, 3},
};

}  // namespace

// Compares whole names, case included, and copies the bounds out of the row it finds. The name
// must be a non-null, zero-terminated string, since it goes straight to strcmp.
ArgCount BuiltinArgCount(const char* name) {
  // The first matching row wins, so a second row for the same name would have no effect; change
  // the existing row instead of adding one.
  for (const Signature& s : kSignatures)
    if (strcmp(s.name, name) == 0) return {s.min, s.max};
  // With min 0 and no maximum, neither of the checker's count tests can fail, so a built-in
  // without a row passes with whatever it is given.
  return {0, kAny};
}

// Needs no table: a new built-in gets its result type from its spelling. There is no answer for
// "no result", so a built-in without a mark, such as "wait", is typed as an integer.
Type BuiltinResult(const char* name) {
  size_t n = strlen(name);
  // Tests for a suffix. The name must be longer than the mark, so a name that is nothing but a
  // mark does not count, and name + n - m cannot point before the start of the string.
  auto ends = [&](const char* mark) {
    size_t m = strlen(mark);
    return n > m && strcmp(name + n - m, mark) == 0;
  };
  // Two-character marks have to be tested before the one-character ones. "dim_create!#" also ends
  // in "#", so testing "#" first would make it an integer array instead of a float array.
  if (ends("!#")) return Type::kFloatArray;
  if (ends("$#")) return Type::kStringArray;
  if (ends("#")) return Type::kIntArray;
  if (ends("$")) return Type::kString;
  // "sin%" and "rand!" both end up here. By now the array marks are ruled out, so a '!' at the end
  // is the float mark and not the first half of "!#".
  if (ends("%") || ends("!")) return Type::kFloat;
  return Type::kInt;
}

}  // namespace vkc
