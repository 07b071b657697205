// Window features of the game shell on a real window: the menu bar,
// placement, always-on-top, the service timer, display modes through
// ChangeDisplaySettings (tested first, never stored in the user's
// settings), mouse capture and clipping, the blank cursor and the Caps Lock
// toggle.
#include <string>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

// The same styles window_create gives its windows. The two must stay equal, or
// window_frame_for_client computes a frame that does not fit the real window.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Bits of menu_item_state's result: 0 means no such item, 1 a plain one, and 1 + 2 + 4 = 7 one
// that is both greyed and checked.
constexpr uint32_t kExists = 1, kGreyed = 2, kChecked = 4;

HWND Handle(Window* window) {
  return reinterpret_cast<HWND>(window);
}

// Null for a null window and for one without a menu bar, such as window_create's message-only
// fallback; the menu functions then do nothing.
HMENU MenuOf(Window* window) {
  return window ? GetMenu(Handle(window)) : nullptr;
}

// The blank cursor is loaded once and kept. g_previous means something only while g_hidden is
// true.
HCURSOR g_blank = nullptr;
HCURSOR g_previous = nullptr;
bool g_hidden = false;

}  // namespace

void menu_delete(Window* window, uint32_t id) {
  if (HMENU m = MenuOf(window)) DeleteMenu(m, id, MF_BYCOMMAND);
}

