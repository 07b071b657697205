// The message pump and the window handler chain.
#include "engine/shell/pump.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/shell/startup.h"
#include "platform/platform.h"

namespace {

// Checks the chain of window handlers, the end of the process on a quit message, the modal depth
// counter and the size of the picture cache. The chain tests register small handlers, send a
// message through DispatchToHandlers and read from g_calls who ran, one slot per handler. The
// chain and the counters are global, so the fixture clears both before each test.
int g_calls[4];
// Leaves the chain while it is being walked; a walk by plain index would then step over the
// handler that moves into its place.
bool FirstRemovesItself(const plat::Msg&, intptr_t*) {
  ++g_calls[0];
  vk::RemoveWindowHandler(FirstRemovesItself);
  return false;
}
// Writes its result even for messages it does not handle, but claims only M_USER. With wparam 41
// the result is 42.
bool Second(const plat::Msg& msg, intptr_t* result) {
  ++g_calls[1];
  *result = static_cast<intptr_t>(msg.wparam) + 1;
  return msg.id == plat::M_USER;
}
// Claims every message without touching the result, so the caller's value stays.
bool Third(const plat::Msg&, intptr_t*) {
  ++g_calls[2];
  return true;
}

class HandlerChain : public testing::Test {
 protected:
  void SetUp() override {
    vk::ClearWindowHandlers();
    for (int& c : g_calls) c = 0;
  }
  void TearDown() override { vk::ClearWindowHandlers(); }
};

TEST_F(HandlerChain, AHandlerRemovingItselfDoesNotHideTheNext) {
  ASSERT_TRUE(vk::AddWindowHandler(FirstRemovesItself));
  ASSERT_TRUE(vk::AddWindowHandler(Second));
  ASSERT_TRUE(vk::AddWindowHandler(Third));
  intptr_t result = 0;
  EXPECT_TRUE(vk::DispatchToHandlers({nullptr, plat::M_USER, 41, 0}, &result));
  EXPECT_EQ(result, 42) << "the first handler that handles it gives the result";
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[2], 1) << "two handlers both handled it: both have run";
  // The first is gone now; the others still see every message.
  EXPECT_TRUE(vk::DispatchToHandlers({nullptr, plat::M_TIMER, 0, 0}, &result));
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 2);
  EXPECT_EQ(g_calls[2], 2);
}

// Each N makes a separate function with its own address, so the chain does not take them for
// duplicates.
template <int N>
bool Numbered(const plat::Msg&, intptr_t*) {
  return false;
}

template <int... N>
bool AddNumbered(std::integer_sequence<int, N...>) {
  // The fold adds from left to right and stops at the first handler refused.
  return (vk::AddWindowHandler(Numbered<N>) && ...);
}

TEST_F(HandlerChain, FirstSlotDuplicatesAndFullChain) {
  ASSERT_TRUE(vk::AddWindowHandler(Second));
  ASSERT_TRUE(vk::AddWindowHandlerFirst(Third));
  ASSERT_TRUE(vk::AddWindowHandler(Third)) << "already there: nothing changes";
  intptr_t result = 0;
  EXPECT_TRUE(vk::DispatchToHandlers({nullptr, plat::M_USER, 0, 0}, &result));
  EXPECT_EQ(g_calls[2], 1) << "a handler is in the chain once";
  // Had Second answered first, the result would be 0 + 1 = 1.
  EXPECT_EQ(result, 0) << "the handler put first answers first";

  vk::ClearWindowHandlers();
  ASSERT_TRUE(AddNumbered(std::make_integer_sequence<int, vk::kWindowHandlerSlots>{}));
  EXPECT_FALSE(vk::AddWindowHandler(Third));
  EXPECT_FALSE(vk::AddWindowHandlerFirst(Third));
  vk::RemoveWindowHandler(Numbered<7>);
  EXPECT_TRUE(vk::AddWindowHandler(Third));
}

// The exit happens in a child process, so Pump can end it without ending the test program.
TEST(Pump, QuitEndsTheProcessWithItsCode) {
  plat::init(plat::RunControl{});
  EXPECT_EXIT(
      {
        plat::post_quit(7);
        vk::Pump();
      },
      testing::ExitedWithCode(7), "");
}

TEST(Pump, ModalDepthNeverGoesNegative) {
  vk::ModalEnter();
  vk::ModalEnter();
  EXPECT_EQ(vk::ModalDepth(), 2);
  vk::ModalLeave();
  vk::ModalLeave();
  // One leave more than there were enters; the depth must stop at 0.
  vk::ModalLeave();
  EXPECT_EQ(vk::ModalDepth(), 0);
}

TEST(PictureCache, BudgetFromAvailableMemory) {
  // The budget is half the available memory, kept between 4 MB and 256 MB. A report read as 1 MB
  // halves to 512 KB and is raised to the minimum, 0x400000.
  struct Case {
    uint64_t available;
    uint32_t budget;
  } cases[] = {
      {0, 0x400000},
      {0x600000, 0x400000},            // half is below the minimum
      {0x10000000, 0x8000000},         // 256 MB available: half
      {0xFFFFFFFEull, 0x10000000},     // capped at 256 MB
      {0xFFFFFFFFull, 0x400000},       // all ones: more than 4 GB, read as 1 MB
      {uint64_t{16} << 30, 0x400000},  // a 64-bit report of 16 GB too
  };
  for (const Case& c : cases)
    EXPECT_EQ(vk::PictureCacheBudget(c.available), c.budget) << c.available;
}

}  // namespace
