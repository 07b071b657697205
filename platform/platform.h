// The one interface between the portable core and the operating system.
//
// Every backend (platform/win32, platform/headless) implements exactly these
// functions. Conventions:
// - free functions on opaque records, no class hierarchy;
// - every text is code page 932, zero-terminated; conversion to the host's
//   encoding happens inside the backend;
// - paths are Windows-style ("C:\\dir\\file", "dir\\file"); '/' is accepted
//   as a separator too. The headless backend resolves them case-insensitively
//   and maps drive letters under a configurable root;
// - window messages keep their Win32 numbers and packing (see Msg).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// ---------------------------------------------------------------------------
// Start-up and process

// What the control surface asks of the backend. Filled by the program's
// command-line parser before anything else runs; every field has a default
// that gives the ordinary interactive behaviour.
struct RunControl {
  bool headless = false;                  // no window: the front buffer stays in memory
  bool virtual_clock = false;             // no real sleep; time advances per sleep
  const char* answers = nullptr;          // "--answer" list: "ok,cancel,yes*" (UTF-8)
  const char* transcript_path = nullptr;  // "--transcript" file (UTF-8 path)
  const char* input_path = nullptr;       // "--input" file (UTF-8 path)
};

// Called once at program start, before any other function of this header.
void init(const RunControl& control);

// Ends the process at once with the given exit code. Runs the handlers
// registered with at_exit in reverse order first.
[[noreturn]] void exit_process(int code);

// Registers a handler that exit_process and a normal return from main run.
void at_exit(void (*handler)());

// Folder of the running program (no trailing backslash), code page 932.
const char* program_dir();

// Command-line argument text after the program name, code page 932.
const char* command_line();

// ---------------------------------------------------------------------------
// Text encoding at the edge (for tools and the backends themselves)

// Converts code page 932 to UTF-8 / back. Return the number of bytes written
// (without the terminator), or -1 when `out` is too small or the input cannot
// be converted. `out` is always terminated when out_size > 0.
int cp932_to_utf8(const char* text, char* out, size_t out_size);
int utf8_to_cp932(const char* text, char* out, size_t out_size);

// ---------------------------------------------------------------------------
// Files

struct File;  // an open file

enum class Seek { Set, Current, End };

// `mode` is a C-library mode text ("rb", "wb", "r+b", "ab", "r", "w").
// Text modes behave like binary modes (no newline translation) on every
// backend; readers handle "\r\n" themselves.
File* file_open(const char* path, const char* mode);
// Opens for reading and refuses other openers (Win32 share mode 0); used to
// test whether a file is being written.
File* file_open_exclusive(const char* path);
size_t file_read(File* f, void* buffer, size_t size);
size_t file_write(File* f, const void* buffer, size_t size);
bool file_seek(File* f, int64_t offset, Seek whence);
int64_t file_tell(File* f);
int64_t file_size(File* f);
bool file_flush(File* f);  // pushes buffered data to the system
bool file_sync(File* f);   // and to the disk
void file_close(File* f);
// Last-write time of an open file in 100-ns units since 1601-01-01 (FILETIME).
uint64_t file_time(File* f);

// Path queries and changes. Return false on failure.
bool path_exists(const char* path);
bool path_is_dir(const char* path);
// Last-write time in FILETIME units, 0 when the file does not exist.
uint64_t path_time(const char* path);
bool path_set_time(const char* path, uint64_t filetime);
bool path_remove(const char* path);                  // a file
bool path_remove_dir(const char* path);              // an empty folder
bool path_make_dir(const char* path);                // one level
bool path_rename(const char* from, const char* to);  // replaces `to`
bool path_copy(const char* from, const char* to);    // replaces `to`

// Absolute form of a path (drive, backslashes), written to out. Returns false
// when it does not fit.
bool path_absolute(const char* path, char* out, size_t out_size);

// Working directory, as an absolute path without trailing backslash.
bool cwd_get(char* out, size_t out_size);
bool cwd_set(const char* path);

// One entry of a folder listing. Names are code page 932; entries whose
// names cannot be expressed in code page 932 are not listed.
struct DirEntry {
  char name[260];
  bool is_dir;
  bool is_link;  // a symbolic link or junction (never followed by scans)
  uint64_t size;
  uint64_t time;  // FILETIME units
};
// Calls `visit` for every entry of the folder except "." and "..". Stops
// early when `visit` returns false. Returns false when the folder cannot be
// listed.
bool dir_list(const char* path, bool (*visit)(const DirEntry& entry, void* ctx), void* ctx);

