// The engine clock, real and virtual, and the calendar.
#include <gtest/gtest.h>

#include <thread>

#include "tests/win32/win32_test_support.h"

namespace {

// Each test picks the real or the virtual clock through Init. TearDown unsets both variables
// before it initialises again with default settings, so neither a start value nor a virtual clock
// carries over into the next test.
class Clock : public ::testing::Test {
 protected:
  void TearDown() override {
    vktest::SetEnv("VASKOR_CLOCK_START", nullptr);
    vktest::SetEnv("VASKOR_CALENDAR", nullptr);
    plat::init(plat::RunControl{});
  }
  static void Init(bool virtual_clock) {
    plat::RunControl control;
    control.virtual_clock = virtual_clock;
    plat::init(control);
  }
};

TEST_F(Clock, VirtualTimeMovesOnlyBySleeps) {
  Init(true);
  uint32_t start = plat::time_ms();
  // Win32 Sleep lets real time pass without going through plat, so the virtual clock has to stand
  // exactly still.
  Sleep(30);
  EXPECT_EQ(plat::time_ms(), start);
  plat::sleep_ms(0);  // at least 1 ms per call
  EXPECT_EQ(plat::time_ms(), start + 1);
  plat::sleep_ms(40);
  EXPECT_EQ(plat::time_ms(), start + 41);

  // One counter for the whole process: sleeps of two threads add up.
  std::thread other([] {
    for (int i = 0; i < 1000; ++i) plat::sleep_ms(3);
  });
  // 1000 × 3 ms from the other thread plus 1000 × 2 ms here make 5000; an update lost between the
  // threads would leave the sum short.
  for (int i = 0; i < 1000; ++i) plat::sleep_ms(2);
  other.join();
  EXPECT_EQ(plat::time_ms(), start + 41 + 5000);
}

TEST_F(Clock, StartValueLetsTimeWrap) {
  vktest::SetEnv("VASKOR_CLOCK_START", "0xFFFFFFF0");
  Init(true);
  EXPECT_EQ(plat::time_ms(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits cut to 0x10.
  plat::sleep_ms(0x20);
  EXPECT_EQ(plat::time_ms(), 0x10u);

  // The real clock starts there too, and real_time_ms is left alone.
  Init(false);
  uint32_t now = plat::time_ms();
  // Unsigned subtraction stays right across the wrap: a reading of 0x5 gives 0x15, or 21 ms.
  EXPECT_LT(now - 0xFFFFFFF0u, 10000u);
}

TEST_F(Clock, RealTimeAdvancesAlsoUnderTheVirtualClock) {
  Init(true);
  uint32_t before = plat::real_time_ms();
  Sleep(50);
  EXPECT_GE(plat::real_time_ms() - before, 30u);

  Init(false);
  uint32_t engine = plat::time_ms();
  plat::sleep_ms(50);
  EXPECT_GE(plat::time_ms() - engine, 30u);
}

TEST_F(Clock, VirtualCalendarIsTheStartPlusVirtualTime) {
  vktest::SetEnv("VASKOR_CALENDAR", "2001-02-03 23:59:59");
  Init(true);
  plat::CalendarTime t = plat::calendar_now();
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 3);
  EXPECT_EQ(t.weekday, 6);  // a Saturday
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.millisecond, 0);
  // 23:59:59.000 plus 1.5 s is 00:00:00.500 on the next day, so weekday 6 wraps to 0.
  plat::sleep_ms(1500);
  t = plat::calendar_now();
  EXPECT_EQ(t.day, 4);
  EXPECT_EQ(t.weekday, 0);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 500);
}

TEST_F(Clock, RealCalendarIsTheLocalTime) {
  Init(false);
  SYSTEMTIME local;
  GetLocalTime(&local);
  plat::CalendarTime t = plat::calendar_now();
  EXPECT_EQ(t.year, local.wYear);
  EXPECT_EQ(t.month, local.wMonth);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.weekday, 6);
}

}  // namespace
