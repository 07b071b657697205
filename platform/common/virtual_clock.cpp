// The virtual clock's counter and the clock's start-up settings.
#include "platform/common/virtual_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace plat::common {
namespace {

// Holds virtual time in two atomics, the counter and the origin it was last set to, so threads
// read and advance it without a lock. VirtualClockReset comes first, as elapsed time is counted
// from the origin it stores. The two environment readers touch none of this state; they parse a
// setting and hand it back.
constexpr const char* kCalendarDefault = "2006-12-16 23:15:32";

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_now{kVirtualClockStart};
std::atomic<uint64_t> g_start{kVirtualClockStart};

bool ParseCalendar(const char* text, CalendarFields* f) {
  return sscanf(text, "%d-%d-%d %d:%d:%d", &f->year, &f->month, &f->day, &f->hour, &f->minute,
                &f->second) == 6;
}

}  // namespace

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

CalendarFields VirtualCalendarStart() {
  const char* text = getenv("VASKOR_CALENDAR");
  CalendarFields fields{};
  if (!text || !ParseCalendar(text, &fields)) {
    if (text) fprintf(stderr, "VASKOR_CALENDAR: expected YYYY-MM-DD hh:mm:ss: %s\n", text);
    ParseCalendar(kCalendarDefault, &fields);
  }
  return fields;
}

void VirtualClockReset(bool virtual_clock, uint32_t start) {
  g_virtual = virtual_clock;
  if (!virtual_clock) return;
  g_now = start;
  g_start = start;
}

bool VirtualClockOn() {
  return g_virtual;
}

uint64_t VirtualNow() {
  return g_now;
}

uint64_t VirtualElapsed() {
  return g_now - g_start;
}

void VirtualSleep(uint32_t ms) {
  g_now += ms > 0 ? ms : 1;
}

void VirtualAdvanceTo(uint64_t ms) {
  uint64_t now = g_now;
  // A failed exchange reloads now, so the loop also ends when another thread has already moved the
  // counter to ms or beyond. With the counter at 50, a call with 40 changes nothing.
  while (ms > now && !g_now.compare_exchange_weak(now, ms)) {
  }
}

}  // namespace plat::common
