// The process: the single-instance mutex across processes, exit handlers,
// program folder and command line, code page conversions.
#include <gtest/gtest.h>

#include <string>

#include "tests/win32/win32_test_support.h"

namespace {

// --- Child side: these run only when a parent test starts this binary with
// the variable set; otherwise they skip.

TEST(Child, AcquireMutex) {
  std::string name = vktest::Env("VK_TEST_MUTEX");
  if (name.empty()) GTEST_SKIP() << "child of InstanceMutex tests only";
  fflush(nullptr);
  ExitProcess(plat::instance_mutex_acquire(name.c_str()) ? 10 : 20);
}

std::string g_exit_log;
void AppendA() {
  g_exit_log += "A";
}
void AppendB() {
  g_exit_log += "B";
}
void WriteExitLog() {
  std::string path = vktest::Env("VK_TEST_EXIT_LOG");
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(f, g_exit_log.data(), static_cast<DWORD>(g_exit_log.size()), &n, nullptr);
  CloseHandle(f);
}

TEST(Child, ExitWithHandlers) {
  if (vktest::Env("VK_TEST_EXIT_LOG").empty()) GTEST_SKIP() << "child of ExitProcess tests only";
  plat::at_exit(WriteExitLog);  // registered first, so it runs last
  plat::at_exit(AppendA);
  plat::at_exit(AppendB);
  plat::exit_process(-1);
}

TEST(Child, ReportCommandLine) {
  std::string path = vktest::Env("VK_TEST_CMDLINE_OUT");
  if (path.empty()) GTEST_SKIP() << "child of CommandLine tests only";
  std::string line = plat::command_line();
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
  CloseHandle(f);
  fflush(nullptr);
  ExitProcess(0);
}

// --- Parent side

std::string UniqueName(const char* what) {
  return std::string("VaskorTest_") + what + "_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(GetTickCount());
}

TEST(InstanceMutex, SecondProcessIsRefusedUntilTheOwnerEnds) {
  std::string name = UniqueName("mutex");
  // Nobody holds it: a child gets it, and gives it up by ending.
  EXPECT_EQ(vktest::RunSelf("Child.AcquireMutex", {{"VK_TEST_MUTEX", name}}), 10);
  ASSERT_TRUE(plat::instance_mutex_acquire(name.c_str()));
  EXPECT_EQ(vktest::RunSelf("Child.AcquireMutex", {{"VK_TEST_MUTEX", name}}), 20);
  // Also within one process the second request is refused.
  EXPECT_FALSE(plat::instance_mutex_acquire(name.c_str()));
}

TEST(InstanceMutex, Cp932NamesAreDistinct) {
  // "表" and "ソ" differ only in the lead byte; both end in 0x5C.
  std::string base = UniqueName("cp932");
  EXPECT_TRUE(plat::instance_mutex_acquire((base + "\x95\x5C").c_str()));
  EXPECT_TRUE(plat::instance_mutex_acquire((base + "\x83\x5C").c_str()));
  EXPECT_FALSE(plat::instance_mutex_acquire((base + "\x95\x5C").c_str()));
  EXPECT_FALSE(plat::instance_mutex_acquire(nullptr));
}

TEST(ExitProcess, RunsHandlersInReverseOrderAndKeepsTheCode) {
  std::string dir = vktest::ScratchFolder("exit");
  std::string log = dir + "\\exit.log";
  int code = vktest::RunSelf("Child.ExitWithHandlers", {{"VK_TEST_EXIT_LOG", log}});
  EXPECT_EQ(static_cast<DWORD>(code), static_cast<DWORD>(-1));
  EXPECT_EQ(vktest::ReadAll(vktest::Wide(log.c_str())), "BA");
  vktest::RemoveTree(dir);
}

TEST(CommandLine, IsTheTextAfterTheProgramName) {
  std::string dir = vktest::ScratchFolder("cmdline");
  std::string out = dir + "\\line.txt";
  // "表示" in the arguments comes back as code page 932.
  int code = vktest::RunSelf("Child.ReportCommandLine", {{"VK_TEST_CMDLINE_OUT", out}},
                             L"/DEBUG:1234 \"two words\" \u8868\u793A");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vktest::ReadAll(vktest::Wide(out.c_str())),
            "--gtest_filter=Child.ReportCommandLine /DEBUG:1234 \"two words\" \x95\x5C\x8E\xA6");
  vktest::RemoveTree(dir);
}

