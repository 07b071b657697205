// The input recorder fed with window messages directly: role masks, the
// 60 ms press window, the click filter, the skip keys, the captured mouse
// leaving the screen, Tab and the wheel, Caps Lock ownership.
#include "engine/shell/input.h"

#include <gtest/gtest.h>

#include "engine/script/threads.h"
#include "engine/shell/pump.h"
#include "platform/platform.h"

namespace {

// Sends hand-made window messages to the input handler and checks the state the engine then
// offers. A message is recorded at the time on the engine clock, which the tests set themselves;
// TakeInputSnapshot then fixes what TakePress, IsDown and MousePosition answer, so it has to come
// between sending and asking. Skip state is read without a snapshot. The recorder's state is
// global, so SetUp puts it back before each test. Point packs a position as mouse messages carry
// it, x in the low 16 bits and y in the high 16: (400, 60) becomes 60 * 65536 + 400 = 3932560.
intptr_t Point(int x, int y) {
  return static_cast<intptr_t>(
      static_cast<int32_t>((static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16)));
}

class Input : public testing::Test {
 protected:
  // The platform is started once for the whole suite; headless and with a virtual clock, it needs
  // no display and no real time.
  static void SetUpTestSuite() {
    plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    plat::init(control);
  }
  // Also called inside a test to start afresh between cases. Times in the tests count from 10000,
  // and the screen is 320 by 240.
  void SetUp() override {
    vk::ClearWindowHandlers();
    vk::SetEngineClock(10000);
    // A press toggles the lock, so it is sent only when the lock is on.
    if (plat::caps_lock_on()) plat::caps_lock_press();
    vk::InitInput(320, 240);
    vk::SetSkipMode(0);
  }
  void TearDown() override { vk::ClearWindowHandlers(); }

