// Display modes in process on a headless window: the toggle's 1500 ms
// rule, the menu slide in full-screen mode, the messages that return to
// window mode (minimise, display change, suspend), the full-screen place
// the window keeps, and a wrapped menu bar.
#include "engine/shell/display_mode.h"

#include <gtest/gtest.h>

#include "engine/graphics/compositor.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"
#include "engine/shell/subsystem_wiring.h"
#include "platform/platform.h"

namespace {

bool Same(const plat::PaintRect& a, const plat::PaintRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class DisplayModes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    plat::init(control);
    // One window for the suite: destroying it would post the quit.
    if (!vk::MainWindow()) {
      vk::ShellWindowConfig config{"Display", 320, 240, 50, 60, false, nullptr};
      vk::ShellWindowCreate(config);
    }
  }
  void SetUp() override {
    ASSERT_NE(vk::MainWindow(), nullptr);
    vk::ClearWindowHandlers();
    vk::ResetDisplayForTests();
    vk::InitDisplay(320, 240, false);
    plat::sleep_ms(2000);  // no toggle request of an earlier test counts
  }
  void TearDown() override {
    vk::SetScreenMode(false);
    vk::ResetDisplayForTests();
    vk::ClearWindowHandlers();
  }
  intptr_t Send(uint32_t id, uintptr_t wparam = 0, bool* handled = nullptr) {
    intptr_t result = 0;
    bool h = vk::DispatchToHandlers(plat::Msg{vk::MainWindow(), id, wparam, 0}, &result);
    if (handled) *handled = h;
    return result;
  }
};

TEST_F(DisplayModes, TheMaximiseCommandTogglesAndRequestsWaitOneAndAHalfSeconds) {
  plat::PaintRect before{};
  ASSERT_TRUE(plat::window_rect(vk::MainWindow(), &before));
  bool handled = false;
  Send(plat::M_SYSCOMMAND, vk::kScMaximize, &handled);
  EXPECT_TRUE(handled) << "the window itself is never maximised";
  EXPECT_TRUE(vk::IsFullScreen());
  plat::PaintRect full{};
  plat::window_rect(vk::MainWindow(), &full);
  EXPECT_TRUE(Same(full, plat::window_frame_for_client({0, 0, 320, 240})))
      << "the client area covers the screen";
  Send(plat::M_SYSCOMMAND, vk::kScMaximize);
  EXPECT_FALSE(vk::IsFullScreen());
  plat::PaintRect after{};
  plat::window_rect(vk::MainWindow(), &after);
  EXPECT_TRUE(Same(after, before)) << "back at its place";

  EXPECT_TRUE(vk::RequestToggle());
  plat::sleep_ms(1499);
  EXPECT_FALSE(vk::RequestToggle()) << "within 1500 ms of the last request";
  plat::sleep_ms(1);
  EXPECT_TRUE(vk::RequestToggle());
}

TEST_F(DisplayModes, TheMenuSlidesInAtTheTopEdgeInFullScreenOnly) {
  vk::DisplayCursorAt(10, 1);
  EXPECT_FALSE(vk::MenuShown()) << "window mode has its menu bar";
  vk::SetScreenMode(true);
  vk::DisplayCursorAt(10, 4);
  EXPECT_FALSE(vk::MenuShown());
  vk::DisplayCursorAt(10, 3);
  EXPECT_TRUE(vk::MenuShown());
  EXPECT_GT(vk::MenuOffset(), 0) << "the picture moves down under the menu bar";
  vk::DisplayCursorAt(10, 0);
  EXPECT_TRUE(vk::MenuShown());
  vk::DisplayCursorAt(10, 1);
  EXPECT_FALSE(vk::MenuShown());
  EXPECT_EQ(vk::MenuOffset(), 0);
}

// The slid-in menu bar moves the window down by the menu offset; the
// presenter draws the picture that much higher, so that it stays in place.
TEST_F(DisplayModes, TheMenuOffsetReachesThePresenterInFullScreenOnly) {
  vk::InstallSubsystemHooks();
  vk::SetScreenMode(true);
  EXPECT_EQ(vk::VerticalOffset(), 0);
  vk::DisplayCursorAt(10, 3);
  ASSERT_TRUE(vk::MenuShown());
  EXPECT_GT(vk::MenuOffset(), 0);
  EXPECT_EQ(vk::VerticalOffset(), vk::MenuOffset());
  vk::DisplayCursorAt(10, 1);
  EXPECT_EQ(vk::VerticalOffset(), 0);
  vk::DisplayCursorAt(10, 3);
  vk::SetScreenMode(false);
  EXPECT_EQ(vk::VerticalOffset(), 0) << "window mode shows the whole picture";
}

