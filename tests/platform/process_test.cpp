/*
 * Checks how the platform layer ends a process, guards against a second start, locks between
 * threads and reports the system. Code that ends its process runs through InChild, and the parent
 * judges it by the exit status and by the transcript or settings file left behind. Both sides see
 * the same files because a forked child inherits the paths and environment variables that TempEnv
 * has set.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "tests/platform/temp_env.h"

namespace {

using namespace plat;
using plat::Hive;
using plat::ValueType;

class Process : public TempEnv {};

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  // Output still buffered at the fork would exist in both processes and could be printed twice,
  // for example by a child that ends with std::exit.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    // Reached only if the body returns. The child must stop here, or it would go on running the
    // parent's remaining tests.
    _exit(100);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1000 lies outside the 0 to 255 of an exit status, so a child killed by a signal matches no
  // expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

TEST_F(Process, ExitRunsHandlersInReverseAndKeepsTheCode) {
  std::string path = root_ + "/transcript.txt";
  int status = InChild([&] {
    RunControl control;
    control.transcript_path = path.c_str();
    init(control);
    at_exit([] { transcript("handler", "first registered"); });
    at_exit([] { transcript("handler", "second registered"); });
    transcript("note", "before exit");
    exit_process(-1);
  });
  EXPECT_EQ(status, 255);  // -1 as the system shows it
  EXPECT_EQ(ReadHostFile(path),
            "note before exit\nhandler second registered\nhandler first registered\n");
}

TEST_F(Process, HandlersRunAtANormalExitWithTheBackendStillUsable) {
  std::string path = root_ + "/transcript.txt";
  int status = InChild([&] {
    RunControl control;
    control.transcript_path = path.c_str();
    control.answers = "yes";
    init(control);
    at_exit([] {
      bool stored = reg_set_string(Hive::CurrentUser, "Software\\Exit", "marker", "\x95\x5C", true);
      int answer = message_box(nullptr, "\x95\x5C", "exit", MB_YESNO);
      transcript("handler", stored && answer == IDYES ? "ok" : "failed");
    });
    std::exit(7);  // static destruction runs too
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ReadHostFile(path), "box exit | \xE8\xA1\xA8 -> yes\nhandler ok\n");
  char out[8];
  EXPECT_EQ(reg_get(Hive::CurrentUser, "Software\\Exit", "marker", out, sizeof out),
            ValueType::String);
  EXPECT_STREQ(out, "\x95\x5C");
}

TEST_F(Process, InstanceMutexIsHeldAcrossProcesses) {
  ASSERT_TRUE(instance_mutex_acquire("Vaskor \x95\x5C/..\\Mutex"));
  EXPECT_FALSE(
      instance_mutex_acquire("Vaskor \x95\x5C/..\\Mutex"));  // a second start, same process
  // The child exits with 0 when it is refused, so 0 means that the parent's lock holds.
  EXPECT_EQ(InChild([] { _exit(instance_mutex_acquire("Vaskor \x95\x5C/..\\Mutex") ? 1 : 0); }), 0);
  EXPECT_EQ(InChild([] { _exit(instance_mutex_acquire("Another Game") ? 1 : 0); }), 1);
  // The lock file stays inside the settings folder whatever the name says.
  for (const auto& entry : fs::directory_iterator(root_ + "/config"))
    EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
}

TEST_F(Process, LocksAreRecursiveAndThreadsRun) {
  init(RunControl{});  // the real clock: threads run freely
  // Static, because a lambda without captures can reach only statics and its argument.
  static Lock* lock = lock_create();
  lock_enter(lock);
  lock_enter(lock);  // the same thread again: no deadlock
  static std::atomic<int> ran{0};
  static int kValue = 42;
  ran = 0;
  ASSERT_TRUE(thread_start(
      [](void* arg) {
        lock_enter(lock);
        ran = *static_cast<int*>(arg);
        lock_leave(lock);
      },
      &kValue));
  sleep_ms(0);
  EXPECT_EQ(ran.load(), 0);  // still held here
  lock_leave(lock);
  // Each enter needs its own leave; this second one lets the thread in.
  lock_leave(lock);
  for (int i = 0; i < 2000 && ran.load() == 0; ++i) usleep(1000);
  EXPECT_EQ(ran.load(), 42);
}

TEST_F(Process, MachineFacts) {
  EXPECT_GT(memory_available(), 0u);
  SystemInfo info = system_info();
  EXPECT_TRUE(info.nt_family);
  EXPECT_EQ(info.major, 5);
  // Tests can take the other presentation path.
  setenv("VASKOR_SYSTEM", "9x", 1);
  EXPECT_FALSE(system_info().nt_family);
  setenv("VASKOR_SYSTEM", "nt 5.0", 1);
  info = system_info();
  EXPECT_TRUE(info.nt_family);
  EXPECT_EQ(info.major * 100 + info.minor, 500);
  unsetenv("VASKOR_SYSTEM");
}

}  // namespace
