// Compiles script sources in-process and runs them on the vaskor program in
// a private game folder; the debug log is what a program printed.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tools/vkasm/asm_object.h"
#include "tools/vkc/compiler.h"

namespace vkctest {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so a missing log looks like an empty
// one. Binary mode keeps carriage returns, which Log() strips itself.
inline std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of the statement, so the bytes are written before a compile or run reads them.
inline void WriteHost(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Utf8(const std::string& cp932) {
  // A cp932 byte becomes at most three UTF-8 bytes, as with half-width katakana; one more is for
  // the terminator.
  std::string out(cp932.size() * 3 + 1, '\0');
  int n = plat::cp932_to_utf8(cp932.c_str(), out.data(), out.size());
  if (n < 0) return "<not cp932>";
  out.resize(static_cast<size_t>(n));
  return out;
}

// Messages of a compile, one a line, for failure output.
inline std::string Messages(const vkc::CompileResult& r) {
  std::string all;
  for (const std::string& m : r.messages) all += m + "\n";
  return all;
}

// Fixture that gives each test its own folder: sources under src, the game under game, and the
// program's settings and output beside them. Call AddHeader and AddScript before Run, and Log or
// Transcript after it. A derived SetUp must call this one first, since it sets the paths.
class GameFolder : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vkc_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    game_ = root_ + "/game";
    WriteHost(game_ + "/update/vaskor.env",
              "TITLEBAR CompilerTest\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n");
  }
  void TearDown() override {
    std::error_code ignored;
    // A failed test keeps its folder so that its files can be examined.
    if (!HasFailure()) fs::remove_all(root_, ignored);
  }

  // Compiles `source` (UTF-8) into the game's scenario folder as `name`.vko.
  bool AddScript(const std::string& name, const std::string& source,
                 vkc::CompileOptions options = {}) {
    std::string path = root_ + "/src/" + name + ".vks";
    WriteHost(path, source);
    vkc::CompileResult r = vkc::CompileFile(path, options);
    EXPECT_TRUE(r.ok) << Messages(r);
    if (!r.ok) return false;
    std::vector<uint8_t> bytes = vkasm::WriteObject(r.object);
    WriteHost(game_ + "/scenario/" + name + ".vko", std::string(bytes.begin(), bytes.end()));
    return true;
  }
  // Headers are not compiled; they lie beside the scripts, where an #include by plain name finds
  // them.
  void AddHeader(const std::string& name, const std::string& source) {
    WriteHost(root_ + "/src/" + name, source);
  }

  // Runs the game; returns the exit code (-1000: killed after `seconds`).
  int Run(const std::vector<std::string>& extra = {}, int seconds = 60) {
    std::vector<std::string> args = {VK_VASKOR_PATH,   game_,
                                     "--headless",     "--clock=virtual",
                                     "--until=600000", "--transcript=" + root_ + "/transcript.txt"};
    // A test's own options come last, so its --until follows the default one.
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = fork();
    if (pid == 0) {
      // Set in the child alone, so the program keeps its settings inside the test folder and the
      // test process's environment stays unchanged.
      setenv("VASKOR_SETTINGS_FILE", (root_ + "/settings.reg").c_str(), 1);
      setenv("VASKOR_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
      // The child leaves through _exit, so it neither flushes the test's copied output buffers nor
      // runs its exit handlers. 120 means stderr could not be redirected, 121 that the program
      // could not be started.
      if (!freopen((root_ + "/stderr.txt").c_str(), "w", stderr)) _exit(120);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(121);
    }
    // This limit is in real time, unlike --until, which goes by the virtual clock, so it also ends
    // a program that hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child so that no zombie remains.
        waitpid(pid, &status, 0);
        return -1000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Death by a signal gives 1000 plus its number, for example 1011 for signal 11, which cannot
    // be confused with an exit code of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  // The debug log's entries (UTF-8, time stamps and the trailing blank
  // of the last value removed).
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    std::istringstream in(ReadHost(game_ + "/debugout.log"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The stamp is a 12-byte prefix known by '_' at index 6 and a blank at index 11; lines of
      // another shape stay whole.
      if (line.size() > 12 && line[6] == '_' && line[11] == ' ') line = line.substr(12);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Converted after trimming, which works on cp932 bytes: the second byte of a character is
      // never a blank or a carriage return, so no character is cut.
      out.push_back(Utf8(line));
    }
    return out;
  }
  std::string LogText() const {
    std::string all;
    for (const std::string& l : Log()) all += l + "\n";
    return all;
  }
  std::string Transcript() const { return ReadHost(root_ + "/transcript.txt"); }

  std::string root_, game_;
};

}  // namespace vkctest