enum class DriveType { Unknown, Fixed, Removable, CdRom, Remote, RamDisk };
// Type of the drive that holds `path` ("C:\\...", or a relative path for the
// working directory's drive).
DriveType drive_type(const char* path);

// Folder for temporary files, with a trailing backslash.
bool temp_dir(char* out, size_t out_size);

// ---------------------------------------------------------------------------
// Threads and locks

// A recursive lock (a critical section). Locks are never destroyed: the
// process may still have threads that take them while it exits.
struct Lock;
Lock* lock_create();
void lock_enter(Lock* lock);
void lock_leave(Lock* lock);

// Starts a thread running fn(arg). The thread lives until the process ends.
bool thread_start(void (*fn)(void* arg), void* arg);

// The single-instance mutex: true when this process now owns the named
// mutex, false when another process holds it already.
bool instance_mutex_acquire(const char* name);

// ---------------------------------------------------------------------------
// Time

// Milliseconds since an arbitrary start (timeGetTime); wraps at 2^32. Under
// the virtual clock it advances only by sleeps.
uint32_t time_ms();
// Real milliseconds, also under the virtual clock.
uint32_t real_time_ms();
// Sleeps; under the virtual clock it advances the clock by at least 1 ms per
// call (also for 0) and returns at once.
void sleep_ms(uint32_t ms);
// The wait of an idle pass: on the real clock of a backend with a window
// queue, up to `longest_ms`, ending as soon as a message for the calling
// thread arrives (or was already waiting); otherwise exactly sleep_ms(
// `pass_ms`), so virtual-clock runs repeat and the headless backend, whose
// input comes from a timed script, keeps its pace.
void idle_wait_ms(uint32_t pass_ms, uint32_t longest_ms);

struct CalendarTime {
  int year, month, day, weekday, hour, minute, second, millisecond;
};
// Local date and time (scripted under the virtual clock, so runs repeat).
CalendarTime calendar_now();

// Bytes of physical memory the system reports as available.
uint64_t memory_available();

struct SystemInfo {
  bool nt_family;  // the "whole image on every paint" presentation path
  int major, minor;
};
SystemInfo system_info();

// ---------------------------------------------------------------------------
// Settings store with registry semantics

enum class Hive { CurrentUser, LocalMachine };
enum class ValueType { None, String, Dword, Other };

// `key` is a backslash-separated path below the hive ("Software\\A\\B").
// Reads a value into `out` (at most out_size bytes, terminated). Returns the
// value's type, ValueType::None when key or value is absent. For a String
// value longer than out_size - 1, returns ValueType::Other and leaves `out`
// empty (the value does not fit the caller's query area). A Dword value is
// written as its decimal text (unsigned).
ValueType reg_get(Hive hive, const char* key, const char* name, char* out, size_t out_size);
// Writes a string value, creating the key. `flush` makes it durable before
// returning. Returns false on failure.
bool reg_set_string(Hive hive, const char* key, const char* name, const char* text, bool flush);
bool reg_set_dword(Hive hive, const char* key, const char* name, uint32_t value);
bool reg_delete_value(Hive hive, const char* key, const char* name);
// Deletes a key with all its subkeys and values.
bool reg_delete_tree(Hive hive, const char* key);
// True when the key exists and has neither subkeys nor values.
bool reg_key_is_empty(Hive hive, const char* key);
bool reg_key_exists(Hive hive, const char* key);

// ---------------------------------------------------------------------------
// Message boxes, clipboard, transcript

// Win32 MessageBox flags and results, the same numbers on every backend.
enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_RETRYCANCEL = 0x5,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

struct Window;  // a top-level window; nullptr where a call takes "no owner"

// Shows a modal box and returns the button chosen. May be called from any
// thread. The headless backend answers from the --answer list and records the
// box in the transcript.
int message_box(Window* owner, const char* text, const char* caption, uint32_t flags);

bool clipboard_set_text(const char* text);

// Records one line of what a person would have seen ("box", "title",
// "shell", "spawn", "clipboard", ...). The text is code page 932; the
// transcript file is UTF-8. No-op without --transcript.
void transcript(const char* kind, const char* text);

// ---------------------------------------------------------------------------
// Window messages

// A window message with Win32 numbering and packing.
struct Msg {
  Window* window;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};

