// Argument counts of the pointer, click-region, mouse-hook and cursor
// built-ins, of the data-file, registry and desktop ones and of the rest of
// the console's: the counts their handlers read compile, one fewer or one
// more is an error at the call.
#include <gtest/gtest.h>

#include <string>

#include "tools/vkc/compiler.h"

namespace {

// "entry {\n  name(1, 2, ...)\n}\n" with `n` integer arguments.
std::string CallWith(const std::string& name, int n) {
  std::string args;
  for (int k = 1; k <= n; ++k) args += (k > 1 ? ", " : "") + std::to_string(k);
  return "entry {\n  " + name + "(" + args + ")\n}\n";
}

std::string Messages(const vkc::CompileResult& r) {
  std::string all;
  for (const std::string& m : r.messages) all += m + "\n";
  return all;
}

struct Counted {
  const char* name;
  int min, max;
};

const Counted kCounted[] = {
    {"mouse_x", 0, 0},          {"mouse_y", 0, 0},
    {"mouse_buttons", 0, 0},    {"click_region_clear", 0, 0},
    {"click_region_add", 8, 9}, {"click_region_handlers", 2, 4},
    {"mouse_hook_set", 0, 3},   {"mouse_hook_release", 0, 0},
    {"mouse_hook_left", 0, 7},  {"mouse_hook_right", 0, 7},
    {"mouse_hook_nop", 0, 0},   {"cursor_show", 1, 1},
    {"mouse_set_pos", 2, 2},    {"input_debounce", 0, 2},
    {"file_read_line$", 1, 1},  {"reg_read$", 2, 2},
    {"set_wallpaper", 2, 2},    {"get_drag_filename$", 0, 0},
    {"console_cls", 0, 0},      {"get_console_text$", 0, 0},
    {"voice_log_top", 1, 1},
};

TEST(BuiltinCounts, TheHandlersCountsCompileAndOthersAreErrors) {
  for (const Counted& c : kCounted) {
    for (int n : {c.min, c.max}) {
      vkc::CompileResult r = vkc::CompileSource(CallWith(c.name, n), "t.vks", {});
      EXPECT_TRUE(r.ok) << c.name << " with " << n << ":\n" << Messages(r);
    }
    for (int n : {c.min - 1, c.max + 1}) {
      if (n < 0) continue;
      vkc::CompileResult r = vkc::CompileSource(CallWith(c.name, n), "t.vks", {});
      ASSERT_FALSE(r.ok) << c.name << " with " << n;
      ASSERT_FALSE(r.messages.empty());
      const std::string& m = r.messages[0];
      EXPECT_EQ(m.rfind("t.vks:2:3: error: '" + std::string(c.name) + "' takes ", 0), 0u) << m;
      EXPECT_NE(m.find(", " + std::to_string(n) + " given"), std::string::npos) << m;
    }
  }
}

TEST(BuiltinCounts, RangesAreNamedInTheMessage) {
  vkc::CompileResult r = vkc::CompileSource(CallWith("click_region_add", 7), "t.vks", {});
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages[0], "t.vks:2:3: error: 'click_region_add' takes 8 to 9 arguments, 7 given");
  r = vkc::CompileSource(CallWith("cursor_show", 0), "t.vks", {});
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages[0], "t.vks:2:3: error: 'cursor_show' takes 1 argument, 0 given");
}

// The two checks drop whatever arguments they are given.
TEST(BuiltinCounts, ChecksTakeAnyNumberOfArguments) {
  for (const char* name : {"click_region_check", "mouse_hook_check"}) {
    for (int n : {0, 1, 3}) {
      vkc::CompileResult r = vkc::CompileSource(CallWith(name, n), "t.vks", {});
      EXPECT_TRUE(r.ok) << name << " with " << n << ":\n" << Messages(r);
    }
  }
}

}  // namespace
