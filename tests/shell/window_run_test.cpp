// The game window driven through the input script (--input) and the box
// answers (--answer): logical buttons, menu commands and the quit question,
// menu shaping, full-screen toggles, messages from other programs, click
// regions and the mouse hook.
#include <fstream>

#include "tests/shell/run_harness.h"

namespace {

class Window : public GameRun {
 protected:
  std::string InputFile(const std::string& lines) {
    std::string path = root_ + "/input.txt";
    std::ofstream(path) << lines;
    return "--input=" + path;
  }
  Result RunWith(const std::string& lines, std::vector<std::string> args) {
    args.push_back(InputFile(lines));
    return Run(args);
  }
  static std::vector<std::string> Prefixed(const std::vector<std::string>& entries,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : entries)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // The debug log after "ready", without the drag and move reports unless
  // they are asked for.
  std::vector<std::string> Reports(const std::vector<std::string>& keep) {
    std::vector<std::string> log = DebugLog(), out;
    bool started = false;
    for (const std::string& e : log) {
      if (e == "ready ") {
        started = true;
        continue;
      }
      if (!started) continue;
      for (const std::string& k : keep)
        if (e.rfind(k + " ", 0) == 0) out.push_back(e);
    }
    return out;
  }
};

TEST_F(Window, KeysAndButtonsReachTheScriptAsLogicalButtons) {
  MakeGame("input");
  Result r = RunWith(
      "200 key RETURN\n"
      "300 key A\n"  // visible as itself only: no logical button
      "400 key Z\n"
      "500 key X\n"
      "600 click 10 10\n"
      "700 rclick 10 10\n"
      "800 wheel up\n"
      "900 wheel down\n"
      "1000 key ESC\n"
      "1100 key 9\n",
      {"--until=1500"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_EQ(Logged("input"),
            (std::vector<std::string>{"1 ", "2 ", "1 ", "1 ", "2 ", "8 ", "16 ", "2 "}));
}

TEST_F(Window, SpaceTakesItsAlternativeRoleWithEraseOnSpace) {
  MakeGame("input");
  WriteGameFile("update/vaskor.env",
                "TITLEBAR ShellTest\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nERASEONSPACE 1\n");
  Result r = RunWith("200 key SPACE\n300 key RETURN\n", {"--until=600"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(Logged("input"), (std::vector<std::string>{"32 ", "1 "}));
}

TEST_F(Window, ReturnToTitleRestartsTheRunOnlyWhenConfirmed) {
  for (const char* answer : {"yes", "no"}) {
    SetUp();
    MakeGame("idle");
    Result r = RunWith("300 menu 40017\n", {"--until=1000", std::string("--answer=") + answer});
    EXPECT_EQ(r.exit_code, 3) << answer;
    EXPECT_NE(Transcript().find("タイトルに戻ります。よろしいですか？ -> " + std::string(answer)),
              std::string::npos)
        << Transcript();
    EXPECT_EQ(Logged("idle").size(), answer == std::string("yes") ? 2u : 1u) << answer;
  }
}

TEST_F(Window, TheQuitQuestionEndsCleanlyOnYes) {
  MakeGame("idle");
  for (const char* how : {"300 quit\n", "300 menu 40001\n", "300 key ALT+F4\n"}) {
    Result r = RunWith(how, {"--until=5000", "--answer=yes"});
    if (std::string(how).find("ALT+F4") != std::string::npos) {
      // Alt+F4 is the system's: headless, the key alone does not close.
      EXPECT_EQ(r.exit_code, 3) << how;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << how << r.stderr_text;
    EXPECT_NE(Transcript().find("終了してよろしいですか？ -> yes"), std::string::npos)
        << Transcript();
    EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0")) << Settings();
    EXPECT_TRUE(SettingIs("WinStat", "0"));
    EXPECT_NE(Settings().find("\"WinPosX\""), std::string::npos)
        << "window mode saves the position";
  }
}

TEST_F(Window, NoToTheQuitQuestionKeepsPlayingWithTheCrashMarkerSet) {
  MakeGame("idle");
  pid_t pid = Start({InputFile("100 key F4\n300 quit\n"), "--answer=no", "--until=100000000"});
  bool answered = false, marked = false;
  for (int i = 0; i < 4000 && !marked; ++i) {
    answered = answered || Transcript().find("終了してよろしいですか？ -> no") != std::string::npos;
    marked = answered && SettingIs("AbnormalTerminateFlg", "1") && SettingIs("WinStat", "0");
    if (!marked) usleep(2000);
  }
  kill(pid, SIGKILL);  // a crash while playing
  Wait(pid);
  ASSERT_TRUE(marked) << Settings() << Transcript();
  EXPECT_NE(Settings().find("\"NANIDO\""), std::string::npos) << "the question saved first";

  Result next = Run({"--answer=no", "--until=200"});
  EXPECT_EQ(next.exit_code, 3);
  EXPECT_NE(Transcript().find("box 異常終了の検出"), std::string::npos) << Transcript();
}

TEST_F(Window, TheMenuIsShapedByTheEnvKeysAndTheRunMode) {
  MakeGame("idle");
  WriteGameFile("update/vaskor.env",
                "TITLEBAR ShellTest\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nFNDISABLE 1\n"
                "NOSAVEAS 1\nCAPTUREDISABLE 1\nFONTSEL 1\nHELP_FILE help.html\n");
  Result r = Run({"--until=100"});
  EXPECT_EQ(r.exit_code, 3);
  std::string t = Transcript();
  for (const char* line :
       {"menu delete 40011", "menu delete 40012", "menu grey 40007", "menu delete 40038",
        "menu delete 40014", "menu delete 40013", "menu delete 40008", "menu delete 40030"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  for (const char* line : {"menu delete 40028", "menu delete 40035", "menu delete 40037"})
    EXPECT_EQ(t.find(line), std::string::npos) << line << " (development, help and fonts on)";
  EXPECT_NE(t.find("notice NAMECACHE"), std::string::npos) << "the folder-scan notice";

  SetUp();
  AddFixtureFile("vaskor.env", "update");
  AddObject("idle", "scenario", "start");
  PackFolder("scenario");
  PackFolder("update");
  Result released = Run({"--until=100"});
  EXPECT_EQ(released.exit_code, 3);
  t = Transcript();
  EXPECT_NE(t.find("menu delete 40037"), std::string::npos) << "release mode: no error log\n" << t;
  EXPECT_NE(t.find("menu delete 40028"), std::string::npos) << "HELP_FILE none";
  EXPECT_EQ(t.find("notice NAMECACHE"), std::string::npos) << "no notice in a released game";
}

TEST_F(Window, FunctionKeysToggleFullScreenAtMostOnceInOneAndAHalfSeconds) {
  MakeGame("idle");
  Result r = RunWith("200 key F4\n900 key F4\n2500 key ALT+ENTER\n3000 menu 40002\n4000 quit\n",
                     {"--until=8000", "--answer=yes"});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  std::string t = Transcript();
  EXPECT_EQ(Count(t, "screen full"), 2) << t;
  EXPECT_EQ(Count(t, "screen window"), 2) << t;
  EXPECT_EQ(t.rfind("screen "), t.rfind("screen window"))
      << "the display is given back when the process ends\n"
      << t;
  EXPECT_TRUE(SettingIs("WinStat", "1")) << "quit in full-screen mode\n" << Settings();

  // No window position was ever saved: the default place, window mode.
  Result again = Run({"--until=300"});
  EXPECT_EQ(again.exit_code, 3);
  EXPECT_EQ(Count(Transcript(), "screen full"), 0) << Transcript();

  // With a saved position the next start comes up in window mode and
  // switches after the initialisation.
  ASSERT_EQ(RunWith("200 quit\n", {"--answer=yes"}).exit_code, 0);
  ASSERT_NE(Settings().find("\"WinPosX\""), std::string::npos);
  ASSERT_EQ(RunWith("200 key F4\n400 quit\n", {"--answer=yes"}).exit_code, 0);
  ASSERT_TRUE(SettingIs("WinStat", "1"));
  Result full = Run({"--until=300"});
  EXPECT_EQ(full.exit_code, 3);
  EXPECT_EQ(Count(Transcript(), "screen full"), 1) << Transcript();
}

TEST_F(Window, ADisplayThatCannotSwitchStaysInWindowModeSilently) {
  MakeGame("idle");
  setenv("VASKOR_DISPLAY_CHANGE", "fail", 1);
  Result r = RunWith("200 key F4\n", {"--until=1000"});
  unsetenv("VASKOR_DISPLAY_CHANGE");
  EXPECT_EQ(r.exit_code, 3);
  std::string t = Transcript();
  EXPECT_EQ(t.find("screen full"), std::string::npos) << t;
  EXPECT_EQ(t.find("box "), std::string::npos) << "no message";
  EXPECT_TRUE(SettingIs("WinStat", "0"));
}

TEST_F(Window, AnErrorBoxLeavesFullScreenFirstAQuestionDoesNot) {
  MakeGame("errorlater");
  Result r = RunWith("200 key F4\n", {"--until=1500", "--answer=retry,yes"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  std::string t = Transcript();
  size_t full = t.find("screen full"), window = t.find("screen window");
  size_t error = t.find("box ShellTest | START.VKO(1) : file_read"),
         question = t.find("question  -> yes");
  ASSERT_NE(full, std::string::npos) << t;
  ASSERT_NE(error, std::string::npos) << t;
  ASSERT_NE(question, std::string::npos) << t;
  EXPECT_LT(full, window);
  EXPECT_LT(window, error) << "window mode before the error box";
  EXPECT_EQ(Count(t, "screen "), 2) << "the question is shown over the picture as it is";
}

TEST_F(Window, ADroppedScriptIsRememberedOtherFilesAreNot) {
  MakeGame("dropped");
  Result r = RunWith("300 drop C:\\work\\scene.VKS\n500 drop C:\\work\\pic.png\n", {"--until=700"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_EQ(Logged("dropped"),
            (std::vector<std::string>{" ", "C:\\work\\scene.VKS ", "C:\\work\\scene.VKS "}));
}

TEST_F(Window, PrivateMessagesFromOtherProgramsAreIgnored) {
  MakeGame("idle");
  Result r = RunWith("200 post 0xA00B\n300 post 0x9002\n400 post 0x9003\n", {"--until=1000"});
  EXPECT_EQ(r.exit_code, 3) << "nothing outside the engine ends the game";
  EXPECT_EQ(Logged("idle").size(), 1u) << "nor restarts its threads";
}

// Data sent by another program (a debugger's records come this way) is
// not taken from anyone but an attached debugger, and none is attached: the
// run goes on as if nothing had come, in window and in full-screen mode.
TEST_F(Window, DataCopiedInByAnotherProgramIsIgnored) {
  MakeGame("idle");
  const std::string common = "100 key F4\n2000 key F4\n";
  const std::string posts =
      "500 post 0x4A\n"
      "600 post 0x4A 0x00010CA4\n"  // the sender's window
      "2500 post 0x004A 1\n";
  std::vector<std::string> args = {"--until=3000"};
  Result quiet = RunWith(common, args);
  ASSERT_EQ(quiet.exit_code, 3) << quiet.stderr_text;
  const std::string transcript = Transcript();
  const std::vector<std::string> log = DebugLog();
  fs::remove(game_ + "/debugout.log");
  Result posted = RunWith(common + posts, args);
  EXPECT_EQ(posted.exit_code, 3) << posted.stderr_text;
  EXPECT_EQ(Transcript(), transcript);
  EXPECT_EQ(DebugLog(), log);
  EXPECT_EQ(Count(transcript, "screen full"), 1) << transcript;
}

TEST_F(Window, ClickRegionsReportEnterLeaveClickAndKeyboardSelection) {
  MakeGame("regions");
  Result r = RunWith(
      "300 move 20 20\n"
      "400 click 20 20\n"
      "500 move 20 120\n"
      "700 move 200 200\n"
      "800 click 200 200\n"
      // Keyboard: back to the remembered region, up to the next one, Enter
      // clicks it; a region's own key selects it, enters and then clicks it.
      "900 key UP\n"
      "1000 key UP\n"
      "1100 key RETURN\n"
      "1200 key B\n",
      {"--until=1400"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  std::vector<std::string> got = Reports({"enter", "leave", "click", "outside"});
  const std::vector<std::string> expected = {"enter 1 ", "click 1 ",        "leave 1 ", "enter 2 ",
                                             "leave 2 ", "outside 200200 ", "enter 2 ", "leave 2 ",
                                             "enter 1 ", "click 1 ",        "leave 1 ", "enter 2 ",
                                             "click 2 ", "outside 60125 "};
  ASSERT_GE(got.size(), expected.size()) << testing::PrintToString(got);
  got.resize(expected.size());
  // A selected region that was clicked goes on asking for clicks while it is
  // selected; with no entered region left they go to the outside handler.
  EXPECT_EQ(got, expected);
}

TEST_F(Window, ARegionClearedInACalledFunctionIsForgottenByTheOuterFrame) {
  // No pointer yet: the keyboard selects the first region with a key; the
  // called function frees it while the outer frame still names it.
  MakeGame("nested_regions");
  Result r = Run({"--until=500"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_EQ(Reports({"enter"}), (std::vector<std::string>{"enter 1 ", "enter 2 "}));
}

TEST_F(Window, TheMouseHookReportsPressClickDoubleClickAndDrags) {
  MakeGame("mousehook");
  Result r = RunWith(
      "300 down 20 20\n"
      "310 up 20 20\n"
      "1000 click 30 30\n"
      "1050 dblclick 30 30\n"
      "2000 down 50 50\n"
      "2100 move 70 50\n"
      "2200 move 90 50\n"
      "2300 up 90 50\n"
      "3000 down 10 10\n"
      "3100 move 30 10\n"
      "3200 rdown 30 10\n"
      "3300 rup 30 10\n"
      "3300 up 30 10\n",
      {"--until=3600"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  std::vector<std::string> got =
      Reports({"press", "click", "double", "dragstart", "dragend", "cancel"});
  // The quick click before the double click was over before a check: no press.
  EXPECT_EQ(got, (std::vector<std::string>{"press 20020 ", "click 20020 ", "double 30030 ",
                                           "press 50050 ", "dragstart 50050 ", "dragend 90050 ",
                                           "press 10010 ", "dragstart 10010 ", "cancel 10010 "}));
  std::vector<std::string> moves = Reports({"move"});
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front(), "move 0 ") << "the first check always reports a move";
  std::vector<std::string> drags = Reports({"drag"});
  ASSERT_FALSE(drags.empty());
  EXPECT_EQ(drags.front(), "drag 70050 ");
}

TEST_F(Window, ThePointerReadsTheRightButtonsHookAndItsRelease) {
  MakeGame("mouse_builtins");
  Result r = RunWith(
      "300 rdown 20 20\n"
      "400 move 60 20\n"  // more than 8 pixels with the button held: a drag
      "500 move 80 20\n"
      "600 rup 80 20\n"
      "800 down 15 15\n"
      "810 up 15 15\n"
      "1000 rdown 30 30\n"  // a click, reported 250 ms after the press
      "1010 rup 30 30\n"
      // The click released the hook: nothing more is reported.
      "2000 rdown 40 40\n"
      "2010 rup 40 40\n"
      "2100 down 10 10\n"
      "2110 up 10 10\n"
      // Left, right and Shift (the skip button) held together.
      "2500 down 100 100\n"
      "2550 rdown 100 100\n"
      "2600 keydown SHIFT\n"
      "2650 up 100 100\n"
      "2700 rup 100 100\n"
      "2750 keyup SHIFT\n"
      // Leaving the game screen lets go of the buttons; the position stays.
      "2800 down 100 100\n"
      "2850 move 400 300\n"
      "2900 up 400 300\n",
      {"--until=3200"});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_EQ(Logged("cursor"), (std::vector<std::string>{"1 ", "0 ", "0 ", "1 "}))
      << "1 when the cursor was shown before the call";
  EXPECT_EQ(Logged("nop"), (std::vector<std::string>{"0 "}));
  EXPECT_EQ(
      Reports({"rpress", "rclick", "rdouble", "rdragstart", "rdragend", "rcancel", "lpress",
               "released"}),
      (std::vector<std::string>{"rpress 20020 ", "rdragstart 20020 ", "rdragend 80020 ",
                                "lpress 15015 ", "rpress 30030 ", "rclick 30030 ", "released "}));
  std::vector<std::string> drags = Reports({"rdrag"});
  ASSERT_FALSE(drags.empty());
  EXPECT_EQ(drags.front(), "rdrag 60020 ");
  EXPECT_EQ(drags.back(), "rdrag 80020 ");
  EXPECT_EQ(Reports({"pos"}), (std::vector<std::string>{
                                  "pos 0 ", "pos 20020 ", "pos 60020 ", "pos 80020 ", "pos 15015 ",
                                  "pos 30030 ", "pos 40040 ", "pos 10010 ", "pos 100100 "}));
  // 1 left, 2 right, 4 the skip button.
  EXPECT_EQ(Reports({"buttons"}),
            (std::vector<std::string>{"buttons 0 ", "buttons 2 ", "buttons 0 ", "buttons 1 ",
                                      "buttons 0 ", "buttons 2 ", "buttons 0 ", "buttons 2 ",
                                      "buttons 0 ", "buttons 1 ", "buttons 0 ", "buttons 1 ",
                                      "buttons 3 ", "buttons 7 ", "buttons 6 ", "buttons 4 ",
                                      "buttons 0 ", "buttons 1 ", "buttons 0 "}));
}

}  // namespace