TEST_F(DisplayModes, MinimiseDisplayChangeAndSuspendReturnToWindowMode) {
  struct Case {
    uint32_t id;
    uintptr_t wparam;
    bool handled;
    intptr_t result;
  };
  const Case cases[] = {
      {plat::M_SYSCOMMAND, vk::kScMinimize, false, 0},
      {0x007E, 0, false, 0},                 // the display changed
      {plat::M_POWERBROADCAST, 0, true, 1},  // asked to suspend: yes, in window mode
  };
  for (const Case& c : cases) {
    vk::SetScreenMode(true);
    ASSERT_TRUE(vk::IsFullScreen());
    bool handled = false;
    intptr_t result = Send(c.id, c.wparam, &handled);
    EXPECT_FALSE(vk::IsFullScreen()) << c.id;
    EXPECT_EQ(handled, c.handled) << c.id;
    EXPECT_EQ(result, c.result) << c.id;
  }
  vk::SetScreenMode(false);
  bool handled = true;
  Send(plat::M_POWERBROADCAST, 0, &handled);
  EXPECT_FALSE(handled) << "in window mode a suspend is none of ours";
}

// Whatever moves the window in full-screen mode (the system after a
// display change, another program), it stays where the screen needs it.
TEST_F(DisplayModes, AMoveInFullScreenModeIsForcedBackToTheScreensRectangle) {
  plat::Window* w = vk::MainWindow();
  plat::PaintRect before{};
  plat::window_rect(w, &before);
  const plat::PaintRect elsewhere{200, 150, 300, 260};
  const plat::PaintRect full = plat::window_frame_for_client({0, 0, 320, 240});
  const int32_t border = (full.right - full.left - 320) / 2;
  plat::PaintRect withMenu = full;
  withMenu.top = -border;  // the caption and the menu bar show, the frame does not
  withMenu.bottom = full.bottom + (-border - full.top);
  struct Case {
    bool menu;
    plat::PaintRect expected;
  };
  for (const Case& c : {Case{false, full}, Case{true, withMenu}}) {
    vk::SetScreenMode(true);
    if (c.menu) vk::DisplayCursorAt(10, 0);
    plat::window_set_rect(w, elsewhere, true);
    plat::PaintRect now{};
    plat::window_rect(w, &now);
    EXPECT_TRUE(Same(now, c.expected))
        << c.menu << ": " << now.left << "," << now.top << "," << now.right << "," << now.bottom;
    EXPECT_EQ(vk::MenuOffset(), c.menu ? withMenu.top - full.top : 0);
    vk::SetScreenMode(false);
  }
  plat::window_set_rect(w, elsewhere, true);
  plat::PaintRect now{};
  plat::window_rect(w, &now);
  EXPECT_TRUE(Same(now, elsewhere)) << "window mode moves freely";

  // The same message posted by another program names no proposal.
  vk::SetScreenMode(true);
  bool handled = true;
  Send(plat::M_WINDOWPOSCHANGING, 0, &handled);
  EXPECT_FALSE(handled);
  vk::SetScreenMode(false);
  plat::window_set_rect(w, before, true);
}

// A menu bar that wrapped into a second line leaves the client area short:
// the window grows by the missing rows where the work area has room, and
// full-screen mode makes room for both lines above the screen.
TEST_F(DisplayModes, AWrappedMenuBarGrowsTheWindowAndTheMenuOffset) {
  plat::Window* w = vk::MainWindow();
  const plat::PaintRect frame = plat::window_frame_for_client({0, 0, 320, 240});
  const plat::PaintRect start{50, 60, 50 + frame.right - frame.left, 60 + frame.bottom - frame.top};
  const int32_t border = (frame.right - frame.left - 320) / 2;
  const int32_t oneLine = -frame.top - border;  // caption and one line of menu bar
  const int32_t wrap = 19;
  struct Case {
    const char* screen;  // the desktop; its work area is 30 rows shorter
    bool grows;
  };
  for (const Case& c : {Case{"1024x768x32", true}, Case{"320x260x32", false}}) {
    setenv("VASKOR_SCREEN", c.screen, 1);
    vk::ResetDisplayForTests();
    vk::InitDisplay(320, 240, false);
    const plat::PaintRect shortened{start.left, start.top, start.right, start.bottom - wrap};
    plat::window_set_rect(w, shortened, true);
    vk::FitWindowToWorkArea();
    plat::PaintRect now{};
    plat::window_rect(w, &now);
    EXPECT_EQ(now.bottom - now.top, shortened.bottom - shortened.top + (c.grows ? wrap : 0))
        << c.screen;
    vk::SetScreenMode(true);
    plat::window_rect(w, &now);
    EXPECT_EQ(now.top, frame.top - wrap) << c.screen << ": both lines above the screen";
    EXPECT_EQ(now.bottom, frame.bottom) << c.screen;
    vk::DisplayCursorAt(10, 0);
    EXPECT_EQ(vk::MenuOffset(), oneLine + wrap) << c.screen;
    vk::SetScreenMode(false);
  }
  unsetenv("VASKOR_SCREEN");
  plat::window_set_rect(w, start, true);
  vk::ResetDisplayForTests();
  vk::InitDisplay(320, 240, false);
  vk::FitWindowToWorkArea();
  vk::SetScreenMode(true);
  vk::DisplayCursorAt(10, 0);
  EXPECT_EQ(vk::MenuOffset(), oneLine) << "a menu bar of one line";
}

}  // namespace