enum : uint32_t {
  M_NULL = 0x0000,
  M_CREATE = 0x0001,
  M_DESTROY = 0x0002,
  M_MOVE = 0x0003,
  M_SIZE = 0x0005,
  M_ACTIVATE = 0x0006,
  M_SETFOCUS = 0x0007,
  M_KILLFOCUS = 0x0008,
  M_PAINT = 0x000F,
  M_CLOSE = 0x0010,
  M_QUIT = 0x0012,
  M_ERASEBKGND = 0x0014,
  M_ACTIVATEAPP = 0x001C,
  M_SETCURSOR = 0x0020,
  M_WINDOWPOSCHANGING = 0x0046,
  M_COPYDATA = 0x004A,
  M_NCPAINT = 0x0085,
  M_KEYDOWN = 0x0100,
  M_KEYUP = 0x0101,
  M_CHAR = 0x0102,
  M_SYSKEYDOWN = 0x0104,
  M_SYSKEYUP = 0x0105,
  M_COMMAND = 0x0111,
  M_SYSCOMMAND = 0x0112,
  M_TIMER = 0x0113,
  M_MOUSEMOVE = 0x0200,
  M_LBUTTONDOWN = 0x0201,
  M_LBUTTONUP = 0x0202,
  M_LBUTTONDBLCLK = 0x0203,
  M_RBUTTONDOWN = 0x0204,
  M_RBUTTONUP = 0x0205,
  M_RBUTTONDBLCLK = 0x0206,
  M_MBUTTONDOWN = 0x0207,
  M_MBUTTONUP = 0x0208,
  M_MOUSEWHEEL = 0x020A,
  M_DROPFILES = 0x0233,
  M_POWERBROADCAST = 0x0218,
  M_USER = 0x0400,
};

// Takes the next message of the calling thread's queue without waiting.
// Returns false only when the queue is empty. A M_QUIT posted with post_quit
// is returned by the same drain loop, after the messages queued before it.
// Works before any window exists.
bool peek(Msg* msg);
// Hands a message to its window's handler (the backend calls the handler
// function given to window_create). For messages without a window, no-op.
void dispatch(const Msg& msg);
// Queues M_QUIT with the exit code in wparam.
void post_quit(int code);
// Queues a message for a window of this process.
bool post(Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam);

// Window handler: returns the message result. `handled` false lets the
// backend apply the system's default behaviour.
using WindowProc = intptr_t (*)(Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                                bool* handled);

struct WindowParams {
  const char* title;
  int x, y;  // outer position; -9999 lets the system choose
  int client_width, client_height;
  const char* menu_resource;  // resource name of the menu, or nullptr
  const char* icon_resource;  // resource name of the icon, or nullptr
  WindowProc proc;
};
Window* window_create(const WindowParams& params);
void window_destroy(Window* window);
void window_set_title(Window* window, const char* title);
// Copies the current title (at most out_size - 1 bytes).
void window_get_title(Window* window, char* out, size_t out_size);
void window_to_front(Window* window);

// ---------------------------------------------------------------------------
// Presentation
//
// The core never blits on its own. It invalidates rectangles of a window's
// client area; the backend later delivers M_PAINT (wparam and lparam 0) and
// the core's paint handler draws between begin_paint and end_paint with
// paint_image and paint_fill, 1:1 in client coordinates (no scaling).

// A rectangle of client coordinates; right and bottom are exclusive.
struct PaintRect {
  int32_t left, top, right, bottom;
};

// A raster handed to the backend: rows top to bottom, `stride` bytes apart;
// 24-bit pixels are blue, green, red; 8-bit pixels index `palette`, 256
// entries of blue, green, red, 0 (RGBQUAD layout, 1024 bytes).
struct Image {
  int32_t width, height;
  int32_t bits;  // 8 or 24
  int32_t stride;
  const uint8_t* pixels;
  const uint8_t* palette;  // 8-bit images only, else nullptr
};

// Adds a rectangle (nullptr: the whole client area) to the window's update
// region, without erasing the background; M_PAINT follows once the queue is
// empty. validate takes a rectangle out of the update region again.
void window_invalidate(Window* window, const PaintRect* rect);
void window_validate(Window* window, const PaintRect* rect);

// Starts painting. *update receives the bounding rectangle of the update
// region (clipped to the client area). Returns false, and needs no
// end_paint, when the window cannot be painted.
bool begin_paint(Window* window, PaintRect* update);
// Draws the part (src_x, src_y, width, height) of `image` with its top-left
// at (x, y), at its own size, clipped to the client area.
void paint_image(Window* window, const Image& image, int32_t x, int32_t y, int32_t src_x,
                 int32_t src_y, int32_t width, int32_t height);
// Fills a rectangle with a colour 0x00BBGGRR.
void paint_fill(Window* window, const PaintRect& rect, uint32_t colour);
// Ends painting; the update region is empty afterwards.
void end_paint(Window* window);

