/*
 * Holds the fixed catalogue of script built-ins and answers lookups by key and by name. The rows
 * are written by subsystem; at compile time they are sorted by key, checked for duplicate keys,
 * and given a second index of positions ordered by name. Both lookups are binary searches, so they
 * depend on those two orders and on the comparisons that made them. All data is constant, so
 * lookups need no set-up call and share no changing state. Handlers are not kept here: a row tells
 * that a key exists, what it is called and how its handler must behave.
 */
#include "engine/script/builtin_keys.h"

#include <algorithm>
#include <string_view>

namespace vk {
namespace {

// One-letter aliases keep the table rows short. The kind is a contract with the handler: for a
// plain one the return value is ignored and exactly one result is pushed on every path.
constexpr BuiltinKind P = BuiltinKind::Plain;
// A waiting handler that returns false is called again on the thread's next turn. Listing such a
// built-in as plain would lose that repeat, because the false would be ignored.
constexpr BuiltinKind W = BuiltinKind::Waiting;
// Stack-managing handlers leave the stack in its final state themselves, so the rule of exactly
// one pushed result does not bind them. Changing a row to or from this kind means changing its
// handler too.
constexpr BuiltinKind S = BuiltinKind::StackManaging;

// A row as it is typed in the table. It differs from BuiltinKeyInfo in that the group is a bare
// number, which SortedByKey turns into the enum; the order of the fields is the order of the
// values in each row's braces.
struct ListedKey {
  // The full spelling, including any type suffix such as the "$" of "strmid$". The name lookup
  // compares all of it, and the text is a literal that outlives every pointer handed out.
  const char* name;
  // The number scripts call by. It is written out beside the name and nothing here derives it, so
  // respelling a name leaves calls by key working, while altering the number cuts off scripts that
  // use the old one.
  uint32_t key;
  BuiltinKind kind;
  // Must equal the value of a BuiltinGroup enumerator. The cast in SortedByKey takes the number as
  // it stands, so a wrong one files the built-in under another group or makes BuiltinGroupName
  // answer "?".
  uint8_t group;
};

// Grouped by subsystem.
constexpr ListedKey kListed[] = {
    // Object-level calls and jumps
    {"call", 0xCD00D280, S, 12},
    {"call_sub", 0x9627DDC3, S, 12},
    {"call_sub_str", 0xEDEFB0B0, S, 12},
    {"load_library", 0x10DB0A43, S, 12},
    {"exec", 0x718EF651, S, 12},
    {"exec_func", 0x1E24E1B6, S, 12},
    // Variables by name
    {"get_variable", 0x6E83677A, P, 13},
    {"peek_variable", 0xF9A3B675, P, 13},
    {"set_variable", 0xCD290AEF, P, 13},
    // Error reporting and debug output
    {"debugout", 0xF3679C34, P, 15},
    {"is_error_report", 0x6E6C641A, P, 15},
    {"get_report_no_voice", 0x067B44A4, P, 15},
    {"get_report_no_pic", 0x619DE833, P, 15},
    // Threads, waits, events, skip and auto modes
    {"thread_begin", 0xF2F9DAA8, W, 16},
    {"thread_begin_child", 0xAE497F1A, W, 16},
    {"thread_end", 0x4EF903F3, W, 16},
    {"thread_is_exist", 0x9FB53FBE, P, 16},
    {"thread_set_restart", 0x461EA516, P, 16},
    {"wait", 0xCF35F0E3, W, 16},
    {"timer_sync", 0xFF75CD29, W, 16},
    {"draw_wait", 0x4662E95D, W, 16},
    {"wait_input", 0x008ACBC0, W, 16},
    {"get_input", 0x892E9B20, P, 16},
    {"wait_input_release", 0x1204D7E8, W, 16},
    {"exit", 0x3704C919, P, 16},
    {"reset_exec", 0x32530606, P, 16},
    {"system_end", 0x8D8FB32E, P, 16},
    {"do_event", 0x76EE6C90, S, 16},
    {"do_event_single", 0x29F1AC40, S, 16},
    {"event_hook", 0x078A756E, P, 16},
    {"event_hook_first", 0x1295BBDA, P, 16},
    {"event_release", 0xA93C9856, P, 16},
    {"is_auto_mode", 0xC21F8B49, P, 16},
    {"is_skip", 0xA62AA5EB, W, 16},
    {"set_auto_mode", 0xFAC4F361, P, 16},
    {"set_fast_mode", 0x9EF1DDC3, P, 16},
    {"set_skip_mode", 0x4B306C5C, P, 16},
    {"set_read_skip_mode", 0x86F0F608, P, 16},
    {"set_normal_mode", 0x818A4B92, P, 16},
    {"set_auto_skip", 0x0EBC053B, P, 16},
    {"skip_lock", 0x81CE0485, P, 16},
    {"skip_unlock", 0x8C7F4C1E, P, 16},
    {"set_fast_mode_read", 0x3EABF498, P, 16},
    {"get_skip_flags", 0x3C84073C, P, 16},
    {"set_skip_flags", 0xBC42CA9A, P, 16},
    // Read marks
    {"is_read", 0xDD2056F6, P, 17},
    {"is_read_marked", 0xF6416E87, P, 17},
    // General built-ins
    {"dialog_ok", 0x4D2D4277, P, 19},
    {"dialog_okcancel", 0x0D141855, P, 19},
    {"dialog_yesno", 0x693D9729, P, 19},
    {"dialog_retrycancel", 0xE218BA5F, P, 19},
    {"dialog_warning_ok", 0xD0F4B51A, P, 19},
    {"dialog_warning_okcancel", 0xEDFD552C, P, 19},
    {"dialog_warning_yesno", 0x8DC0D2CD, P, 19},
    {"dialog_warning_retrycancel", 0x253982F4, P, 19},
    {"dialog_ask_ok", 0x67444F84, P, 19},
    {"dialog_ask_okcancel", 0x1576CCEC, P, 19},
    {"dialog_ask_yesno", 0x5F7FFD3B, P, 19},
    {"dialog_ask_retrycancel", 0x6E7F7FB7, P, 19},
    {"dialog_error_ok", 0xDF644F85, P, 19},
    {"dialog_error_okcancel", 0xB5551FDF, P, 19},
    {"dialog_error_yesno", 0x65D3B77C, P, 19},
    {"dialog_error_retrycancel", 0x4020C370, P, 19},
    {"rand", 0xC6282F19, P, 19},
    {"rand!", 0x46B18379, P, 19},
    {"timer", 0x6584F13E, P, 19},
    {"timer_progress", 0xEE6B328D, P, 19},
    {"max", 0x6CFC884A, P, 19},
    {"min", 0x3D053317, P, 19},
    {"abs", 0x959B0A16, P, 19},
    {"sin%", 0xEE2B6D92, P, 19},
    {"cos%", 0x12877048, P, 19},
    {"tan%", 0xBDAA8E96, P, 19},
    {"dim_create#", 0x96B07AEE, P, 19},
    {"dim_create!#", 0x2CD009AF, P, 19},
    {"dim_create$#", 0x1F57B724, P, 19},
    {"dim_release#", 0x3A49E325, P, 19},
    {"dim_release!#", 0x20CAEB0E, P, 19},
    {"dim_release$#", 0x134D5585, P, 19},
    {"strlen", 0xB0C8F550, P, 19},
    {"strcmp", 0x5C823701, P, 19},
    {"stricmp", 0x45815F6D, P, 19},
    {"strstr", 0x69DB4512, P, 19},
    {"strmid$", 0x8AEF9167, P, 19},
    {"strleft$", 0x06906970, P, 19},
    {"strright$", 0x25401A1F, P, 19},
    {"strlwr$", 0xAD74D9AC, P, 19},
    {"strupr$", 0x266A3C79, P, 19},
    {"itoa$", 0x6F769889, P, 19},
    {"atoi", 0x109CA5DB, P, 19},
    {"csv_count", 0x00D696CC, P, 19},
    {"csv_get$", 0x3FE05B39, P, 19},
    {"name_hash", 0x4694366A, P, 19},
    {"file_open", 0xE4E3B40D, P, 19},
    {"file_close", 0xD6333B3C, P, 19},
    {"file_read", 0x2539D212, P, 19},
    {"file_read$", 0x55232561, P, 19},
    {"file_read_line$", 0x6008BEBB, P, 19},
    {"reg_write", 0x9A1ACECA, P, 19},
    {"reg_write_string", 0xEDB64309, P, 19},
    {"reg_read", 0x80177286, P, 19},
    {"reg_read$", 0xA2E45C9C, P, 19},
    {"client_width", 0xE06200C4, P, 19},
    {"client_height", 0x8C283F7F, P, 19},
    {"get_frontbuffer", 0x3E11F2C5, P, 19},
    {"set_frontbuffer", 0x2399D761, P, 19},
    {"screen_mode", 0x62374297, P, 19},
    {"set_wallpaper", 0x4AFC6E20, P, 19},
    {"drag_accept_files", 0x42D7C922, P, 19},
    {"get_drag_filename$", 0xC32E286F, P, 19},
    {"open_url", 0xDACA10AF, P, 19},
    {"folder_add", 0x4FAC462C, P, 19},
    {"folder_release", 0xF4BB403D, P, 19},
    {"input_debounce", 0xB7E3E81C, P, 19},
    {"mouse_disable", 0x60085FA4, P, 19},
    {"mouse_enable", 0x44BC7555, P, 19},
    {"mouse_move", 0xD4590BD3, P, 19},
    {"mouse_set_pos", 0xB84C9953, P, 19},
    // Saving and loading
    {"save_point", 0xF8004993, S, 61},
    {"do_save", 0x89018DD1, P, 61},
    {"do_load", 0x3A3CA0F1, P, 61},
    {"get_save_info$", 0x65075141, P, 61},
    {"get_save_time$", 0xA549E852, P, 61},
    {"save_as_dialog", 0x8F874E29, P, 61},
    {"load_as_dialog", 0x3CBA6309, P, 61},
    {"get_save_title$", 0x4C99B0EA, P, 61},
    {"save_disable", 0x7C3B36C5, P, 61},
    {"save_enable", 0x1BB47604, P, 61},
    {"save_menu_disable", 0x44B5C4ED, P, 61},
    {"save_menu_enable", 0x4D849AA6, P, 61},
    {"is_save_menu_enable", 0x4FFAB7C4, P, 61},
    // Seen-name flags
    {"mark_seen", 0xEB5CC468, P, 62},
    {"is_seen", 0x99A5DE25, P, 62},
    // Save and load screens, thumbnails
    {"make_thumbnail", 0xE91B0504, P, 63},
    {"capture_thumbnail", 0x9143DC9E, P, 63},
    {"copy_thumbnail", 0x78A6A112, P, 63},
    {"thumbnail_draw", 0x89CE8C53, P, 63},
    {"get_date_time$", 0x8CD709F9, P, 63},
    {"menu_screen_begin", 0xC438BA98, P, 63},
    {"menu_screen_end", 0x3378635D, P, 63},
    // Pages and picture files
    {"page_create", 0x83D81F59, P, 31},
    {"page_create_withalfa", 0xF94B3586, P, 31},
    {"page_create_file", 0xDAD96289, P, 31},
    {"page_create_file_withalfa", 0x57EFA275, P, 31},
    {"page_release", 0xC50DFD06, P, 31},
    {"page_set_antidata", 0xF9705332, P, 31},
    {"get_alfapage", 0x70612DB5, P, 31},
    {"page_len_x", 0xF8FD08F6, P, 31},
    {"page_len_y", 0x65F2E980, P, 31},
    {"page_is_exist", 0x8D84B83F, P, 31},
    {"pic_is_exist", 0xD3C06820, P, 31},
    {"pic_len_x", 0x539B07BC, P, 31},
    {"pic_len_y", 0xCE94E6CA, P, 31},
    {"pic_unpack", 0x5EB974F7, P, 31},
    // Graphic operations
    {"grp_point_get", 0x4C310B4B, P, 34},
    {"grp_point_set", 0x7E277952, P, 34},
    {"grp_boxfill", 0xD01BE374, P, 34},
    {"grp_extboxfill", 0xFDDF6C40, P, 34},
    {"grp_mulboxfill", 0x61BAE53C, P, 34},
    {"grp_reverse", 0x053FAC99, P, 34},
    {"grp_sepia", 0xFD128A61, P, 34},
    {"grp_copy", 0x56BBBA3A, P, 34},
    {"grp_swap", 0x87113971, P, 34},
    {"grp_extcopy", 0x30636D6E, P, 34},
    {"grp_alfa_tabled_copy", 0xE5E4E2FF, P, 34},
    {"make_alfa_table", 0x3CAD3884, P, 34},
    {"rgb", 0x924EE3EB, P, 34},
    // Geometric copies
    {"grp_modify_copy", 0xAC796720, P, 38},
    {"grp_modcopy", 0xDA675785, P, 38},
    {"make_mosaic", 0x9AC11F47, P, 38},
    // Sprites
    {"sprite_create", 0xEF4581DC, P, 35},
    {"sprite_create_ext", 0xF6A05538, P, 35},
    {"sprite_create_file", 0xC2C3C4F4, P, 35},
    {"sprite_create_file_ext", 0xCD71FE7A, P, 35},
    {"sprite_paste", 0x4AB0CAEF, P, 35},
    {"sprite_release", 0x58B31737, P, 35},
    {"sprite_push", 0x721FA5B7, P, 35},
    {"sprite_pop", 0x63C341B1, P, 35},
    {"sprite_move", 0xE119D5BA, P, 35},
    {"sprite_priority_low", 0x69073588, P, 35},
    {"sprite_priority_high", 0x4A02D664, P, 35},
    {"sprite_priority_low_single", 0x7BFFC5B1, P, 35},
    {"sprite_priority_high_single", 0x5548EF5E, P, 35},
    {"sprite_is_exist", 0xDCC706EF, P, 35},
    {"sprite_get_page", 0x265E07D7, P, 35},
    // Sprite timelines
    {"sprite_move_wait", 0x40258A56, W, 37},
    {"sprite_animate_define", 0xC29B30E3, P, 37},
    {"sprite_animate_define_abs", 0x52819912, P, 37},
    {"sprite_animate_add", 0xDFDBA8E4, P, 37},
    {"sprite_animate_wait", 0x103EDAC0, W, 37},
    {"sprite_alfa_define", 0xF80BC9B6, P, 37},
    {"sprite_alfa_define_abs", 0xA30A7D75, P, 37},
    {"sprite_alfa_set", 0xFF7C52E6, P, 37},
    {"sprite_alfa_wait", 0xD7771B72, W, 37},
    {"sprite_tl_set", 0xEDCA8992, P, 37},
    {"sprite_get_pos_x", 0x6B4A7873, P, 37},
    {"sprite_get_pos_y", 0xF6459905, P, 37},
    {"sprite_is_move", 0x68EF2987, P, 37},
    {"sprite_rotate", 0x661AFB43, P, 37},
    {"sprite_xmodify_define", 0x01B4517C, P, 37},
    {"sprite_xmodify_set", 0x3B1D5537, P, 37},
    {"sprite_ymodify_define", 0x6F384A3D, P, 37},
    {"sprite_ymodify_set", 0xBA383010, P, 37},
    // Presentation
    {"invalidate_disable", 0xCF2B1E50, P, 36},
    {"invalidate_enable", 0x6DE6CDFC, P, 36},
    {"invalidate_rect", 0xDFD5599E, P, 36},
    {"grp_home", 0x171AEE22, P, 36},
    // Fonts and text output
    {"load_font", 0x877445CE, P, 41},
    {"set_font_cache", 0x098399F2, P, 41},
    {"set_anti_use", 0x7D8B2C41, P, 41},
    {"fontout", 0x35A89417, P, 41},
    {"fontout_push", 0xB75C3B5F, P, 41},
    {"fontout_pop", 0x9A661709, P, 41},
    {"fontout_locate", 0x57F6310D, P, 41},
    {"fontout_color", 0x90816C6E, P, 41},
    {"fontout_font", 0xE186D19A, P, 41},
    // Message console and its log
    {"console_set", 0x403960F8, P, 42},
    {"console_color", 0x5FDCCCEE, P, 42},
    {"console_font", 0x06B3C8AC, P, 42},
    {"console_locate", 0xBA81EF8D, P, 42},
    {"console_cls", 0xB5A1E3C9, S, 42},
    {"console_on", 0xA2743878, S, 42},
    {"console_off", 0x979D1F16, S, 42},
    {"console_replay", 0x59180BBB, S, 42},
    {"console_redraw", 0x307F28BC, S, 42},
    {"console_redraw_set", 0x30FA2A29, P, 42},
    {"console_redraw_clear", 0x5C9ED743, P, 42},
    {"console_is_on", 0x5B87A41D, P, 42},
    {"console_prev", 0x6621F84D, P, 42},
    {"console_next", 0x728876A3, P, 42},
    {"console_prev_all", 0x0C6D0129, P, 42},
    {"console_next_all", 0x6E080825, P, 42},
    {"console_log_count", 0x3F401BBD, P, 42},
    {"console_log_count_all", 0x88B4B26C, P, 42},
    {"console_log_back", 0x2CB1BC41, P, 42},
    {"voice_log_name$", 0x25D92502, P, 42},
    {"voice_log_top", 0x507F22C6, P, 42},
    {"voice_log_height", 0x824D124F, P, 42},
    {"voice_log_count", 0xB0CE081A, P, 42},
    {"console_lock", 0xD4066E31, P, 42},
    {"console_unlock", 0x4133D7A9, P, 42},
    {"console_skip_top_newline", 0x0542E1B7, P, 42},
    {"get_console_text$", 0x05EA6E4D, P, 42},
    {"console_font_size", 0x82FD765B, P, 42},
    {"caret_set", 0xF1F8A206, P, 42},
    {"caret_x", 0x5131E234, P, 42},
    {"caret_y", 0xCC3E0342, P, 42},
    {"caret_get_x", 0x0E42730D, P, 42},
    {"caret_get_y", 0x934D927B, P, 42},
    {"set_voice_male", 0xDF9F7749, P, 42},
    {"set_voice_skip", 0xACCF4004, P, 42},
    // Music, voice and sound
    {"music", 0x4980F82C, P, 52},
    {"music_intro_loop", 0x0DC634C4, P, 52},
    {"music_stop", 0x0C070535, P, 52},
    {"music_vol", 0xE7B90DF5, P, 52},
    {"music_fade", 0x4F6367B3, P, 52},
    {"music_fadeout", 0x15EEDEAA, P, 52},
    {"music_fadeout_wait", 0x379FDB39, W, 52},
    {"music_stat", 0xF8D8925B, P, 52},
    {"music_wait", 0xD8279A9B, W, 52},
    {"music_push", 0xA589DBD1, P, 52},
    {"music_pop", 0xF86FC950, P, 52},
    {"voice", 0x32D0236C, P, 52},
    {"voice_play", 0x90D5298A, P, 52},
    {"voice_stop", 0x05D6ED69, P, 52},
    {"voice_vol", 0x801D7AF9, P, 52},
    {"voice_fade", 0x46B28FEF, P, 52},
    {"voice_fadeout", 0x173B92D1, P, 52},
    {"voice_stat", 0xF1097A07, P, 52},
    {"voice_wait", 0xD1F672C7, W, 52},
    {"voice_get_fn$", 0xDEAF7041, P, 52},
    {"sound", 0xF62E3CA7, P, 52},
    {"sound_intro_loop", 0xB268F04F, P, 52},
    {"sound_stop", 0x83A53FFA, P, 52},
    {"sound_vol", 0x201D3D29, P, 52},
    {"sound_fade", 0xC0C15D7C, P, 52},
    {"sound_fadeout", 0x926C13E5, P, 52},
    {"sound_stat", 0x777AA894, P, 52},
    {"sound_wait", 0x5785A054, W, 52},
    {"sound_get_fn$", 0x5BF8F175, P, 52},
    {"sound2", 0x708B0256, P, 52},
    {"sound2_intro_loop", 0xDE1E2ED0, P, 52},
    {"sound2_stop", 0x546F69C3, P, 52},
    {"sound2_vol", 0xE799EAC8, P, 52},
    {"sound2_fade", 0x170B0B45, P, 52},
    {"sound2_fadeout", 0x2E861C51, P, 52},
    {"sound2_stat", 0xA0B0FEAD, P, 52},
    {"sound2_wait", 0x804FF66D, W, 52},
    {"sound2_get_fn$", 0xE712FEC1, P, 52},
    {"sound3", 0xED84E320, P, 52},
    {"sound3_intro_loop", 0x4311CFA6, P, 52},
    {"sound3_stop", 0x838DE99B, P, 52},
    {"sound3_vol", 0x08CB5C29, P, 52},
    {"sound3_fade", 0xC0E98B1D, P, 52},
    {"sound3_fadeout", 0x39AE7891, P, 52},
    {"sound3_stat", 0x77527EF5, P, 52},
    {"sound3_wait", 0x57AD7635, W, 52},
    {"sound3_get_fn$", 0xF03A9A01, P, 52},
    {"sound4", 0x884949E0, P, 52},
    {"sound4_intro_loop", 0x26DC6566, P, 52},
    {"sound4_stop", 0xC9B362D0, P, 52},
    {"sound4_vol", 0xE9E5564D, P, 52},
    {"sound4_fade", 0x8AD70056, P, 52},
    {"sound4_fadeout", 0x5C7746D1, P, 52},
    {"sound4_stat", 0x3D6CF5BE, P, 52},
    {"sound4_wait", 0x1D93FD7E, W, 52},
    {"sound4_get_fn$", 0x95E3A441, P, 52},
    {"voice_ch", 0x8E8167F2, P, 52},
    {"voice_ch_stop", 0x5A981E41, P, 52},
    {"voice_ch_vol", 0xCB665AC0, P, 52},
    {"voice_ch_fade", 0x19FC7CC7, P, 52},
    {"voice_ch_fadeout", 0x8F905B3F, P, 52},
    {"voice_ch_stat", 0xAE47892F, P, 52},
    {"voice_ch_wait", 0x8EB881EF, W, 52},
    {"voice_ch_get_fn$", 0x4604B9AF, P, 52},
    {"sound_ch", 0x8424CF12, P, 52},
    {"sound_ch_stop", 0xDFCF9F75, P, 52},
    {"sound_ch_vol", 0xF9D7B692, P, 52},
    {"sound_ch_fade", 0x9CABFDF3, P, 52},
    {"sound_ch_fadeout", 0x7B657BAB, P, 52},
    {"sound_ch_stat", 0x2B10081B, P, 52},
    {"sound_ch_wait", 0x0BEF00DB, W, 52},
    {"sound_ch_get_fn$", 0xB2F1993B, P, 52},
    {"audio_exists", 0x649CFC79, P, 52},
    {"audio_exists_alt", 0x45AD5F4D, P, 52},
    // Movies
    {"movie_play", 0xA79731A2, P, 53},
    {"movie_play_repeat", 0xD14A4D9C, P, 53},
    {"movie_play_range", 0x18423EAA, P, 53},
    {"movie_stop", 0x221C2CC2, P, 53},
    {"movie_stat", 0xD6C3BBAC, P, 53},
    {"movie_volume", 0xE3605CFA, P, 53},
    {"movie_wait", 0xF63CB36C, W, 53},
    // Settings
    {"font_dialog$", 0x95FF28F2, P, 74},
    {"set_font_name", 0x1EC3C6BB, P, 74},
    {"get_font_name$", 0xC5270429, P, 74},
    {"set_font_dialog_default", 0xCD111B0E, P, 74},
    {"get_effectspeed", 0x111BD910, P, 74},
    {"set_effectspeed", 0x0C93FCB4, P, 74},
    {"get_mojispeed", 0xE5C70196, P, 74},
    {"set_mojispeed", 0x6501CC30, P, 74},
    {"get_autospeed", 0xEE154520, P, 74},
    {"set_autospeed", 0x6ED38886, P, 74},
    {"set_soundvolume", 0x072E738C, P, 74},
    {"set_voicevolume", 0x6EAEC2A0, P, 74},
    {"set_musicvolume", 0x0C7A0E97, P, 74},
    {"get_talk_male", 0x02026AC6, P, 74},
    {"get_talk_female", 0x97BD691D, P, 74},
    // Mouse, click regions and cursor
    {"mouse_x", 0xEFD49BC9, P, 78},
    {"mouse_y", 0x72DB7ABF, P, 78},
    {"mouse_buttons", 0x2075C300, P, 78},
    {"click_region_clear", 0x4E1EB9D0, P, 78},
    {"click_region_add", 0xF8D18340, P, 78},
    {"click_region_handlers", 0xA7C6E918, P, 78},
    {"click_region_check", 0x3A3BFB29, S, 78},
    {"mouse_hook_set", 0xA909A32A, P, 78},
    {"mouse_hook_release", 0xAF6571AB, P, 78},
    {"mouse_hook_check", 0xAD0F8767, S, 78},
    {"mouse_hook_left", 0x163C0878, P, 78},
    {"mouse_hook_right", 0xD215E29A, P, 78},
    {"mouse_hook_nop", 0x50846AD3, P, 78},
    {"cursor_show", 0xAB13BE44, P, 78},
    // Mahjong
    {"get_nanido", 0x0692314A, P, 81},
    {"get_game_speed", 0x140C298E, P, 81},
    {"set_com_end", 0x269BDA78, P, 81},
    {"kaze_set", 0x1F5A14D4, P, 81},
    {"pi_sort", 0xEBB5886C, P, 81},
    {"pi_kan", 0x850EECF4, P, 81},
    {"get_yaku_stat", 0xE316A8F2, P, 81},
    {"mahjong_build_wall", 0xFAF17B1C, P, 81},
    {"mahjong_deal_player", 0xF5E5BE93, P, 81},
    {"mahjong_draw", 0x62442EC6, P, 81},
    {"mahjong_player_draw", 0xD583668C, P, 81},
    {"mahjong_return_tile", 0xDA60F137, P, 81},
    {"mahjong_add_dora", 0x2E99E98C, P, 81},
    {"mahjong_can_win", 0x5C9761C5, P, 81},
    {"mahjong_can_riichi", 0x2C18D5A9, P, 81},
    {"mahjong_can_kan", 0xB758AC4E, P, 81},
    {"mahjong_is_furiten", 0x6DDEB30E, P, 81},
    {"mahjong_waits", 0x23D5D11D, P, 81},
    {"mahjong_pon", 0xD481E1A2, P, 81},
    {"mahjong_chi", 0xE5A2CE14, P, 81},
    {"mahjong_exhaustive_draw", 0x50CD2DCA, P, 81},
    {"mahjong_com_draw", 0xF0FD9886, P, 81},
    {"mahjong_com_discard_slot", 0x45E32EA6, P, 81},
    {"mahjong_com_tenpai", 0xBEF4EDFA, P, 81},
    {"mahjong_com_complete", 0x0D36E2A7, P, 81},
    {"mahjong_com_show_target", 0xBB9D7A7F, P, 81},
    {"mahjong_com_can_win", 0xAEFC64DA, P, 81},
    {"mahjong_com_pon", 0xCA5C98F2, P, 81},
    {"mahjong_com_chi", 0xFB7FB744, P, 81},
};

// Ties the table to the declared count, which also sizes the arrays below. With a count too small,
// SortedByKey would leave out the last rows. Adding or removing a row therefore means changing
// kBuiltinKeyCount as well, and the number in this message.
static_assert(std::size(kListed) == kBuiltinKeyCount, "the table lists 390 keys");

// Builds the lookup table from the hand-written one: each row is copied in listed order, then the
// whole is sorted. This lets new rows go beside their subsystem, with no care for where their keys
// fall.
constexpr std::array<BuiltinKeyInfo, kBuiltinKeyCount> SortedByKey() {
  std::array<BuiltinKeyInfo, kBuiltinKeyCount> out{};
  for (size_t i = 0; i < kBuiltinKeyCount; ++i) {
    const ListedKey& l = kListed[i];
    // The initialisers follow the member order of BuiltinKeyInfo: name, key, kind, group. Only the
    // name's pointer is copied, so both tables refer to the same literal.
    out[i] = {l.name, l.key, l.kind, static_cast<BuiltinGroup>(l.group)};
  }
  // Sorting inside a constant expression needs C++20, where std::sort is constexpr. Keys compare
  // as unsigned numbers, so 0x008ACBC0 ("wait_input") comes first and 0xFF7C52E6
  // ("sprite_alfa_set") last. BuiltinIndexOfKey searches by the same order; changing one without
  // the other breaks the lookup.
  std::sort(out.begin(), out.end(),
            [](const BuiltinKeyInfo& a, const BuiltinKeyInfo& b) { return a.key < b.key; });
  return out;
}

// Positions in kBuiltinKeys ordered by name, for the name lookup.
constexpr std::array<uint16_t, kBuiltinKeyCount> SortedByName(
    const std::array<BuiltinKeyInfo, kBuiltinKeyCount>& table) {
  // Sixteen bits are enough, since the largest position is 389, and they keep the index smaller
  // than one of pointers would be.
  std::array<uint16_t, kBuiltinKeyCount> out{};
  // Starts with each position once, 0 to 389. The sort then only rearranges them, so the result
  // stays a permutation and every entry can be reached by name.
  for (size_t i = 0; i < kBuiltinKeyCount; ++i) out[i] = static_cast<uint16_t>(i);
  // The numbers move while the table stays as it is: the comparison looks through each position at
  // the name behind it. The key order needed by the other lookup is thus left untouched.
  std::sort(out.begin(), out.end(), [&](uint16_t a, uint16_t b) {
    // The views make this a comparison of text; bare pointers would compare addresses. The order
    // is by byte, with a shorter name before a longer one it begins: "rand" precedes "rand!", and
    // "sound2" precedes "sound_ch" because '2' (0x32) is below '_' (0x5F).
    return std::string_view(table[a].name) < std::string_view(table[b].name);
  });
  return out;
}

// Needs a table already sorted by key, because it compares neighbours only; equal keys in an
// unsorted table could lie apart and pass unnoticed.
constexpr bool KeysAreUnique(const std::array<BuiltinKeyInfo, kBuiltinKeyCount>& table) {
  // Starts at 1 so that i - 1 is a valid position from the first step on.
  for (size_t i = 1; i < kBuiltinKeyCount; ++i)
    if (table[i - 1].key == table[i].key) return false;
  return true;
}

// Being constexpr, this runs the sort during the build, and the finished table costs nothing at
// start-up. It has to stand before the check and the name index, which both read it.
constexpr auto kSorted = SortedByKey();
// A repeated key stops the build here. Otherwise BuiltinIndexOfKey would find just one of the two
// rows, and which one would depend on how the sort left them.
static_assert(KeysAreUnique(kSorted), "two built-ins share a key");
// Made from kSorted, so its positions hold for kBuiltinKeys too, which is an element-by-element
// copy. An index built from kListed would point at the wrong rows.
constexpr auto kByName = SortedByName(kSorted);

}  // namespace

// The copy is from a constant, so the table is filled before any code runs, and static
// constructors in other files can already look up built-ins.
const std::array<BuiltinKeyInfo, kBuiltinKeyCount> kBuiltinKeys = kSorted;

// Returns a position from 0 to 389, or -1 for a key that is not listed. Positions follow the key
// order: "wait_input" is 0 and "csv_count" (0x00D696CC) is 1. A new row shifts every position
// after it, so a position is good within one build and should not be stored in files.
int BuiltinIndexOfKey(uint32_t key) {
  // Finds the first entry whose key is not below the wanted one, in about nine comparisons for 390
  // entries. That entry is merely where the key would belong, so a match has still to be tested.
  auto it = std::lower_bound(kBuiltinKeys.begin(), kBuiltinKeys.end(), key,
                             [](const BuiltinKeyInfo& e, uint32_t k) { return e.key < k; });
  // The end test comes first because a key above the last one, such as 0xFFFFFFFF, leaves nothing
  // to read. A key in a gap stops at its larger neighbour: 0x00A00000 lands on 0x00D696CC, differs
  // from it, and gives -1.
  if (it == kBuiltinKeys.end() || it->key != key) return -1;
  return static_cast<int>(it - kBuiltinKeys.begin());
}

// Gives nullptr for an unlisted key. Otherwise the pointer leads into the constant table, stays
// valid as long as the program runs, and is not to be freed.
const BuiltinKeyInfo* FindBuiltinByKey(uint32_t key) {
  int i = BuiltinIndexOfKey(key);
  // The sign is tested before the cast, since -1 turned into size_t would become a huge index.
  return i < 0 ? nullptr : &kBuiltinKeys[static_cast<size_t>(i)];
}

// Searches the name index instead of the table, which is in key order. Upper and lower case count
// as different, and a type suffix belongs to the name.
const BuiltinKeyInfo* FindBuiltinByName(const char* name) {
  // Has to come before the view is made, because building a string_view from a null pointer is
  // undefined.
  if (!name) return nullptr;
  std::string_view wanted(name);
  // Uses the same byte-wise text order as SortedByName, as a binary search must. The elements are
  // positions, hence the comparison takes a number on one side and a text on the other.
  auto it = std::lower_bound(
      kByName.begin(), kByName.end(), wanted,
      [](uint16_t i, std::string_view n) { return std::string_view(kBuiltinKeys[i].name) < n; });
  // Landing on an entry does not mean a match: "strmid" stops at "strmid$" and is refused. A name
  // after the last one, such as "zoom", gives the end, which must not be dereferenced. The
  // comparison is of contents, as one side is a view.
  if (it == kByName.end() || wanted != kBuiltinKeys[*it].name) return nullptr;
  // Two steps lead to the row: the iterator gives a position, and the position gives the entry.
  // For "wait_input" the index holds 0, so the result is the table's first entry, the same pointer
  // that FindBuiltinByKey(0x008ACBC0) returns.
  return &kBuiltinKeys[*it];
}

// Returns a fixed literal and never nullptr, so the caller can print it directly and has nothing
// to free.
const char* BuiltinGroupName(BuiltinGroup group) {
  // Without a default label, compilers that warn about unhandled enumerators can point out a new
  // group that has no text yet.
  switch (group) {
    case kGroupObjectCalls:
      return "object calls";
    case kGroupVariables:
      return "variables by name";
    case kGroupErrors:
      return "error reporting";
    case kGroupThreads:
      return "threads and events";
    case kGroupReadMarks:
      return "read marks";
    case kGroupGeneral:
      return "general";
    case kGroupPages:
      return "pages and pictures";
    case kGroupGraphicOps:
      return "graphic operations";
    case kGroupSprites:
      return "sprites";
    case kGroupPresentation:
      return "presentation";
    case kGroupTimelines:
      return "sprite timelines";
    case kGroupGeometric:
      return "geometric copies";
    case kGroupFonts:
      return "fonts and text output";
    case kGroupConsole:
      return "message console";
    case kGroupAudio:
      return "audio";
    case kGroupMovies:
      return "movies";
    case kGroupSaves:
      return "saving and loading";
    case kGroupSeenNames:
      return "seen names";
    case kGroupSaveScreens:
      return "save screens";
    case kGroupSettings:
      return "settings";
    case kGroupMouse:
      return "mouse and click regions";
    case kGroupMahjong:
      return "mahjong";
  }
  // Reached when the value matches none of the cases, which is possible because the groups come
  // from plain numbers by a cast.
  return "?";
}

}  // namespace vk
