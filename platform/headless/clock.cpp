// The engine clock (real or virtual), real time and the calendar.
//
// Real mode: monotonic milliseconds, shifted so that time_ms() at init is
// VASKOR_CLOCK_START when that is set (to let tests see the 2^32 wrap).
// Virtual mode: one process-wide counter that only sleeps advance, by at
// least 1 ms per call, so every run repeats; the calendar is then a fixed
// start (VASKOR_CALENDAR) plus the virtual time elapsed.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

constexpr uint32_t kVirtualStartDefault = 10000;
constexpr const char* kCalendarDefault = "2006-12-16 23:15:32";

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtual_now{kVirtualStartDefault};
std::atomic<int64_t> g_real_offset{0};  // added to the monotonic ms
std::atomic<uint32_t> g_start_ms{0};    // time_ms() at init
std::atomic<uint64_t> g_virtual_start{kVirtualStartDefault};

uint64_t MonotonicMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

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

// "YYYY-MM-DD hh:mm:ss" as seconds since 1970 read as UTC (the calendar
// arithmetic only, no time zone).
time_t CalendarBase() {
  const char* text = getenv("VASKOR_CALENDAR");
  struct tm tm {};
  int y, mo, d, h, mi, s;
  if (!text || sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    if (text) fprintf(stderr, "VASKOR_CALENDAR: expected YYYY-MM-DD hh:mm:ss: %s\n", text);
    sscanf(kCalendarDefault, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  }
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return timegm(&tm);
}

CalendarTime FromTm(const struct tm& tm, int ms) {
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                      tm.tm_hour,        tm.tm_min,     tm.tm_sec,  ms};
}

}  // namespace

namespace headless {

void ClockReset(bool virtual_clock) {
  uint32_t start = 0;
  bool has_start = ClockStartFromEnv(&start);
  g_virtual = virtual_clock;
  if (virtual_clock) {
    g_virtual_now = has_start ? start : kVirtualStartDefault;
    g_virtual_start = g_virtual_now.load();
  } else {
    g_real_offset =
        has_start ? static_cast<int64_t>(start) - static_cast<int64_t>(MonotonicMs()) : 0;
  }
  g_start_ms = time_ms();
  headless::SchedulerReset(virtual_clock);
}

uint32_t ClockStartMs() {
  return g_start_ms;
}

uint64_t VirtualNow() {
  return g_virtual_now;
}

void VirtualAdvanceTo(uint64_t ms) {
  uint64_t now = g_virtual_now;
  while (ms > now && !g_virtual_now.compare_exchange_weak(now, ms)) {
  }
}

}  // namespace headless

uint32_t time_ms() {
  if (g_virtual) return static_cast<uint32_t>(g_virtual_now.load());
  return static_cast<uint32_t>(static_cast<int64_t>(MonotonicMs()) + g_real_offset.load());
}

uint32_t real_time_ms() {
  return static_cast<uint32_t>(MonotonicMs());
}

void sleep_ms(uint32_t ms) {
  if (g_virtual) {
    if (headless::SchedulerSleep(ms)) return;
    g_virtual_now += ms > 0 ? ms : 1;
    sched_yield();  // lets another thread take its turn, as a real sleep would
    return;
  }
  struct timespec t {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000
  };
  while (nanosleep(&t, &t) != 0) {
  }
}

CalendarTime calendar_now() {
  struct tm tm {};
  if (g_virtual) {
    uint64_t elapsed = g_virtual_now - g_virtual_start;
    time_t when = CalendarBase() + static_cast<time_t>(elapsed / 1000);
    gmtime_r(&when, &tm);
    return FromTm(tm, static_cast<int>(elapsed % 1000));
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &tm);
  return FromTm(tm, static_cast<int>(now.tv_nsec / 1000000));
}

}  // namespace plat
