// Shared set-up of the text tests: a clean console, log, cache and pages
// per test, a private work folder, the reports and console events seen, and
// the golden-image comparison (tests/text/golden, VK_UPDATE_GOLDEN=1
// rewrites).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/page.h"
#include "engine/text/console.h"

namespace vktest {

struct SeenEvent {
  uint32_t key;
  std::vector<int32_t> values;
  std::string text;
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads env lines ("KEY=value\n...") and makes the console read them.
  void Env(const std::string& lines);
  // A 24-bit page filled with a colour, set as the console's output over
  // the area given (caret at its top-left, console on, font 20 / 10 / 25).
  vk::Page* ConsolePage(int32_t w, int32_t h, uint32_t colour, int32_t ax, int32_t ay, int32_t aw,
                        int32_t ah);
  // Appends text and runs the show step until it is done (bounded).
  int Show(const std::string& text, int max_turns = 1000);
  int CountEvents(uint32_t key) const;

 public:
  std::vector<SeenEvent> events;
  std::vector<std::string> reports;
};

// Registers the text built-ins with the dispatcher, once per program.
void RegisterTextBuiltinsOnce();

// Code page 932 bytes from a UTF-8 literal.
std::string Sj(const char* utf8);
// Advance of one character with the console's record.
int32_t Adv(const char* utf8);

// VK_UPDATE_GOLDEN=1 (or UPDATE_GOLDEN=1): reviewed references are rewritten.
bool UpdateGoldenRequested();

uint32_t PixelAt(const vk::Page* page, int32_t x, int32_t y);
::testing::AssertionResult MatchesGolden(const std::string& name, const vk::Page* page);

}  // namespace vktest