  // Calls the handler directly, past the message queue and the handler chain, and ignores the
  // result it gives.
  void Send(uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0) {
    intptr_t unused = 0;
    vk::InputHandler(plat::Msg{nullptr, id, wparam, lparam}, &unused);
  }
  // Press and release fall on the same clock time, so afterwards the key is up but its press can
  // still be taken. In the key-up value, bits 30 and 31 say that the key was down and is now being
  // released.
  void Key(uint32_t vk) {
    Send(plat::M_KEYDOWN, vk, 1);
    Send(plat::M_KEYUP, vk, static_cast<intptr_t>(0xC0000001u));
  }
  // The move comes first so that the pointer is already at the spot when the button goes down.
  void Click(int x, int y) {
    Send(plat::M_MOUSEMOVE, 0, Point(x, y));
    Send(plat::M_LBUTTONDOWN, 1, Point(x, y));
    Send(plat::M_LBUTTONUP, 0, Point(x, y));
  }
  // The presses the current snapshot offers, as a set of codes.
  std::vector<int> PressedNow(std::initializer_list<int> codes) {
    // Taking a press uses it up, so a second call does not report it again. The result follows the
    // order of the codes asked for, and expected lists must be written in that order.
    vk::TakeInputSnapshot();
    std::vector<int> out;
    for (int c : codes)
      if (vk::TakePress(c)) out.push_back(c);
    return out;
  }
};

TEST_F(Input, KeysFeedTheirLogicalButtons) {
  struct Case {
    uint32_t vk;
    std::vector<int> codes;  // among the key itself and 130..136, 147
  };
  const std::vector<Case> cases = {
      {0x0D, {0x0D, 130}},                       // Enter
      {0x20, {0x20, 130}},                       // Space
      {'X', {'X', 130}},   {0x1B, {0x1B, 131}},  // Esc
      {0x23, {0x23, 131}},                       // End
      {0x60, {0x60, 131}},                       // numeric-pad 0
      {'Z', {'Z', 131}},   {0x26, {0x26, 132}},  // Up
      {0x62, {0x62, 133}},                       // numeric-pad 2
      {0x27, {0x27, 134}},                       // Right
      {0x64, {0x64, 134}},                       // numeric-pad 4
      {0x25, {0x25, 135}},                       // Left
      {0x66, {0x66, 135}},                       // numeric-pad 6
      {'A', {'A'}},        {'9', {}},            // not visible
      {0x70, {}},                                // F1
  };
  for (const Case& c : cases) {
    // Without a fresh start, the 130 left by one confirming key could be credited to the next.
    SetUp();
    Key(c.vk);
    std::vector<int> got = PressedNow({static_cast<int>(c.vk), 130, 131, 132, 133, 134, 135, 147});
    EXPECT_EQ(got, c.codes) << "virtual key " << c.vk;
  }
  SetUp();
  vk::SetSpaceRole(true);
  Key(0x20);
  EXPECT_EQ(PressedNow({0x20, 130, 147}), (std::vector<int>{0x20, 147}))
      << "the alternative role: Space no longer confirms";
}

TEST_F(Input, APressCountsForSixtyMilliseconds) {
  Key(0x0D);
  vk::SetEngineClock(10059);
  vk::TakeInputSnapshot();
  // TakePress returns the time of the press, not a flag: the press at 10000 is 59 ms old here and
  // still counts.
  EXPECT_EQ(vk::TakePress(130), 10000u);
  EXPECT_EQ(vk::TakePress(130), 0u) << "taken";

  vk::SetEngineClock(20000);
  Key(0x0D);
  vk::SetEngineClock(20100);
  vk::TakeInputSnapshot();
  EXPECT_EQ(vk::TakePress(130), 0u) << "100 ms old";
  vk::SetEngineClock(20101);
  vk::TakeInputSnapshot();
  EXPECT_EQ(vk::TakePress(130), 0u);
  vk::SetEngineClock(20100);
  vk::TakeInputSnapshot();
  EXPECT_EQ(vk::TakePress(130), 0u) << "the live press time was cleared by the late take";
}

TEST_F(Input, TheClickFilterDropsFourQuickClicksAndTakesTheFifth) {
  // This click is made before the filter is on and gives the first filtered click something to be
  // measured against.
  Click(10, 10);  // the previous click
  vk::SetClickFilter(1);
  std::vector<bool> accepted;
  for (int i = 0; i < 5; ++i) {
    // Steps of 100 ms are longer than the 60 ms press window, so an earlier press cannot pass for
    // the click under test. The fourth click, at 10400, is dropped although 400 ms have gone by
    // since the unfiltered one, while a 350 ms gap is accepted below: the gap runs from the latest
    // click, dropped or not.
    vk::SetEngineClock(10000 + 100 * (i + 1));
    Click(10, 10);
    accepted.push_back(!PressedNow({130}).empty());
  }
  EXPECT_EQ(accepted, (std::vector<bool>{false, false, false, false, true}));

  vk::SetEngineClock(30000);
  Click(10, 10);
  // The filter switches itself off once it accepts a click, so it is armed again here.
  vk::SetClickFilter(1);
  vk::SetEngineClock(30350);
  Click(10, 10);
  EXPECT_FALSE(PressedNow({130}).empty()) << "350 ms later: accepted, filter off";
  // Only 50 ms after the accepted click; it passes because the filter is now off.
  vk::SetEngineClock(30400);
  Click(10, 10);
  EXPECT_FALSE(PressedNow({130}).empty());
}

TEST_F(Input, ShiftAndCtrlSkipWhileHeld) {
  Send(plat::M_KEYDOWN, 0x11, 1);
  EXPECT_TRUE(vk::Skip().skipAll) << "Ctrl gives forced skip";
  Send(plat::M_KEYUP, 0x11, 1);
  EXPECT_FALSE(vk::Skip().skipAll);
  EXPECT_FALSE(vk::Skip().autoMode);

  // Starts from auto mode to show that Shift only covers the mode while held and that its release
  // brings the mode back.
  vk::SetSkipMode(3);
  Send(plat::M_KEYDOWN, 0x10, 1);
  EXPECT_TRUE(vk::Skip().readSkip) << "Shift gives read skip";
  Send(plat::M_KEYUP, 0x10, 1);
  EXPECT_TRUE(vk::Skip().autoMode) << "auto mode was on before: it comes back";

  vk::SetSkipMode(4);
  Click(5, 5);
  EXPECT_FALSE(vk::Skip().skipAll) << "a click ends skipping";
}

TEST_F(Input, LeavingTheScreenReleasesTheButtonsAndTabFeedsFour) {
  Send(plat::M_MOUSEMOVE, 0, Point(50, 60));
  Send(plat::M_LBUTTONDOWN, 1, Point(50, 60));
  Send(plat::M_RBUTTONDOWN, 2, Point(50, 60));
  vk::TakeInputSnapshot();
  EXPECT_TRUE(vk::IsDown(130));
  EXPECT_TRUE(vk::IsDown(131));
  int32_t x, y;
  vk::MousePosition(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  // x = 400 lies beyond the width of 320. No button-up message is sent, so the move alone must
  // release both buttons.
  Send(plat::M_MOUSEMOVE, 1, Point(400, 60));
  vk::TakeInputSnapshot();
  EXPECT_FALSE(vk::IsDown(130));
  EXPECT_FALSE(vk::IsDown(131));
  vk::MousePosition(&x, &y);
  EXPECT_EQ(x, 50) << "a position outside the screen is not stored";
  EXPECT_TRUE(vk::MouseUsed());

  // Tab alone holds 128 and 135; with Shift down it holds 129 and 134 instead. A key press also
  // ends the mouse-used state.
  Send(plat::M_KEYDOWN, 0x09, 1);
  vk::TakeInputSnapshot();
  EXPECT_TRUE(vk::IsDown(128));
  EXPECT_TRUE(vk::IsDown(135));
  EXPECT_FALSE(vk::MouseUsed());
  Send(plat::M_KEYUP, 0x09, 1);
  Send(plat::M_KEYDOWN, 0x10, 1);
  Send(plat::M_KEYDOWN, 0x09, 1);
  vk::TakeInputSnapshot();
  EXPECT_TRUE(vk::IsDown(129));
  EXPECT_TRUE(vk::IsDown(134));
  EXPECT_FALSE(vk::IsDown(128));
  // Key-up messages no longer arrive once the focus is gone, so held keys would otherwise stay
  // down.
  Send(plat::M_KILLFOCUS);
  vk::TakeInputSnapshot();
  EXPECT_FALSE(vk::IsDown(129));
  EXPECT_FALSE(vk::IsDown(0x10)) << "focus loss lets every key go";

  // The wheel distance sits in the high 16 bits of wparam; 120 is one notch.
  Send(plat::M_MOUSEWHEEL, static_cast<uintptr_t>(120) << 16, 0);
  EXPECT_EQ(PressedNow({33, 34}), (std::vector<int>{33})) << "wheel away from the user";
}

TEST_F(Input, BlockedInputReadsAsNothing) {
  Key(0x0D);
  vk::BlockInput();
  vk::TakeInputSnapshot();
  EXPECT_EQ(vk::TakePress(130), 0u);
  EXPECT_FALSE(vk::IsDown(0x0D));
  // The block is global state, so the test lifts it itself and does not leave it to later tests.
  vk::UnblockInput();
}

TEST_F(Input, CapsLockIsOffAtStartAndOwnedByADepth) {
  plat::caps_lock_press();
  ASSERT_TRUE(plat::caps_lock_on());
  vk::InitInput(320, 240);
  EXPECT_FALSE(plat::caps_lock_on()) << "start-up turns it off";

  // While a depth owns the lock, SyncCapsLock leaves it alone; only a release with the same depth,
  // 3 here, lets the sync switch it on.
  vk::ClaimCapsLock(3);
  vk::SyncCapsLock(true);
  EXPECT_FALSE(plat::caps_lock_on()) << "owned: no change";
  vk::ReleaseCapsLock(4);
  vk::SyncCapsLock(true);
  EXPECT_FALSE(plat::caps_lock_on()) << "another depth does not release it";
  vk::ReleaseCapsLock(3);
  vk::SyncCapsLock(true);
  EXPECT_TRUE(plat::caps_lock_on());
  vk::TakeInputSnapshot();
  EXPECT_TRUE(vk::CapsLockState());
  // Changes both the real lock and the state already taken, so no new snapshot is needed before
  // the next checks.
  vk::CapsLatchOff();
  EXPECT_FALSE(plat::caps_lock_on());
  EXPECT_FALSE(vk::CapsLockState());
}

TEST_F(Input, MenuRequestsWaitWhileOneIsActive) {
  // Takes away a request that an earlier test may have left.
  vk::TakeMenuRequest();
  vk::SetRequestActive(true);
  vk::PostMenuRequest(3);
  EXPECT_EQ(vk::PendingMenuRequest(), 0);
  vk::SetRequestActive(false);
  vk::PostMenuRequest(3);
  EXPECT_EQ(vk::TakeMenuRequest(), 3);
  EXPECT_EQ(vk::PendingMenuRequest(), 0);
}

}  // namespace
