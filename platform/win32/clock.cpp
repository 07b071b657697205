// The engine clock (real or virtual), real time, the calendar, memory and
// the system version.
//
// Real mode: timeGetTime with a 1 ms timer resolution asked for at init.
// Virtual mode: the counter of platform/common/virtual_clock.h, shared with
// the headless backend; the calendar is then a fixed start (VASKOR_CALENDAR)
// plus the virtual time elapsed. VASKOR_CLOCK_START sets time_ms() at init
// in both modes (to let tests see the 2^32 wrap).
#include <atomic>

#include "platform/common/virtual_clock.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

std::atomic<uint32_t> g_real_offset{0};  // added to timeGetTime
std::atomic<uint32_t> g_start_ms{0};     // time_ms() at init
std::atomic<bool> g_period_set{false};

// The virtual calendar's start as a FILETIME value.
uint64_t CalendarBase() {
  common::CalendarFields f = common::VirtualCalendarStart();
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(f.year);
  st.wMonth = static_cast<WORD>(f.month);
  st.wDay = static_cast<WORD>(f.day);
  st.wHour = static_cast<WORD>(f.hour);
  st.wMinute = static_cast<WORD>(f.minute);
  st.wSecond = static_cast<WORD>(f.second);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

CalendarTime FromSystemTime(const SYSTEMTIME& st) {
  return CalendarTime{st.wYear, st.wMonth,  st.wDay,    st.wDayOfWeek,
                      st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

}  // namespace

namespace win32 {

void ClockReset(bool virtual_clock) {
  if (!g_period_set.exchange(true)) timeBeginPeriod(1);
  uint32_t start = 0;
  bool has_start = common::ClockStartFromEnv(&start);
  common::VirtualClockReset(virtual_clock, has_start ? start : common::kVirtualClockStart);
  if (!virtual_clock) g_real_offset = has_start ? start - timeGetTime() : 0;
  g_start_ms = time_ms();
}

uint32_t ClockStartMs() {
  return g_start_ms;
}

}  // namespace win32

uint32_t time_ms() {
  if (common::VirtualClockOn()) return static_cast<uint32_t>(common::VirtualNow());
  return timeGetTime() + g_real_offset.load();
}

uint32_t real_time_ms() {
  return timeGetTime();
}

void sleep_ms(uint32_t ms) {
  if (common::VirtualClockOn()) {
    common::VirtualSleep(ms);
    Sleep(0);  // lets another thread take its turn, as a real sleep would
    return;
  }
  Sleep(ms);
}

void idle_wait_ms(uint32_t pass_ms, uint32_t longest_ms) {
  if (common::VirtualClockOn()) {
    sleep_ms(pass_ms);
    return;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, longest_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

CalendarTime calendar_now() {
  SYSTEMTIME st;
  if (common::VirtualClockOn()) {
    uint32_t elapsed = time_ms() - g_start_ms.load();
    uint64_t when = CalendarBase() + static_cast<uint64_t>(elapsed) * 10000;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(when);
    ft.dwHighDateTime = static_cast<DWORD>(when >> 32);
    if (FileTimeToSystemTime(&ft, &st)) return FromSystemTime(st);
  }
  GetLocalTime(&st);
  return FromSystemTime(st);
}

uint64_t memory_available() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailPhys;
}

SystemInfo system_info() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  BOOL ok = GetVersionExW(&version);
#pragma GCC diagnostic pop
  if (!ok) return SystemInfo{true, 5, 0};
  return SystemInfo{version.dwPlatformId == VER_PLATFORM_WIN32_NT,
                    static_cast<int>(version.dwMajorVersion),
                    static_cast<int>(version.dwMinorVersion)};
}

}  // namespace plat
