// Start-up, the outer loop and shutdown of the vaskor program, end to end on
// small assembled games.
#include <fcntl.h>
#include <sys/file.h>

#include "tests/shell/run_harness.h"

namespace {

using StartUp = GameRun;

TEST_F(StartUp, RunsInitThenTheEntryAndEndsCleanly) {
  MakeGame("basic");
  Result r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  std::vector<std::string> log = DebugLog();
  // The size must be asserted before the entries are indexed. Exactly two also proves that neither
  // function ran twice.
  ASSERT_EQ(log.size(), 2u) << Transcript();
  EXPECT_EQ(log[0], "init ran ");
  EXPECT_EQ(log[1], "main ran ");
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0")) << Settings();
  EXPECT_TRUE(SettingIs("WinStat", "0"));
  // An ordinary end saves the general settings as well as the marker; the cancel test below checks
  // the opposite case.
  EXPECT_TRUE(SettingIs("GameSpeed", "1"));
}

TEST_F(StartUp, UntilEndsWithCodeThreeAfterTheShutdown) {
  MakeGame("idle");
  // The option stops the run at 500 ms of the virtual clock, and code 3 tells this end from one
  // the game chose, which gives 0.
  Result r = Run({"--until=500"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_EQ(Logged("idle").size(), 1u);
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0")) << Settings();
  std::string marks = ReadMarkFile();
  // The sum is 148 bytes before the line bits, one byte of bits and 16 bytes after them. The
  // assertion also protects the index on the next check.
  ASSERT_EQ(marks.size(), 148u + 1 + 16) << "the read marks are written";
  EXPECT_EQ(marks[148], 0x08) << "line 3 was seen";
}

TEST_F(StartUp, CapturesWriteTheFrontBufferAsPng) {
  MakeGame("idle");
  std::string at = root_ + "/at.png", last = root_ + "/last.png";
  // The timed capture at 100 ms falls before the stop at 300 ms, so one run yields both pictures.
  Result r = Run({"--until=300", "--capture=100:" + at, "--capture-final=" + last});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  for (const std::string& png : {at, last}) {
    std::string bytes = ReadHost(png);
    ASSERT_GT(bytes.size(), 8u) << png;
    // These eight bytes are the PNG signature; the size check before it requires data after them.
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
  }
}

TEST_F(StartUp, CrashMarkerIsAskedAfterAnAbnormalEnd) {
  MakeGame("idle");
  // Start is used instead of Run because the test must act while the program is still going;
  // without --until it has no set end.
  pid_t pid = Start({});
  // Wait until the run is inside the scenario, then end it the hard way.
  for (int i = 0; i < 2000 && Logged("idle").empty(); ++i) usleep(5000);
  // SIGKILL cannot be caught, so no shutdown code runs and the marker keeps the value it had
  // during play.
  kill(pid, SIGKILL);
  // Collecting the process first ensures that it has stopped writing before the settings are read.
  Wait(pid);
  ASSERT_TRUE(SettingIs("AbnormalTerminateFlg", "1")) << Settings();

  // "basic" ends by itself, so the next run can finish with code 0 and reset the marker.
  AddObject("basic", "scenario", "start");
  Result second = Run({"--answer=yes"});
  EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
  std::string t = Transcript();
  // The transcript keeps a box on one line: a line break in its text appears as a backslash and an
  // n, hence the doubled backslashes.
  EXPECT_NE(t.find("box 異常終了の検出 | 前回のプログラム実行時に異常終了が確認されました。\\n"
                   "繰り返し以上終了が確認される場合はＨＤＤキャッシュの破損が考えられます。\\n\\n"
                   "ＨＤＤキャッシュを破棄しますか？（推奨）\\n -> yes"),
            std::string::npos)
      << t;
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0"));

  Result third = Run({});
  EXPECT_EQ(third.exit_code, 0);
  EXPECT_EQ(Transcript().find("異常終了の検出"), std::string::npos) << "a clean end asks nothing";
}

TEST_F(StartUp, ASecondInstanceIsRefusedWithoutTouchingTheRegistry) {
  MakeGame("basic");
  // Hold the instance lock of the game's title, as a first instance would.
  setenv("VASKOR_SETTINGS_FILE", SettingsPath().c_str(), 1);
  // The test process itself holds the lock, under the same title and settings path that the child
  // will use. The variable is removed right after, so it does not leak into later tests.
  ASSERT_TRUE(plat::instance_mutex_acquire("ShellTest"));
  unsetenv("VASKOR_SETTINGS_FILE");
  Result r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_NE(Transcript().find("box ShellTest | 既に起動中です -> ok"), std::string::npos)
      << Transcript();
  EXPECT_TRUE(DebugLog().empty()) << "no script ran";
  // The marker belongs to the instance already running. A refused one that wrote it could hide or
  // fake an abnormal end.
  EXPECT_EQ(Settings().find("AbnormalTerminateFlg"), std::string::npos) << Settings();
}

TEST_F(StartUp, AMissingEnvFileEndsWithTheStartUpMessage) {
  // Only the start object is added, not MakeGame's full set, so the env file is what is lacking.
  AddObject("basic", "scenario", "start");
  Result r = Run({});
  EXPECT_EQ(r.exit_code, 255) << r.stderr_text;
  std::string t = Transcript();
  EXPECT_NE(
      t.find(
          "起動に必要なファイルが不足しています。\\nインストールの異常終了、起動するフォルダ異常、"
          "等を確認してください。\\nショートカットからの起動は作業フォルダの設定をご確認ください"
          "。"),
      std::string::npos)
      << t;
  // The run stops before the marker is first written, so the next start has no crash to ask about.
  EXPECT_EQ(Settings().find("AbnormalTerminateFlg"), std::string::npos);
}

TEST_F(StartUp, AWrongWorkingFolderFallsBackToTheProgramsFolder) {
  MakeGame("basic");
  // The program lives in the game folder; the run starts in an empty one.
  fs::copy_file(VK_VASKOR_PATH, game_ + "/vaskor");
  fs::create_directories(root_ + "/elsewhere");
  // Start always runs VK_VASKOR_PATH on game_, so this case builds its own command. The leading
  // assignment sets the settings path for that command alone.
  std::string cmd = "cd '" + root_ + "' && VASKOR_SETTINGS_FILE='" + SettingsPath() + "' '" +
                    game_ + "/vaskor' '" + root_ + "/elsewhere' --clock=virtual > /dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code, so it must be unpacked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Logged("main ran").size(), 1u);
}

TEST_F(StartUp, AStartObjectWithoutInitIsAnErrorAndANormalShutdown) {
  MakeGame("noinit");
  Result r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_NE(Transcript().find("[start.vsk]に $init@GLOBAL 関数がありません -> ok"),
            std::string::npos)
      << Transcript();
  // After the box is answered the run takes the normal way out: code 0 and a reset marker.
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0"));
}

TEST_F(StartUp, CancelInAnErrorBoxEndsWithMinusOneAndACleanMarker) {
  MakeGame("general");  // its first report is rand(0)
  AddFixtureFile("table.dat", "data");
  Result r = Run({"--answer=cancel"});
  // An exit status keeps eight bits, so -1 arrives as 255.
  EXPECT_EQ(r.exit_code, 255) << r.stderr_text;
  EXPECT_NE(Transcript().find("乱数の種に０が指定されました。 -> cancel"), std::string::npos)
      << Transcript();
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0")) << Settings();
  // The marker is reset on this path, but the save that writes GameSpeed in the first test is left
  // out.
  EXPECT_EQ(Settings().find("\"GameSpeed\""), std::string::npos)
      << "the other settings are not saved";
}

TEST_F(StartUp, ResetExecChoosesTheNextObjectAndAMissingEntryIsReported) {
  MakeGame("chain");
  AddObject("other", "scenario", "other");
  AddObject("noentry", "scenario", "noentry");
  Result r = Run({"--answer=retry*"});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  // The start object runs twice, reporting 1 and then 2, before another object takes over.
  EXPECT_EQ(Logged("start run"), (std::vector<std::string>{"1 ", "2 "}));
  std::vector<std::string> log = DebugLog();
  // Calling back() on an empty vector is undefined, so this check has to come first.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "other run ");
  EXPECT_NE(Transcript().find("[NOENTRY.VKO]実行関数が設定されていません。 -> retry"),
            std::string::npos)
      << Transcript();
}

TEST_F(StartUp, AnEndedScenarioStartsOverFromStart) {
  MakeGame("restart");
  Result r = Run({"--until=400"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  // At 20 ms each, 400 ms has room for no more than 20 runs; asking for three leaves ample time
  // for start-up.
  EXPECT_GE(Logged("scenario").size(), 3u) << "each run waits 20 ms and ends";
}

TEST_F(StartUp, ReadMarksSurviveTheRun) {
  MakeGame("readmarks");
  Result first = Run({});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_EQ(Logged("line10_first"), std::vector<std::string>{"0 "});
  EXPECT_EQ(Logged("line10_second"), std::vector<std::string>{"1 "});
  EXPECT_EQ(Logged("is_read_start"), std::vector<std::string>{"1 "});
  EXPECT_EQ(Logged("is_read_other"), std::vector<std::string>{"0 "});
  std::string marks = ReadMarkFile();
  ASSERT_EQ(marks.size(), 148u + (12 + 1 + 7) / 8 + 16) << "one record for lines up to 12";
  // The comparison stops at the first zero byte, so the name must be zero-terminated. It is stored
  // in upper case although the file is start.vko.
  EXPECT_STREQ(marks.c_str(), "START.VKO");
  EXPECT_EQ(marks.substr(136, 12), std::string(12, '\0')) << "the spare words are zeros";

  // With the old log gone, what Logged finds next comes from the second run alone. The read-mark
  // file stays, since it is what is being tested.
  fs::remove(game_ + "/debugout.log");
  Result second = Run({});
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_EQ(Logged("line10_first"), std::vector<std::string>{"1 "}) << "read in the last run";
}

TEST_F(StartUp, ReadMarksAreNotWrittenWhenSavingIsDisabled) {
  AddObject("readmarks", "scenario", "start");
  WriteGameFile("update/vaskor.env", "TITLEBAR ShellTest\nLOADSAVEDISABLE 1\n");
  Result r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  // Marks still work within the run; the setting only stops them from reaching the disk.
  EXPECT_EQ(Logged("line10_second"), std::vector<std::string>{"1 "});
  EXPECT_FALSE(fs::exists(game_ + "/savedata/vaskor_readmark.mss"));
}

// The control surface without a game.
struct Raw {
  int code;
  std::string out;
};
// The arguments go through the shell unquoted, so blanks separate them. Both output streams are
// merged into `out`, and a child ended by a signal gives -1.
Raw RunRaw(const std::string& args) {
  std::string cmd = std::string(VK_VASKOR_PATH) + " " + args + " 2>&1";
  Raw r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe is read to its end before closing, so a long output cannot block the child while
  // pclose waits.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ControlSurface, HelpAndUnknownOptions) {
  Raw help = RunRaw("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--until=MS"), std::string::npos) << help.out;
  Raw bad = RunRaw("--no-such-option");
  EXPECT_EQ(bad.code, 64);
  EXPECT_NE(bad.out.find("unknown option: --no-such-option"), std::string::npos) << bad.out;
  // A known option with a value that is not a number is refused with the same code as an unknown
  // option.
  EXPECT_EQ(RunRaw("--until=soon").code, 64);
}

}  // namespace
