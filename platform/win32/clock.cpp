// The engine clock (real or virtual), real time, the calendar, memory and
// the system version.
//
// Real mode: timeGetTime with a 1 ms timer resolution asked for at init.
// Virtual mode: one process-wide counter that only sleeps advance, by at
// least 1 ms per call, so every run repeats; the calendar is then a fixed
// start (VASKOR_CALENDAR, "YYYY-MM-DD hh:mm:ss") plus the virtual time
// elapsed. VASKOR_CLOCK_START sets time_ms() at init in both modes (to let
// tests see the 2^32 wrap). The same rules hold on the headless backend.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

constexpr uint32_t kVirtualStartDefault = 10000;
constexpr const char* kCalendarDefault = "2006-12-16 23:15:32";

std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtual_now{kVirtualStartDefault};
std::atomic<uint32_t> g_real_offset{0};  // added to timeGetTime
std::atomic<uint32_t> g_start_ms{0};     // time_ms() at init
std::atomic<bool> g_period_set{false};

bool ClockStartFromEnv(uint32_t* start) {
  const char* text = getenv("VASKOR_CLOCK_START");
  if (!text || !*text) return false;
  char* end = nullptr;
  unsigned long long value = strtoull(text, &end, 0);
  if (*end != '\0') {
    fprintf(stderr, "VASKOR_CLOCK_START: not a number: %s\n", text);
    return false;
  }
  *start = static_cast<uint32_t>(value);
  return true;
}

// The virtual calendar's start as a FILETIME value.
uint64_t CalendarBase() {
  const char* text = getenv("VASKOR_CALENDAR");
  int y, mo, d, h, mi, s;
  if (!text || sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    if (text) fprintf(stderr, "VASKOR_CALENDAR: expected YYYY-MM-DD hh:mm:ss: %s\n", text);
    sscanf(kCalendarDefault, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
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
  bool has_start = ClockStartFromEnv(&start);
  g_virtual = virtual_clock;
  if (virtual_clock) {
    g_virtual_now = has_start ? start : kVirtualStartDefault;
  } else {
    g_real_offset = has_start ? start - timeGetTime() : 0;
  }
  g_start_ms = time_ms();
}

uint32_t ClockStartMs() {
  return g_start_ms;
}

}  // namespace win32

uint32_t time_ms() {
  if (g_virtual) return g_virtual_now.load();
  return timeGetTime() + g_real_offset.load();
}

uint32_t real_time_ms() {
  return timeGetTime();
}

void sleep_ms(uint32_t ms) {
  if (g_virtual) {
    g_virtual_now += ms > 0 ? ms : 1;
    Sleep(0);  // lets another thread take its turn, as a real sleep would
    return;
  }
  Sleep(ms);
}

CalendarTime calendar_now() {
  SYSTEMTIME st;
  if (g_virtual) {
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
