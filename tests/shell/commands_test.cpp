// The command handler in process: commands held while a box is open, the
// private messages' senders, and the start-up placement of the window.
#include "engine/shell/commands.h"

#include <gtest/gtest.h>

#include "engine/script/builtins_general.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/input.h"
#include "engine/shell/pump.h"
#include "platform/platform.h"

namespace {

// Messages go straight to vk::MainCommandHandler through the fixture's Send, and their effect is
// read back from the engine's state, such as the pending menu request or the dropped file. That
// state outlives a test, so SetUp clears it and installs a hook that reports this flag, which a
// test sets to play an attached debugger. The placement test needs none of this and runs a table
// through vk::PlaceWindow.
bool g_debugger = false;
bool DebuggerAttached() {
  return g_debugger;
}

class Commands : public testing::Test {
 protected:
  void SetUp() override {
    vk::ResetCommandsForTests();
    // The returned value is dropped on purpose: taking the request keeps one left by an earlier
    // test from being seen here.
    vk::TakeMenuRequest();
    vk::SetRequestActive(false);
    vk::CommandHooks hooks{};
    hooks.debuggerAttached = DebuggerAttached;
    vk::SetCommandHooks(hooks);
    g_debugger = false;
  }
  void TearDown() override { vk::SetCommandHooks(vk::CommandHooks{}); }
  bool Send(uint32_t id, uintptr_t wparam = 0) {
    intptr_t result = 0;
    return vk::MainCommandHandler(plat::Msg{nullptr, id, wparam, 0}, &result);
  }
};

TEST_F(Commands, AMenuCommandWhileABoxIsOpenWaitsForTheBox) {
  vk::ModalEnter();
  EXPECT_TRUE(Send(plat::M_COMMAND, 40010));
  EXPECT_EQ(vk::PendingMenuRequest(), 0) << "held, not run";
  EXPECT_EQ(vk::CommandMenuRequests(), 0);
  EXPECT_EQ(vk::PendingMenuRequest(), 0) << "still held while the box is open";
  vk::ModalLeave();
  EXPECT_EQ(vk::CommandMenuRequests(), 0);
  EXPECT_EQ(vk::PendingMenuRequest(), 1) << "the load request, once the box closed";

  // With no box open the command acts within Send, without a CommandMenuRequests call, and its
  // request 3 replaces the 1 still pending.
  EXPECT_TRUE(Send(plat::M_COMMAND, 40009));
  EXPECT_EQ(vk::PendingMenuRequest(), 3);
}

TEST_F(Commands, PrivateMessagesNeedTheEngineOrItsDebugger) {
  vk::SetDroppedFile("drop.vks");
  // The handler returns true for the ignored message too, so only the file name shows whether it
  // was obeyed.
  EXPECT_TRUE(Send(vk::kMsgForgetDropped));
  EXPECT_STREQ(vk::DroppedFile(), "drop.vks") << "from another program: ignored";
  g_debugger = true;
  EXPECT_TRUE(Send(vk::kMsgForgetDropped));
  EXPECT_STREQ(vk::DroppedFile(), "") << "from the attached debugger";
}

TEST(Placement, FarOffPositionsFallBackAndYIsClamped) {
  plat::ScreenInfo s{};
  s.width = 1024;
  s.height = 768;
  s.virtual_width = 1024;
  s.virtual_height = 768;
  struct Case {
    int32_t x, y, winStat;
    int32_t wantX, wantY, wantStat;
  };
  // For a 640 wide window, x of -512 and of 896 each leave 128 columns on the screen, and one
  // pixel further gives up the saved place. A bad y is moved instead: 700 becomes 608, which
  // leaves 160 rows visible.
  const Case cases[] = {
      {100, 100, 1, 100, 100, 1},
      {-512, 50, 1, -512, 50, 1},      // four fifths of 640 to the left: still kept
      {-513, 50, 1, -9999, -9999, 0},  // further: the system's place, window mode
      {896, 50, 1, 896, 50, 1},        // 1024 - 640 / 5
      {897, 50, 1, -9999, -9999, 0},
      {-9999, -9999, 1, -9999, -9999, 0},  // never saved
      {100, -40, 0, 100, 0, 0},            // y at least the top
      {100, 700, 0, 100, 768 - 160, 0},    // at most top + height - 480 / 3
  };
  for (const Case& c : cases) {
    vk::Placement p = vk::PlaceWindow(c.x, c.y, c.winStat, 640, 480, s);
    EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    EXPECT_EQ(p.winStat, c.wantStat) << c.x << "," << c.y;
  }
}

}  // namespace