TEST(ProgramDir, IsTheFolderOfTheExecutable) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder(exe);
  folder.resize(folder.rfind(L'\\'));
  EXPECT_EQ(vktest::Wide(plat::program_dir()), folder);
  std::string dir = plat::program_dir();
  EXPECT_NE(dir.back(), '\\');
}

TEST(Encoding, ConvertsBothWaysAndRefusesWhatDoesNotFit) {
  char utf8[32];
  EXPECT_EQ(plat::cp932_to_utf8("\x95\x5C.txt", utf8, sizeof utf8), 7);
  EXPECT_STREQ(utf8, "\xE8\xA1\xA8.txt");
  char cp932[32];
  EXPECT_EQ(plat::utf8_to_cp932("\xE8\xA1\xA8.txt", cp932, sizeof cp932), 6);
  EXPECT_STREQ(cp932, "\x95\x5C.txt");
  // Half-width katakana "ｱ" is one byte in code page 932, three in UTF-8.
  EXPECT_EQ(plat::cp932_to_utf8("\xB1", utf8, sizeof utf8), 3);
  EXPECT_STREQ(utf8, "\xEF\xBD\xB1");

  EXPECT_EQ(plat::cp932_to_utf8("", utf8, sizeof utf8), 0);
  EXPECT_EQ(plat::cp932_to_utf8("\x95\x5C", utf8, 3), -1);  // needs 4
  EXPECT_STREQ(utf8, "");
  EXPECT_EQ(plat::cp932_to_utf8("\x95\x5C", utf8, 4), 3);
  EXPECT_EQ(plat::cp932_to_utf8("bad\x81", utf8, sizeof utf8), -1);
  EXPECT_EQ(plat::utf8_to_cp932("caf\xC3\xA9", cp932, sizeof cp932), -1);  // no "é"
  EXPECT_EQ(plat::utf8_to_cp932("\xFF\xFE", cp932, sizeof cp932), -1);
  EXPECT_EQ(plat::utf8_to_cp932("abc", cp932, 0), -1);
}

struct LockedCounter {
  plat::Lock* lock;
  volatile LONG entered = 0;
};

TEST(Locks, AreRecursiveAndExcludeOtherThreadsUntilFullyLeft) {
  LockedCounter shared{plat::lock_create()};
  plat::lock_enter(shared.lock);
  plat::lock_enter(shared.lock);  // the same thread again: no deadlock
  ASSERT_TRUE(plat::thread_start(
      [](void* arg) {
        auto* s = static_cast<LockedCounter*>(arg);
        plat::lock_enter(s->lock);
        InterlockedIncrement(&s->entered);
        plat::lock_leave(s->lock);
      },
      &shared));
  Sleep(50);
  EXPECT_EQ(shared.entered, 0);
  plat::lock_leave(shared.lock);
  Sleep(50);
  EXPECT_EQ(shared.entered, 0);  // still held once
  plat::lock_leave(shared.lock);
  for (int i = 0; i < 500 && shared.entered == 0; ++i) Sleep(10);
  EXPECT_EQ(shared.entered, 1);
  EXPECT_FALSE(plat::thread_start(nullptr, nullptr));
}

TEST(SystemFacts, MemoryAndVersion) {
  EXPECT_GT(plat::memory_available(), 0u);
  plat::SystemInfo info = plat::system_info();
  EXPECT_TRUE(info.nt_family);
  EXPECT_GE(info.major, 5);
}

}  // namespace