// The size of the client area the core lays out (the configured screen
// size). The headless backend keeps a window image of this size, white at
// first; the Win32 backend takes the size from the real window.
void window_set_paint_size(Window* window, int32_t width, int32_t height);
// What the client area shows now: 24-bit, top-down. The headless backend
// returns its window image (valid until the next paint or resize); the Win32
// backend reads the client area back from the window (valid until the next
// call for that window).
bool window_image(Window* window, Image* out);

// ---------------------------------------------------------------------------
// Desktop services of the general built-ins and the program's console
// (added with the shell's start-up; implemented in */desktop_services.cpp)

// Opens a document or address with the shell's verb ("open"). The headless
// backend never runs anything: it records "shell VERB TARGET" in the
// transcript and returns true.
bool shell_open(const char* verb, const char* target);

// Sets the desktop wallpaper; style 1 tile, 2 stretch, 0 centre. Returns 0
// on success, 1 wallpaper refused, 2 applying failed, 3 the desktop settings
// cannot be opened, 4 the system call failed. The headless backend records
// "wallpaper STYLE PATH" in the transcript and returns 0.
int desktop_set_wallpaper(const char* path, int style);

// Writes UTF-8 text to the program's standard output (or standard error)
// when it has one (--help, command-line errors).
void console_write(const char* utf8_text, bool to_error);

}  // namespace plat

// ---------------------------------------------------------------------------
// Glyph raster (text output; implemented in */glyph_raster.cpp)
//
// A font made from a face name and a cell size, with the semantics of a GDI
// font selected into a memory DC with TA_CENTER | TA_TOP alignment:
// - `height` is the cell height (ascent + descent) in pixels;
// - `width` is the average character width (lfWidth): a single-byte
//   character advances about `width`, a double-byte one about 2 x `width`;
//   0 keeps the face's own proportions;
// - drawing is binary: ink pixels are set to 0, all others are left as they
//   were; the string is centred on x and its cell's top is at y.
// Faces the scripts name by their Windows names ("ＭＳ ゴシック") are mapped
// by the headless backend to installed Japanese fonts.

namespace plat {

struct Font;

struct FontRequest {
  const char* face;  // code page 932
  int32_t height;
  int32_t width;
  int32_t weight;  // 400 normal, 700 bold
  bool italic;
};

// nullptr when no font at all can be made.
Font* font_create(const FontRequest& request);
void font_destroy(Font* font);
// Width and height of a code page 932 string of `length` bytes
// (GetTextExtentPoint32A). False when the font is null.
bool font_text_extent(Font* font, const char* text, size_t length, int32_t* cx, int32_t* cy);
// Draws the string into an 8-bit raster of width x height pixels, rows
// `stride` bytes apart, clipped to it.
void font_draw(Font* font, const char* text, size_t length, int32_t x, int32_t y, uint8_t* pixels,
               int32_t width, int32_t height, int32_t stride);
// Registers a font file for this process (AddFontResourceA) / removes it.
bool load_font_file(const char* path);
void unload_font_file(const char* path);

}  // namespace plat

// ---------------------------------------------------------------------------
// Window features of the game shell: menus, placement, display modes, the
// cursor, mouse capture, timers and the Caps Lock toggle (implemented in
// */window_features.cpp). Coordinates of outer window rectangles are screen
// pixels; right and bottom are exclusive.

