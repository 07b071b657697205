// The window bridge and the message queue.
#include <gtest/gtest.h>

#include <vector>

#include "tests/win32/win32_test_support.h"

namespace {

constexpr uint32_t kPing = plat::M_USER + 1;
constexpr uint32_t kAnswer = plat::M_USER + 2;

struct Seen {
  plat::Window* window;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};
std::vector<Seen> g_seen;

intptr_t Record(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                bool* handled) {
  if (id == plat::M_CREATE || id == kPing || id == plat::M_SIZE)
    g_seen.push_back({window, id, wparam, lparam});
  if (id == kAnswer) return 1234;  // handled stays true
  *handled = id == kPing;
  return 0;
}

bool SawId(uint32_t id) {
  for (const Seen& s : g_seen) {
    if (s.id == id) return true;
  }
  return false;
}

// Drains the queue; returns the ids of the messages in order (only ours and
// the quit message; the system adds its own in between).
std::vector<Seen> Drain(bool dispatch) {
  std::vector<Seen> ours;
  plat::Msg msg;
  while (plat::peek(&msg)) {
    if (msg.id == kPing || msg.id == plat::M_QUIT)
      ours.push_back({msg.window, msg.id, msg.wparam, msg.lparam});
    if (msg.id == plat::M_QUIT) continue;
    if (dispatch) plat::dispatch(msg);
  }
  return ours;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    Drain(true);
  }
  void TearDown() override {
    if (window_) plat::window_destroy(window_);
    Drain(true);
  }
  plat::Window* Create(const char* menu) {
    plat::WindowParams params{"test", 40, 30, 320, 240, menu, nullptr, Record};
    window_ = plat::window_create(params);
    return window_;
  }
  plat::Window* window_ = nullptr;
};

TEST_F(Windows, ClientAreaHasTheAskedSizeWithAndWithoutMenu) {
  for (const char* menu : {static_cast<const char*>(nullptr), "VASKOR_MAIN"}) {
    plat::Window* window = Create(menu);
    ASSERT_NE(window, nullptr);
    HWND hwnd = reinterpret_cast<HWND>(window);
    EXPECT_EQ(GetMenu(hwnd) != nullptr, menu != nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    wchar_t name[32];
    GetClassNameW(hwnd, name, 32);
    EXPECT_STREQ(name, L"VASKOR_EXEC_CLASS");
    plat::window_destroy(window);
    window_ = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
  }
  EXPECT_TRUE(SawId(plat::M_CREATE));
}

TEST_F(Windows, MessagesReachTheHandlerUnchanged) {
  plat::Window* window = Create(nullptr);
  ASSERT_NE(window, nullptr);
  g_seen.clear();
  ASSERT_TRUE(plat::post(window, kPing, 0xFFFFFFFFu, -2));
  std::vector<Seen> queued = Drain(true);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].window, window);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].window, window);
  EXPECT_EQ(g_seen[0].wparam, 0xFFFFFFFFu);
  EXPECT_EQ(g_seen[0].lparam, -2);

  // A handled message returns the handler's result; one left unhandled gets
  // the system's default (here: the length of the title).
  HWND hwnd = reinterpret_cast<HWND>(window);
  EXPECT_EQ(SendMessageW(hwnd, kAnswer, 0, 0), 1234);
  EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 4);
  SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(640, 480));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().id, plat::M_SIZE);
  EXPECT_EQ(g_seen.back().lparam, MAKELPARAM(640, 480));
}

TEST_F(Windows, QuitComesAfterWhatWasQueuedBeforeIt) {
  plat::Window* window = Create(nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(plat::post(window, kPing, 1, 0));
  ASSERT_TRUE(plat::post(window, kPing, 2, 0));
  plat::post_quit(5);
  std::vector<Seen> queued = Drain(true);
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].wparam, 1u);
  EXPECT_EQ(queued[1].wparam, 2u);
  EXPECT_EQ(queued[2].id, plat::M_QUIT);
  EXPECT_EQ(queued[2].wparam, 5u);
  plat::Msg msg;
  EXPECT_FALSE(plat::peek(&msg));
}

TEST_F(Windows, QueueWorksBeforeAnyWindowExists) {
  ASSERT_TRUE(plat::post(nullptr, kPing, 9, 10));
  plat::post_quit(0);
  std::vector<Seen> queued = Drain(true);  // dispatch of a windowless message does nothing
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].window, nullptr);
  EXPECT_EQ(queued[0].wparam, 9u);
  EXPECT_EQ(queued[1].id, plat::M_QUIT);
  EXPECT_TRUE(g_seen.empty());
}

}  // namespace
