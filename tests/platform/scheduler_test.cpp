#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

using namespace plat;

class Scheduler : public TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    RunControl control;
    control.virtual_clock = true;
    init(control);
    t0_ = time_ms();
  }
  uint32_t Elapsed() const { return time_ms() - t0_; }
  uint32_t t0_ = 0;
};

struct Shared {
  Lock* lock = lock_create();
  uint32_t t0 = 0;
  std::vector<uint32_t> log;
  std::atomic<bool> done{false};
};

TEST_F(Scheduler, ThreadsTakeTurnsOnOneVirtualClock) {
  static Shared shared;
  shared.t0 = t0_;
  shared.log.clear();
  shared.done = false;
  ASSERT_TRUE(thread_start(
      [](void*) {
        for (int pass = 0; pass < 5; ++pass) {
          lock_enter(shared.lock);
          shared.log.push_back(time_ms() - shared.t0);
          lock_leave(shared.lock);
          sleep_ms(30);
        }
        shared.done = true;
      },
      nullptr));
  for (int i = 0; i < 100; ++i) sleep_ms(2);
  // The streaming-style thread ran every 30 ms of the clock the run loop's
  // 2 ms sleeps advanced, and did not push the clock on by itself.
  EXPECT_EQ(Elapsed(), 200u);
  EXPECT_EQ(shared.log, (std::vector<uint32_t>{0, 30, 60, 90, 120}));
  EXPECT_TRUE(shared.done.load());
}

TEST_F(Scheduler, WaitingForALockLetsItsHolderRun) {
  static Shared shared;
  shared.done = false;
  ASSERT_TRUE(thread_start(
      [](void*) {
        lock_enter(shared.lock);
        sleep_ms(10);  // holds the lock across a sleep
        lock_leave(shared.lock);
        shared.done = true;
      },
      nullptr));
  sleep_ms(1);  // the thread takes the lock
  lock_enter(shared.lock);
  EXPECT_EQ(Elapsed(), 10u);
  lock_leave(shared.lock);
  for (int i = 0; i < 10 && !shared.done; ++i) sleep_ms(1);
  EXPECT_TRUE(shared.done.load());
}

TEST_F(Scheduler, ARunningThreadThatBlocksLendsItsTurn) {
  static std::atomic<bool> ran{false};
  ran = false;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(thread_start([](void*) { ran = true; }, nullptr));
  // Waiting in real time is no switch point, but the thread gets a turn soon.
  for (int i = 0; i < 5000 && !ran; ++i) usleep(1000);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the scheduler is still on
  uint32_t before = time_ms();
  sleep_ms(5);
  EXPECT_EQ(time_ms() - before, 5u);
}

TEST_F(Scheduler, AForkedChildDoesNotWaitForThreadsItLacks) {
  static std::atomic<bool> stop{false};
  stop = false;
  ASSERT_TRUE(thread_start(
      [](void*) {
        while (!stop) sleep_ms(1000);
      },
      nullptr));
  sleep_ms(1);  // the thread is now asleep until a second from now
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    uint32_t start = real_time_ms();
    sleep_ms(5000);  // past the wake time of a thread the child does not have
    _exit(real_time_ms() - start < 5000 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  stop = true;
  sleep_ms(2000);  // lets the thread see it
}

TEST_F(Scheduler, GivesUpRatherThanHangOnABusyWait) {
  setenv("VASKOR_SCHEDULER_PATIENCE_MS", "200", 1);
  static std::atomic<bool> ran{false};
  ran = false;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(thread_start([](void*) { ran = true; }, nullptr));
  uint32_t start = real_time_ms();
  while (!ran && real_time_ms() - start < 10000) {
  }
  std::string warning = testing::internal::GetCapturedStderr();
  unsetenv("VASKOR_SCHEDULER_PATIENCE_MS");
  EXPECT_TRUE(ran.load());
  EXPECT_NE(warning.find("virtual clock"), std::string::npos) << warning;
  uint32_t before = time_ms();
  sleep_ms(5);  // the clock still works, without turns
  EXPECT_EQ(time_ms() - before, 5u);
}

}  // namespace