namespace plat {

// The window's menu bar (the menu resource given to window_create).
void menu_delete(Window* window, uint32_t id);
void menu_enable(Window* window, uint32_t id, bool enabled);
void menu_check(Window* window, uint32_t id, bool checked);
void menu_redraw(Window* window);
// Flags of an item as the menu holds it now: bit 0 exists, bit 1 greyed,
// bit 2 checked (tests and the transcript).
uint32_t menu_item_state(Window* window, uint32_t id);

struct ScreenInfo {
  int32_t width, height;  // the primary display
  int32_t virtual_x, virtual_y, virtual_width, virtual_height;
  int32_t work_height;  // height of the desktop's work area
  int32_t bits;         // colour depth of the current mode
  int32_t caption_height;
};
ScreenInfo screen_info();

// The outer rectangle a window of the game's style (caption, system menu,
// minimise and maximise boxes, a menu bar) needs for `client`.
PaintRect window_frame_for_client(const PaintRect& client);
bool window_rect(Window* window, PaintRect* outer);
bool window_client_size(Window* window, int32_t* width, int32_t* height);
// Moves and sizes the window; `repaint` false leaves the contents alone.
// As every move or size does, it first sends M_WINDOWPOSCHANGING.
void window_set_rect(Window* window, const PaintRect& outer, bool repaint);
// M_WINDOWPOSCHANGING asks before a window moves or sizes; its lparam names
// the proposed position, which a handler may replace: the window then goes
// to `outer`, moving and sizing allowed. False (and nothing changed) when
// lparam names no proposal being asked about (a posted message, say).
bool window_pos_force(intptr_t lparam, const PaintRect& outer);
void window_set_topmost(Window* window, bool topmost);
bool window_is_foreground(Window* window);
// Starts (or restarts) a periodic M_TIMER with `id` in wparam. As on Win32,
// a timer message comes only when no other message is waiting, and ticks
// that were missed meanwhile come as one.
void window_start_timer(Window* window, uint32_t id, uint32_t period_ms);
void window_stop_timer(Window* window, uint32_t id);
// Switches the input method of the window off.
void window_ime_off(Window* window);

// Display modes: test and then apply a mode without storing it in the
// user's settings; false when the mode cannot be set. frequency 0 keeps the
// current refresh rate.
bool display_change(int32_t width, int32_t height, int32_t bits, int32_t frequency);
// Back to the mode of the user's settings.
bool display_restore();
bool display_mode_supported(int32_t width, int32_t height, int32_t bits, int32_t frequency);

// Mouse and cursor.
void mouse_capture(Window* window, bool on);
// Confines the cursor to the client area (on) or frees it.
void cursor_clip(Window* window, bool on);
// Moves the system cursor to a client point.
void cursor_warp(Window* window, int32_t x, int32_t y);
// Shows the blank cursor (resource "NO_CURSOR") instead of the normal one.
void cursor_set_hidden(bool hidden);

// Files dropped on the window: whether it accepts them, and the first file
// of a M_DROPFILES message (its wparam), code page 932. Taking it releases
// the drop's data; false when there is no file. The headless backend's
// input script drops files with "MS drop PATH".
void window_accept_files(Window* window, bool on);
bool dropped_file_take(uintptr_t drop, char* out, size_t out_size);

// A small modeless notice window made from a dialog resource ("NAMECACHE"),
// without owner, centred on the screen and shown; nullptr when it cannot be
// made (headless: never made).
Window* notice_show(const char* dialog_resource);
void notice_close(Window* notice);

// Keeps the screen saver and the display's power saving away while the
// game runs (on), or lets them come again (off). The user's settings are
// never changed, so a crash leaves nothing behind.
void screen_saver_hold(bool on);

// The Caps Lock toggle. The headless backend keeps a virtual toggle that
// the input script changes ("MS capslock").
bool caps_lock_on();
// Simulates a press and release of Caps Lock (the toggle flips).
void caps_lock_press();

}  // namespace plat

// ---------------------------------------------------------------------------
// File dialogs: the system's open and save dialogs (added with the menu's
// screen capture; implemented in */file_dialog.cpp). Texts in and out are
// code page 932.
//
// The control surface answers them from the --answer list, in the same order
// as the message boxes: "file:PATH" chooses PATH (relative to the working
// folder when the dialog opens), "ok" takes the offered name in the initial
// folder, "cancel" cancels, "fail" makes the dialog fail. Any other answer,
// or none left, cancels. Every dialog is written to the transcript as
// "filedialog save|open | TITLE | FOLDER | NAME -> PATH|cancel|failed".

namespace plat {

enum class FileDialogKind { Open, Save };
enum class FileDialogResult { Chosen, Cancelled, Failed };

// One entry of the dialog's type list: "BMP Files (*.BMP)" for "*.bmp".
struct FileFilter {
  const char* description;
  const char* pattern;  // several patterns are separated by ';'
};

struct FileDialog {
  FileDialogKind kind = FileDialogKind::Save;
  Window* owner = nullptr;
  const FileFilter* filters = nullptr;
  int filter_count = 0;
  const char* default_extension = nullptr;  // without '.', added to a name that has none
  const char* title = nullptr;
  const char* initial_folder = nullptr;  // nullptr: the system's choice
  const char* offered_name = nullptr;    // the name the dialog shows first
  bool overwrite_prompt = false;         // ask before an existing file is chosen
  bool hide_read_only = true;            // no "open as read-only" box
};

// Shows the dialog and waits for it. On Chosen `path` holds the absolute
// path chosen. Failed: the dialog could not be shown, or the path does not
// fit `path_size` bytes or code page 932. As the system dialog does, a
// choice may change the working folder; callers that rely on it restore it.
FileDialogResult file_dialog(const FileDialog& dialog, char* path, size_t path_size);

}  // namespace plat
