// Runs the vaskor program on a small game in a private folder and reads
// back what it left: the exit code, the transcript, the debug log and the
// settings file.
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

namespace fs = std::filesystem;

// Tests lay out a game first, then start vaskor, then read what it left. The readers open their
// file anew on every call, so they show its present state. Two runs in one test share the same
// folder, so the second finds the settings and saved data of the first.
class GameRun : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array. root_ is taken from it only after the call has succeeded.
    char pattern[] = "/tmp/vk_shell_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    game_ = root_ + "/game";
    fs::create_directories(game_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A failed test keeps its folder for inspection. The error_code form keeps a failed removal
    // from throwing during teardown.
    if (!HasFailure()) fs::remove_all(root_, ignored);
  }

  // Puts an assembled fixture into the game as `folder`/`name`.vko.
  void AddObject(const std::string& fixture, const std::string& folder, const std::string& name) {
    fs::create_directories(game_ + "/" + folder);
    // Overwriting lets a test exchange the start object between two runs, as the crash marker test
    // puts "basic" in place of "idle".
    fs::copy_file(std::string(VK_SHELL_OBJECTS) + "/" + fixture + ".vko",
                  game_ + "/" + folder + "/" + name + ".vko", fs::copy_options::overwrite_existing);
  }
  void AddFixtureFile(const std::string& fixture, const std::string& folder) {
    fs::create_directories(game_ + "/" + folder);
    fs::copy_file(std::string(VK_SHELL_FIXTURES) + "/" + fixture,
                  game_ + "/" + folder + "/" + fixture, fs::copy_options::overwrite_existing);
  }
  void WriteGameFile(const std::string& relative, const std::string& bytes) {
    fs::path p = game_ + "/" + relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A development game: the env file in "update", the start object in
  // "scenario" (loose folders).
  void MakeGame(const std::string& startFixture) {
    AddFixtureFile("vaskor.env", "update");
    AddObject(startFixture, "scenario", "start");
  }
  // Packs a folder of the game into `name`.arc and removes the folder.
  void PackFolder(const std::string& folder) {
    std::string cmd = std::string(VK_VKARC_PATH) + " pack '" + game_ + "/" + folder + "' '" +
                      game_ + "/" + folder + ".arc' > /dev/null";
    // On failure the assertion leaves only this helper: the loose folder is kept and the calling
    // test goes on.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    fs::remove_all(game_ + "/" + folder);
  }

  struct Result {
    // The value lies outside both ranges that Wait fills in: 0 to 255 for an exit, above 1000 for
    // a signal.
    int exit_code = -1000;  // -1000: did not end in time
    std::string stderr_text;
  };

  // Starts vaskor with the game folder and `args`; `killAfter` > 0 kills it
  // once that predicate holds (a crash stand-in).
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VK_VASKOR_PATH, game_, "--headless", "--clock=virtual",
                                    "--transcript=" + TranscriptPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::string err = root_ + "/stderr.txt";
    // The environment is changed in the child alone, so the test process and later runs keep
    // theirs. Settings, drives and configuration are all pointed below root_.
    pid_t pid = fork();
    if (pid == 0) {
      setenv("VASKOR_SETTINGS_FILE", SettingsPath().c_str(), 1);
      setenv("VASKOR_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
      // Calendar and clock values set in the caller's shell would otherwise pass through execv and
      // make results depend on it.
      unsetenv("VASKOR_CALENDAR");
      unsetenv("VASKOR_CLOCK_START");
      // Mode "w" empties the file, so stderr_text holds the latest run only. Codes 120 and 121
      // mark a child that never became vaskor.
      if (!freopen(err.c_str(), "w", stderr)) _exit(120);
      std::vector<char*> argv;
      // The pointers refer into the strings of `all`, which must stay unchanged until execv; the
      // list has to end with a null pointer.
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
      // from the test process.
      _exit(121);
    }
    return pid;
  }
  Result Wait(pid_t pid, int seconds = 60) {
    Result r;
    // The limit is in real seconds, although vaskor itself runs on a virtual clock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // After the kill a blocking wait collects the child, so no zombie stays. The result keeps
        // -1000 and an empty stderr_text.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "vaskor did not end in time";
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    // A run killed by signal 9 gives 1009, which no ordinary exit code can equal.
    if (WIFSIGNALED(status)) r.exit_code = 1000 + WTERMSIG(status);
    r.stderr_text = ReadHost(root_ + "/stderr.txt");
    return r;
  }
  Result Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

  std::string TranscriptPath() const { return root_ + "/transcript.txt"; }
  std::string SettingsPath() const { return root_ + "/config/settings.reg"; }
  std::string Transcript() const { return ReadHost(TranscriptPath()); }
  std::string Settings() const { return ReadHost(SettingsPath()); }
  std::string ReadMarkFile() const { return ReadHost(game_ + "/savedata/vaskor_readmark.mss"); }

  // The debug log's entries as UTF-8 texts, without their time stamps.
  std::vector<std::string> DebugLog() const {
    std::vector<std::string> entries;
    std::istringstream in(ReadHost(game_ + "/debugout.log"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t blank = line.find(' ');
      // A stamp is recognised by its shape: '_' at index 6 and the first blank at index 11. The
      // text then begins at index 12; other lines stay whole. Testing the blank first ensures that
      // index 6 exists.
      bool stamped = blank == 11 && line[6] == '_';
      entries.push_back(Utf8(stamped ? line.substr(12) : line));
    }
    return entries;
  }
  // The debug-log entries that begin with `label` followed by a blank.
  std::vector<std::string> Logged(const std::string& label) const {
    // Only a match at position 0 counts, and the rest of the entry is kept with its trailing
    // blank: "start run 1 " under the label "start run" gives "1 ".
    std::vector<std::string> out;
    for (const std::string& e : DebugLog())
      if (e.rfind(label + " ", 0) == 0) out.push_back(e.substr(label.size() + 1));
    return out;
  }
  // The closing quote is part of the search, so the value "1" does not match "10". A settings file
  // that is absent gives false.
  bool SettingIs(const std::string& name, const std::string& value) const {
    return Settings().find("\"" + name + "\"=\"" + value + "\"") != std::string::npos;
  }

  static std::string Utf8(const std::string& cp932) {
    // One cp932 byte can become three UTF-8 bytes, as a half-width katakana does; the extra byte
    // holds the terminator.
    std::string out(cp932.size() * 3 + 1, '\0');
    int n = plat::cp932_to_utf8(cp932.c_str(), out.data(), out.size());
    // Unconvertible text comes back marked instead of empty, so a failing comparison shows it.
    if (n < 0) return "<not cp932: " + cp932 + ">";
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // A file that cannot be opened reads as an empty string, so tests check for content or absence
  // without an error path. Binary mode keeps the bytes as written.
  static std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::string root_;
  std::string game_;
};