void menu_enable(Window* window, uint32_t id, bool enabled) {
  if (HMENU m = MenuOf(window))
    EnableMenuItem(m, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void menu_check(Window* window, uint32_t id, bool checked) {
  if (HMENU m = MenuOf(window))
    CheckMenuItem(m, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void menu_redraw(Window* window) {
  if (window) DrawMenuBar(Handle(window));
}

uint32_t menu_item_state(Window* window, uint32_t id) {
  HMENU m = MenuOf(window);
  if (!m) return 0;
  UINT s = GetMenuState(m, id, MF_BYCOMMAND);
  // Tested before the flags: -1 has every bit set, so a missing item would otherwise read as
  // greyed and checked.
  if (s == static_cast<UINT>(-1)) return 0;
  uint32_t flags = kExists;
  if (s & (MF_GRAYED | MF_DISABLED)) flags |= kGreyed;
  if (s & MF_CHECKED) flags |= kChecked;
  return flags;
}

ScreenInfo screen_info() {
  ScreenInfo s{};
  s.width = GetSystemMetrics(SM_CXSCREEN);
  s.height = GetSystemMetrics(SM_CYSCREEN);
  s.virtual_x = GetSystemMetrics(SM_XVIRTUALSCREEN);
  s.virtual_y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  s.virtual_width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  s.virtual_height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Starts as the whole screen, so work_height falls back to the screen height if the query fails.
  RECT work{0, 0, s.width, s.height};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  s.work_height = work.bottom - work.top;
  HDC dc = GetDC(nullptr);
  s.bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  s.caption_height = GetSystemMetrics(SM_CYCAPTION);
  return s;
}

// Always reckons with a menu bar of one row; the system's calculation does not allow for a menu
// that wraps. A client area at 0,0 gets a negative left and top, since the frame lies outside it.
PaintRect window_frame_for_client(const PaintRect& client) {
  RECT r{client.left, client.top, client.right, client.bottom};
  AdjustWindowRectEx(&r, kWindowStyle, TRUE, 0);
  return PaintRect{r.left, r.top, r.right, r.bottom};
}

bool window_rect(Window* window, PaintRect* outer) {
  RECT r;
  if (!window || !outer || !GetWindowRect(Handle(window), &r)) return false;
  *outer = PaintRect{r.left, r.top, r.right, r.bottom};
  return true;
}

bool window_client_size(Window* window, int32_t* width, int32_t* height) {
  RECT r;
  if (!window || !GetClientRect(Handle(window), &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void window_set_rect(Window* window, const PaintRect& outer, bool repaint) {
  if (!window) return;
  // Without repaint the system redraws nothing after the move, so the caller has to paint what
  // changed.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  SetWindowPos(Handle(window), nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, flags);
}

// The system refuses to post a message that carries a pointer, so a
// nonzero lparam here is the record of a move being asked about.
bool window_pos_force(intptr_t lparam, const PaintRect& outer) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
  if (!pos) return false;
  pos->x = outer.left;
  pos->y = outer.top;
  pos->cx = outer.right - outer.left;
  pos->cy = outer.bottom - outer.top;
  // With either flag left set the system would ignore the position or the size written above.
  pos->flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

void window_set_topmost(Window* window, bool topmost) {
  if (!window) return;
  SetWindowPos(Handle(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool window_is_foreground(Window* window) {
  return window && GetForegroundWindow() == Handle(window);
}

void window_start_timer(Window* window, uint32_t id, uint32_t period_ms) {
  // With no callback the ticks come as WM_TIMER through peek and dispatch to the window's handler.
  // Starting an id that already runs replaces its period.
  if (window) SetTimer(Handle(window), id, period_ms, nullptr);
}

void window_stop_timer(Window* window, uint32_t id) {
  if (window) KillTimer(Handle(window), id);
}

// The input method context is detached from the window: no composition.
void window_ime_off(Window*) {}

namespace {

// Zero or negative bits or frequency leave that field out of dmFields, so the system picks the
// value. With apply false nothing on the screen changes.
bool TryMode(int32_t width, int32_t height, int32_t bits, int32_t frequency, bool apply) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (bits > 0) {
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields |= DM_BITSPERPEL;
  }
  if (frequency > 0) {
    mode.dmDisplayFrequency = static_cast<DWORD>(frequency);
    mode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  if (ChangeDisplaySettingsW(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) return false;
  if (!apply) return true;
  // CDS_FULLSCREEN makes the change temporary: the stored settings stay as they were, and
  // display_restore can return to them.
  return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

bool display_mode_supported(int32_t width, int32_t height, int32_t bits, int32_t frequency) {
  return TryMode(width, height, bits, frequency, false);
}

bool display_change(int32_t width, int32_t height, int32_t bits, int32_t frequency) {
  return TryMode(width, height, bits, frequency, true);
}

bool display_restore() {
  // A null mode means the one stored in the user's settings.
  return ChangeDisplaySettingsW(nullptr, 0) == DISP_CHANGE_SUCCESSFUL;
}

namespace {

INT_PTR CALLBACK NoticeProc(HWND, UINT id, WPARAM, LPARAM) {
  return id == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

Window* notice_show(const char* dialog_resource) {
  std::wstring name;
  if (!dialog_resource || !win32::Widen(dialog_resource, &name)) return nullptr;
  // A modeless dialog: the call returns at once, and the notice stays up until notice_close. Its
  // messages go to NoticeProc, not to a WindowProc.
  HWND notice = CreateDialogParamW(GetModuleHandleW(nullptr), name.c_str(), nullptr, NoticeProc, 0);
  if (!notice) return nullptr;
  RECT r;
  GetWindowRect(notice, &r);
  // Centred on the primary screen: a notice 400 wide on a screen of 1920 gets x = (1920 - 400) / 2
  // = 760.
  int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(notice, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(notice, SW_SHOW);
  // Paints now rather than when the queue is next read, as the caller may be about to start long
  // work.
  UpdateWindow(notice);
  return reinterpret_cast<Window*>(notice);
}

void notice_close(Window* notice) {
  if (notice) DestroyWindow(Handle(notice));
}

void screen_saver_hold(bool on) {
  // ES_CONTINUOUS keeps the state until the next such call, and alone it clears the hold. The
  // state belongs to the calling thread, so the same thread must hold and release.
  SetThreadExecutionState(on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)
                             : ES_CONTINUOUS);
}

void mouse_capture(Window* window, bool on) {
  if (on && window) {
    SetCapture(Handle(window));
  } else {
    ReleaseCapture();
  }
}

void cursor_clip(Window* window, bool on) {
  if (!on || !window) {
    ClipCursor(nullptr);
    return;
  }
  RECT r;
  GetClientRect(Handle(window), &r);
  // ClipCursor wants screen coordinates: a 640 by 480 client area at 100,50 gives 100,50,740,530.
  // The clip does not follow the window, so it has to be set again after a move.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(Handle(window), &a);
  ClientToScreen(Handle(window), &b);
  RECT clip{a.x, a.y, b.x, b.y};
  ClipCursor(&clip);
}

void cursor_warp(Window* window, int32_t x, int32_t y) {
  if (!window) return;
  POINT p{x, y};
  ClientToScreen(Handle(window), &p);
  SetCursorPos(p.x, p.y);
}

void cursor_set_hidden(bool hidden) {
  if (hidden) {
    if (!g_blank) g_blank = LoadCursorW(GetModuleHandleW(nullptr), L"NO_CURSOR");
    HCURSOR before = SetCursor(g_blank);
    // Only the first hide saves the old cursor; a repeated one would save the blank cursor and
    // lose the one to restore. Repeating is useful, since the default WM_SETCURSOR handling brings
    // back the class arrow.
    if (!g_hidden) g_previous = before;
    g_hidden = true;
  } else if (g_hidden) {
    SetCursor(g_previous ? g_previous : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    g_previous = nullptr;
    g_hidden = false;
  }
}

void window_accept_files(Window* window, bool on) {
  if (window) DragAcceptFiles(Handle(window), on ? TRUE : FALSE);
}

// Takes the first file of the drop only. DragFinish frees the handle whether or not the name
// converts and fits, so a drop can be taken just once.
bool dropped_file_take(uintptr_t drop, char* out, size_t out_size) {
  HDROP handle = reinterpret_cast<HDROP>(drop);
  if (!handle || !out || out_size == 0) return false;
  bool ok = false;
  UINT length = DragQueryFileW(handle, 0, nullptr, 0);
  if (length > 0 && length < 32768) {
    // The length leaves out the terminating zero, hence the extra character: a name of 5 needs
    // room for 6.
    std::wstring name(length + 1, L'\0');
    DragQueryFileW(handle, 0, name.data(), length + 1);
    std::string narrow;
    ok = win32::Narrow(name.c_str(), length, &narrow) && win32::CopyOut(narrow, out, out_size);
  }
  DragFinish(handle);
  return ok;
}

bool caps_lock_on() {
  // The low bit is the toggle; the high bit would tell whether the key is held down. The state
  // follows the messages this thread has read, so a caps_lock_press shows only after those are
  // taken.
  return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

// Flips the toggle rather than setting it, so a caller that wants a given state checks
// caps_lock_on first.
void caps_lock_press() {
  keybd_event(VK_CAPITAL, 0x3A, 0, 0);
  keybd_event(VK_CAPITAL, 0x3A, KEYEVENTF_KEYUP, 0);
}

}  // namespace plat
