/*
 * Checks the platform clock in its virtual and real modes, and the calendar that is derived from
 * it. Each test restarts the platform through Start, after setting the environment variables that
 * choose a start value. In virtual mode sleeping moves time forward without waiting, so the
 * expected values are exact.
 */
#include <thread>

#include "tests/platform/temp_env.h"

namespace {

using namespace plat;

class Clock : public TempEnv {
 protected:
  static void Start(bool virtual_clock) {
    RunControl control;
    control.virtual_clock = virtual_clock;
    init(control);
  }
};

TEST_F(Clock, VirtualTimeAdvancesOnlyBySleeps) {
  Start(true);
  uint32_t t0 = time_ms();
  EXPECT_EQ(time_ms(), t0);
  sleep_ms(0);  // at least 1 ms per call
  EXPECT_EQ(time_ms() - t0, 1u);
  sleep_ms(30);
  EXPECT_EQ(time_ms() - t0, 31u);
  // Both threads advance the one clock.
  auto sleeper = [] {
    for (int i = 0; i < 1000; ++i) sleep_ms(2);
  };
  std::thread a(sleeper), b(sleeper);
  a.join();
  b.join();
  // The 31 ms from before plus 2 threads * 1000 sleeps * 2 ms; a lost update between the threads
  // would give less.
  EXPECT_EQ(time_ms() - t0, 4031u);
  uint32_t r0 = real_time_ms();
  sleep_ms(100000);  // returns at once
  EXPECT_LT(real_time_ms() - r0, 5000u);
}

TEST_F(Clock, VirtualTimeWrapsAtTwoToThe32) {
  setenv("VASKOR_CLOCK_START", "4294967000", 1);
  Start(true);
  EXPECT_EQ(time_ms(), 4294967000u);
  sleep_ms(500);
  // 4294967000 + 500 - 4294967296 = 204.
  EXPECT_EQ(time_ms(), 204u);
  setenv("VASKOR_CLOCK_START", "4294967290", 1);
  Start(false);  // the real clock starts there too
  uint32_t now = time_ms();
  // The start is 6 ms before the wrap, so the reading may fall on either side of it.
  EXPECT_TRUE(now >= 4294967290u || now < 2000u) << now;
}

TEST_F(Clock, VirtualCalendarIsAFixedStartPlusVirtualTime) {
  Start(true);
  CalendarTime c = calendar_now();
  EXPECT_EQ(c.year, 2006);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 16);
  EXPECT_EQ(c.weekday, 6);  // a Saturday
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.minute, 15);
  EXPECT_EQ(c.second, 32);
  EXPECT_EQ(c.millisecond, 0);
  // 23:15:32 plus 45 minutes is 00:00:32 on the next day, so the day and weekday must roll over
  // too.
  sleep_ms(45 * 60 * 1000 + 250);  // past midnight
  c = calendar_now();
  EXPECT_EQ(c.day, 17);
  EXPECT_EQ(c.weekday, 0);
  EXPECT_EQ(c.hour, 0);
  EXPECT_EQ(c.minute, 0);
  EXPECT_EQ(c.second, 32);
  EXPECT_EQ(c.millisecond, 250);

  setenv("VASKOR_CALENDAR", "2024-02-29 12:00:00", 1);
  Start(true);
  c = calendar_now();
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  EXPECT_EQ(c.weekday, 4);
}

}  // namespace
