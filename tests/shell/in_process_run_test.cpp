// The engine run inside a (forked) test process, with hooks the program
// itself does not have yet: a run-loop hook that asks for a saved game
// (exit code 2) and a capture handler that records what it was asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/script/interpreter.h"
#include "engine/shell/command_line.h"
#include "engine/shell/startup.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

int g_requests = 0;
int RequestLoadOnce() {
  return g_requests++ == 0 ? 2 : 0;
}
bool LoadWithValue(int32_t* resumeValue) {
  *resumeValue = 77;
  return true;
}

std::string g_capture_log;
bool RecordCapture(const char* path) {
  std::ofstream(g_capture_log, std::ios::app) << path << "\n";
  return true;
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class InProcessRun : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vk_shell_load_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/game/update");
    fs::create_directories(root_ + "/game/scenario");
    fs::copy_file(std::string(VK_SHELL_FIXTURES) + "/vaskor.env",
                  root_ + "/game/update/vaskor.env");
    fs::copy_file(std::string(VK_SHELL_OBJECTS) + "/gamestart.vko",
                  root_ + "/game/scenario/start.vko");
    setenv("VASKOR_SETTINGS_FILE", (root_ + "/settings.reg").c_str(), 1);
    setenv("VASKOR_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VASKOR_SETTINGS_FILE");
    unsetenv("VASKOR_DRIVE_ROOT");
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(root_, ignored);
  }

  // Runs the engine to its end in this (forked) process.
  [[noreturn]] void RunEngine(bool withLoader, bool withCaptures = false) {
    static std::string transcript = root_ + "/transcript.txt";
    static std::string game = root_ + "/game";
    vk::CommandLine options{};
    options.headless = options.virtual_clock = true;
    options.has_until = true;
    options.until_ms = 300;
    options.answers = "retry*";
    options.transcript_path = transcript.c_str();
    if (withCaptures) {
      options.captures[0] = {100, "first.png"};
      options.captures[1] = {250, "second.png"};
      options.capture_count = 2;
      options.capture_final = "final.png";
      g_capture_log = root_ + "/captures.txt";
      vk::SetCaptureHandler(RecordCapture);
    }
    plat::init(vk::RunControlOf(options));
    if (chdir(game.c_str()) != 0) std::_Exit(90);
    vk::RunLoopHooks hooks = vk::Hooks();
    hooks.menuRequests = RequestLoadOnce;
    vk::SetRunLoopHooks(hooks);
    vk::StartupHooks startup{};
    if (withLoader) startup.loadSavedGame = LoadWithValue;
    vk::SetStartupHooks(startup);
    vk::RunEngine(options);
    std::_Exit(91);
  }
  std::string Captures() const { return ReadHost(root_ + "/captures.txt"); }
  std::string Log() const { return ReadHost(root_ + "/game/debugout.log"); }
  std::string Transcript() const { return ReadHost(root_ + "/transcript.txt"); }

  std::string root_;
};

TEST_F(InProcessRun, WithoutPersistenceTheLoadIsReportedAndTheGameStartsOver) {
  EXPECT_EXIT(RunEngine(false), testing::ExitedWithCode(3), "");
  std::string log = Log();
  // Logged as "gamestart VALUE TEXT FLAG". A fresh start has flag 0; after
  // the failed load the event still says resumed (value 0, flag 1), the
  // scenario finds an empty main thread and starts over from "start".
  size_t fresh = log.find(" gamestart 0  0 \n");
  size_t resumed = log.find(" gamestart 0  1 \n");
  ASSERT_NE(fresh, std::string::npos) << log;
  ASSERT_NE(resumed, std::string::npos) << log;
  EXPECT_NE(log.find(" gamestart 0  0 \n", resumed), std::string::npos) << "started over: " << log;
  std::string t = Transcript();
  EXPECT_NE(t.find("\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"), std::string::npos)  // "セーブ"
      << "the load is reported as not yet available: " << t;
}

TEST_F(InProcessRun, ALoadedGameResumesWithTheLoadersValue) {
  EXPECT_EXIT(RunEngine(true), testing::ExitedWithCode(3), "");
  std::string log = Log();
  EXPECT_NE(log.find(" gamestart 0  0 \n"), std::string::npos) << log;
  EXPECT_NE(log.find(" gamestart 77  1 \n"), std::string::npos) << log;
}

TEST_F(InProcessRun, CapturesAreTakenAtTheirTimesAndAtTheEnd) {
  EXPECT_EXIT(RunEngine(false, true), testing::ExitedWithCode(3), "");
  EXPECT_EQ(Captures(), "first.png\nsecond.png\nfinal.png\n");
}

}  // namespace
