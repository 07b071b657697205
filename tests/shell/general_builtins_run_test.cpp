// The general built-ins run by the engine: one assembled script logs every
// case through debugout; the boxes are answered from the answer list.
#include <cstdio>

#include "common/name_hash.h"
#include "tests/shell/run_harness.h"

namespace {

using GeneralBuiltins = GameRun;

// Runs scripts through the engine and compares what they leave behind with expected values. The
// first test reads results by label from the debug log, then checks messages, the transcript of
// boxes and the stored settings. The second runs with packed folders and has no debug log, so its
// results are read from message boxes in the transcript. g_state and Draw repeat the engine's
// random generator here, so the random cases can be predicted from the start-up seed.
uint32_t g_state;
// One step of a linear congruential generator; the unsigned state wraps modulo 2^32 and bits 16 to
// 30 are returned, so a draw lies in 0..32767. From state 1 the next state is 2745024, and 2745024
// >> 16 gives 41.
int32_t Draw() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}

TEST_F(GeneralBuiltins, TableOfCases) {
  MakeGame("general");
  AddFixtureFile("table.dat", "data");
  // The last four answers line up with the yes, cancel, ok and ok boxes looked for in the
  // transcript below. The list is positional, so a box added to the script or taken out of it
  // shifts the answers of the boxes after it.
  Result r = Run({"--answer=retry,retry,retry,retry,yes,cancel,ok,ok"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();

  // The generator is seeded with the calendar time at start-up, which the
  // virtual clock fixes at 2006-12-16 23:15:32.
  g_state = 1166310932u;
  // The draws must be made in the order in which the script uses them: two for rand6, one for
  // rand1000, one for randf. None is set aside for rand0.
  int32_t d1 = Draw(), d2 = Draw(), d3 = Draw(), d4 = Draw();
  // 32767 / 32767 would be exactly 1, so that draw is replaced by the next one and randf stays
  // below 1.
  if (d4 == 32767) d4 = Draw();
  char randf[32];
  // The division is done in float and widened only for printf; dividing in double could give other
  // digits.
  std::snprintf(randf, sizeof randf, "%f ", static_cast<double>(static_cast<float>(d4) / 32767.0f));
  char hash[16];
  // The script logs integers as signed, so a hash with its top bit set is expected as a negative
  // number.
  std::snprintf(hash, sizeof hash, "%d ", static_cast<int32_t>(vk::LowerNameHash("ABC")));

  // The values are compared as a whole list, so a missing, extra or reordered log entry fails the
  // case. Each expected text ends in the space that follows a logged value.
  struct Case {
    const char* label;
    std::vector<std::string> values;
  } cases[] = {
      {"rand6", {std::to_string(d1 % 6) + " ", std::to_string(d2 % 6) + " "}},
      {"rand1000", {std::to_string(d3 % 1000) + " "}},
      {"rand0", {"0 "}},
      {"randf", {randf}},
      {"progress_zero_duration", {"77 "}},
      {"progress_past", {"100 "}},
      {"progress_future", {"100 "}},
      {"progress_clamped", {"400 "}},
      {"max", {"9 "}},
      {"min", {"-3 "}},
      {"abs_min", {"-2147483648 "}},
      {"abs", {"12 "}},
      {"sin30", {"0.500000 "}},
      {"cos60", {"0.500000 "}},
      {"tan45", {"1.000000 "}},
      {"dim_zero", {"[INT_ARRAY] "}},
      {"dim_huge", {"[FIXED_ARRAY] "}},
      {"dim_strings", {"[STRING_ARRAY] "}},
      {"dim_grid_wrap", {"7 "}},
      {"dim_grid_row0", {"0 "}},
      {"dim_release", {"[INT_ARRAY] "}},
      {"strlen_dbcs", {"3 "}},
      {"strcmp_abc_abd", {"1 "}},
      {"strcmp_abd_abc", {"-1 "}},
      {"strcmp_by_character", {"1 "}},
      {"stricmp", {"0 "}},
      {"strstr_dbcs", {"2 "}},
      {"strstr_trail_byte", {"-1 "}},
      {"strmid_dbcs", {"いう "}},
      {"strmid_rest", {"ef "}},
      {"strmid_negative", {" "}},
      {"strmid_outside", {" "}},
      {"strleft_dbcs", {"あい "}},
      {"strright_all", {"abc "}},
      {"strright_dbcs", {"う "}},
      {"strlwr", {"abcア "}},
      {"strupr", {"ABCア "}},
      {"itoa", {"-42 "}},
      {"atoi", {"12 "}},
      {"atoi_none", {"0 "}},
      {"csv_count", {"3 "}},
      {"csv_get_quoted", {"b "}},
      {"csv_get_missing", {" "}},
      {"csv_get_last", {"z "}},
      {"csv_get_first", {"x "}},
      {"csv_get_negative", {" "}},
      {"name_hash", {hash}},
      {"file_read", {"10 ", "20 "}},
      {"file_read_text", {"hello, world "}},
      {"file_read_line_rest", {"30 "}},
      {"file_read_line", {"last line text "}},
      {"file_read_fields", {"5 ", "0 ", "6 "}},
      {"file_read_end", {"0 "}},
      {"file_read_text_end", {" "}},
      {"file_read_closed", {"0 "}},
      {"reg_read", {"42 "}},
      {"reg_read_default", {"7 "}},
      {"reg_read_text", {"あb "}},
      {"client_width", {"320 "}},
      {"screen_mode", {"0 "}},
      {"screen_mode_switch", {"1 "}},
      {"set_wallpaper", {"0 "}},
      {"drag_filename", {" "}},
      {"dialog_yesno", {"1 "}},
      {"dialog_okcancel", {"0 "}},
      {"dialog_ok", {"0 "}},
      {"dialog_error_ok", {"0 "}},
  };
  for (const Case& c : cases) EXPECT_EQ(Logged(c.label), c.values) << c.label;

  std::vector<std::string> log = DebugLog();
  ASSERT_FALSE(log.empty());
  // The closing entry shows that the script reached its end and did not stop after the last case.
  EXPECT_EQ(log.back(), "done ");
  // Searches for a part of an entry, because the messages looked for may stand inside a longer
  // line.
  auto logged = [&](const std::string& part) {
    for (const std::string& e : log)
      if (e.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("乱数の種に０が指定されました。"));
  EXPECT_TRUE(logged("配列数は1以上を指定してください。"));
  EXPECT_TRUE(logged("dim_create!# : 配列の要素数が多すぎます"));
  EXPECT_TRUE(logged("file_read : ファイルハンドル[1]が不正です"));
  EXPECT_FALSE(logged("[62374297] screen_mode ")) << "the display-mode service is there";
  EXPECT_TRUE(logged("logged first ")) << "the error family logs its text first";

  std::string t = Transcript();
  EXPECT_NE(t.find("box ShellTest | 1 question  -> yes"), std::string::npos) << t;
  EXPECT_NE(t.find("box ShellTest | cancel me  -> cancel"), std::string::npos) << t;
  EXPECT_NE(t.find("box ShellTest | 100%n  -> ok"), std::string::npos) << "texts are no formats";
  EXPECT_NE(t.find("box ShellTest | logged first  -> ok"), std::string::npos) << t;
  EXPECT_NE(t.find("shell open http://example.com/page"), std::string::npos) << t;
  EXPECT_NE(t.find("wallpaper 0 pic.bmp"), std::string::npos) << t;
  // The values that reg_read and reg_read_text logged must also have reached the stored settings.
  EXPECT_TRUE(SettingIs("Score", "42")) << Settings();
  EXPECT_TRUE(SettingIs("Name", "あb")) << Settings();
}

TEST_F(GeneralBuiltins, ErrorDialogsAreSilentInAReleasedGame) {
  AddFixtureFile("vaskor.env", "fastdata");
  AddObject("release", "scenario", "start");
  // The folders are packed only after the environment file and the script object have been put
  // into them.
  PackFolder("fastdata");
  PackFolder("scenario");
  Result r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();
  std::string t = Transcript();
  EXPECT_EQ(t.find("silent"), std::string::npos) << t;
  // dialog_error_yesno answered 1, dialog_error_ok 0, is_error_report 0.
  size_t first = t.find("box ShellTest | 1  -> ok");
  ASSERT_NE(first, std::string::npos) << t;
  EXPECT_EQ(Count(t, "box ShellTest | 0  -> ok"), 2) << t;
  // With no log file written, the boxes above are the only place where this test can see the
  // script's results.
  EXPECT_FALSE(fs::exists(game_ + "/debugout.log"));
}

}  // namespace
