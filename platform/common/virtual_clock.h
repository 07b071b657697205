// The engine clock's virtual mode and the start-up settings of the clock,
// the same on every backend; the real clock, the calendar conversion and the
// yield after a virtual sleep stay in the backend.
//
// Virtual mode: one process-wide counter that only sleeps advance, by at
// least 1 ms per call, so every run repeats. time_ms() is the counter taken
// modulo 2^32. VASKOR_CLOCK_START sets time_ms() at init (to let tests see
// the 2^32 wrap); VASKOR_CALENDAR, "YYYY-MM-DD hh:mm:ss", is the calendar at
// init under the virtual clock.
#pragma once

#include <cstdint>

namespace plat::common {

inline constexpr uint32_t kVirtualClockStart = 10000;  // time_ms() at init by default

// VASKOR_CLOCK_START, read as a number (decimal, 0x hex or 0 octal); false
// when it is not set, and when it is not a number (said on stderr).
bool ClockStartFromEnv(uint32_t* start);

// The virtual calendar at init: VASKOR_CALENDAR, or the default date when it
// is not set or not of the form (said on stderr).
struct CalendarFields {
  int year, month, day, hour, minute, second;
};
CalendarFields VirtualCalendarStart();

// Turns the virtual mode on or off. Turning it on sets the counter to
// `start` (also the origin of VirtualElapsed); turning it off leaves the
// counter as it is.
void VirtualClockReset(bool virtual_clock, uint32_t start);
bool VirtualClockOn();
uint64_t VirtualNow();
// The counter's advance since it was last set at init.
uint64_t VirtualElapsed();
// A sleep under the virtual clock: the counter advances by max(ms, 1).
void VirtualSleep(uint32_t ms);
// Moves the counter forward to `ms`; never backwards.
void VirtualAdvanceTo(uint64_t ms);

}  // namespace plat::common
