// The engine clock (real or virtual), real time and the calendar.
//
// Real mode: monotonic milliseconds, shifted so that time_ms() at init is
// VASKOR_CLOCK_START when that is set (to let tests see the 2^32 wrap).
// Virtual mode: the counter of platform/common/virtual_clock.h, which the
// token scheduler also moves; the calendar is then a fixed start
// (VASKOR_CALENDAR) plus the virtual time elapsed.
#include <sched.h>
#include <time.h>

#include <atomic>

#include "platform/common/virtual_clock.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

std::atomic<int64_t> g_real_offset{0};  // added to the monotonic ms
std::atomic<uint32_t> g_start_ms{0};    // time_ms() at init

uint64_t MonotonicMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// The virtual calendar's start as seconds since 1970 read as UTC (the
// calendar arithmetic only, no time zone).
time_t CalendarBase() {
  common::CalendarFields f = common::VirtualCalendarStart();
  struct tm tm {};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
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
  bool has_start = common::ClockStartFromEnv(&start);
  common::VirtualClockReset(virtual_clock, has_start ? start : common::kVirtualClockStart);
  if (!virtual_clock) {
    g_real_offset =
        has_start ? static_cast<int64_t>(start) - static_cast<int64_t>(MonotonicMs()) : 0;
  }
  g_start_ms = time_ms();
  headless::SchedulerReset(virtual_clock);
}

uint32_t ClockStartMs() {
  return g_start_ms;
}

}  // namespace headless

uint32_t time_ms() {
  if (common::VirtualClockOn()) return static_cast<uint32_t>(common::VirtualNow());
  return static_cast<uint32_t>(static_cast<int64_t>(MonotonicMs()) + g_real_offset.load());
}

uint32_t real_time_ms() {
  return static_cast<uint32_t>(MonotonicMs());
}

void sleep_ms(uint32_t ms) {
  if (common::VirtualClockOn()) {
    if (headless::SchedulerSleep(ms)) return;
    common::VirtualSleep(ms);
    sched_yield();  // lets another thread take its turn, as a real sleep would
    return;
  }
  struct timespec t {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000
  };
  while (nanosleep(&t, &t) != 0) {
  }
}

void idle_wait_ms(uint32_t pass_ms, uint32_t /*longest_ms*/) {
  sleep_ms(pass_ms);
}

CalendarTime calendar_now() {
  struct tm tm {};
  if (common::VirtualClockOn()) {
    uint64_t elapsed = common::VirtualElapsed();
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
