// Start-up of vaskor to its first presented frame: the program is started
// on a small game in a private folder with "--until=1", so it ends right
// after the first pass of the run loop (which presents the first frame);
// the time is process start to exit, shutdown included. Goal: under 200 ms.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string MakeGame() {
  char pattern[] = "/tmp/vk_bench_startup_XXXXXX";
  if (!mkdtemp(pattern)) return "";
  std::string root = pattern;
  fs::create_directories(root + "/game/update");
  fs::create_directories(root + "/game/scenario");
  fs::copy_file(std::string(VK_STARTUP_FIXTURES) + "/vaskor.env", root + "/game/update/vaskor.env");
  fs::copy_file(std::string(VK_STARTUP_OBJECTS) + "/idle.vko", root + "/game/scenario/start.vko");
  return root;
}

int RunOnce(const std::string& root, bool virtualClock) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("VASKOR_SETTINGS_FILE", (root + "/settings.reg").c_str(), 1);
    setenv("VASKOR_DRIVE_ROOT", (root + "/drives").c_str(), 1);
    std::vector<std::string> args = {VK_VASKOR_PATH, root + "/game", "--headless", "--until=1"};
    if (virtualClock) args.push_back("--clock=virtual");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stderr)) _exit(120);
    execv(argv[0], argv.data());
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StartupToFirstFrame(benchmark::State& state) {
  std::string root = MakeGame();
  bool virtualClock = state.range(0) != 0;
  for (auto _ : state) {
    if (RunOnce(root, virtualClock) != 3) {
      state.SkipWithError("vaskor did not end with the --until code");
      break;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(StartupToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("virtual_clock")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
