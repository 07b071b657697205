// The control surface's parser.
#include "engine/shell/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test hands Parse a list of arguments, and Parse lays them out as a program's argv, runs
// vk::ParseCommandLine on it and returns the verdict beside the vk::CommandLine it filled. The
// tests then read the fields of an accepted line or the error text of a refused one, and one test
// follows the accepted values on into the plat::RunControl that RunControlOf builds.
struct Parsed {
  bool ok;
  vk::CommandLine cl;
};

Parsed Parse(std::vector<std::string> args, bool forceHeadless = false) {
  static std::vector<std::string> keep;  // argv must outlive the result
  // This replaces the strings of the previous call, so finish reading the text fields of one
  // result before calling Parse again.
  keep = args;
  // Slot 0 holds the program name, as in main, so Parse({}) still passes an argc of 1.
  keep.insert(keep.begin(), "vaskor");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above, because growing or shifting the vector can
  // move the strings and leave earlier pointers dangling.
  for (std::string& a : keep) argv.push_back(a.data());
  Parsed p{};
  p.ok = vk::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), forceHeadless, &p.cl);
  return p;
}

TEST(CommandLine, AcceptsEveryOption) {
  Parsed p =
      Parse({"games/demo", "--headless", "--clock=virtual", "--until=1500", "--answer=yes,no*",
             "--input=in.txt", "--transcript=out.txt", "--capture=100:a.png",
             "--capture=2000:b.png", "--capture-final=end.png", "/DEBUG:7"});
  ASSERT_TRUE(p.ok) << p.cl.error;
  EXPECT_STREQ(p.cl.game_dir, "games/demo");
  EXPECT_TRUE(p.cl.headless);
  EXPECT_TRUE(p.cl.virtual_clock);
  EXPECT_TRUE(p.cl.has_until);
  EXPECT_EQ(p.cl.until_ms, 1500u);
  EXPECT_STREQ(p.cl.answers, "yes,no*");
  EXPECT_STREQ(p.cl.input_path, "in.txt");
  EXPECT_STREQ(p.cl.transcript_path, "out.txt");
  ASSERT_EQ(p.cl.capture_count, 2);
  EXPECT_EQ(p.cl.captures[0].at_ms, 100u);
  EXPECT_STREQ(p.cl.captures[0].path, "a.png");
  EXPECT_EQ(p.cl.captures[1].at_ms, 2000u);
  EXPECT_STREQ(p.cl.captures[1].path, "b.png");
  EXPECT_STREQ(p.cl.capture_final, "end.png");
  EXPECT_STREQ(p.cl.debug_arg, "7");

  plat::RunControl rc = vk::RunControlOf(p.cl);
  EXPECT_TRUE(rc.headless);
  EXPECT_TRUE(rc.virtual_clock);
  EXPECT_STREQ(rc.answers, "yes,no*");
  EXPECT_STREQ(rc.input_path, "in.txt");
  EXPECT_STREQ(rc.transcript_path, "out.txt");
}

TEST(CommandLine, DefaultsAndForcedHeadless) {
  Parsed p = Parse({});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.cl.game_dir, nullptr);
  EXPECT_FALSE(p.cl.headless);
  EXPECT_FALSE(p.cl.virtual_clock);
  EXPECT_FALSE(p.cl.has_until);
  EXPECT_EQ(p.cl.capture_count, 0);
  EXPECT_TRUE(Parse({}, true).cl.headless);
  EXPECT_TRUE(Parse({"--clock=real"}).ok);
  EXPECT_TRUE(Parse({"--help"}).cl.help);
  // has_until tells a given 0 apart from a missing --until, which the value alone could not.
  EXPECT_TRUE(Parse({"--until=0"}).cl.has_until);
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},     {"-x"},
      {"--clock=fast"},     {"--clock"},
      {"--until="},         {"--until=12ms"},
      {"--until=-5"},       {"--until=4294967296"},
      {"--capture=a.png"},  {"--capture=:a.png"},
      {"--capture=100:"},   {"--capture=1x:a.png"},
      {"--input="},         {"--transcript="},
      {"--capture-final="}, {"dir1", "dir2"},
      {"--headless=yes"},
  };
  for (const auto& args : bad) {
    Parsed p = Parse(args);
    EXPECT_FALSE(p.ok) << args[0];
    // The argument at fault is the last in its list: for dir1 and dir2 the message must contain
    // dir2, since a single directory is accepted.
    EXPECT_NE(std::strstr(p.cl.error, args.back().c_str()), nullptr)
        << "the message names the option: " << p.cl.error;
  }
  EXPECT_EQ(vk::kExitUsage, 64);
}

TEST(CommandLine, ManyCapturesAreBounded) {
  std::vector<std::string> args;
  // The bound is included, so this makes kMaxCaptures + 1 options; after pop_back exactly
  // kMaxCaptures are left and must pass.
  for (int i = 0; i <= vk::kMaxCaptures; ++i)
    args.push_back("--capture=" + std::to_string(i) + ":f.png");
  EXPECT_FALSE(Parse(args).ok);
  args.pop_back();
  EXPECT_TRUE(Parse(args).ok);
}

TEST(CommandLine, HelpNamesEveryOption) {
  std::string help = vk::UsageText();
  for (const char* option : {"--headless", "--clock=virtual", "--until=MS", "--answer=LIST",
                             "--input=FILE", "--transcript=FILE", "--capture=MS:FILE.png",
                             "--capture-final=FILE.png", "/DEBUG:", "--help"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
