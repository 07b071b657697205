// The window bridge and the message queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/win32/win32_test_support.h"

namespace {

// Numbers from M_USER up are left to the program, so the system does not send these by itself.
constexpr uint32_t kPing = plat::M_USER + 1;
constexpr uint32_t kAnswer = plat::M_USER + 2;

struct Seen {
  plat::Window* window;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};
// Global because the handler is a plain function and is given no pointer to the test.
std::vector<Seen> g_seen;

intptr_t Record(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                bool* handled) {
  if (id == plat::M_CREATE || id == kPing || id == plat::M_SIZE)
    g_seen.push_back({window, id, wparam, lparam});
  *handled = id == kPing || id == kAnswer;
  return id == kAnswer ? 1234 : 0;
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
    // Quit belongs to no window, so it is noted but not dispatched, and the loop goes on until the
    // queue is empty.
    if (msg.id == plat::M_QUIT) continue;
    if (dispatch) plat::dispatch(msg);
  }
  return ours;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    // The queue belongs to the thread and outlives a test, so a ping or quit left over would be
    // counted in the next one.
    Drain(true);
  }
  void TearDown() override {
    if (window_) plat::window_destroy(window_);
    Drain(true);
  }
  // Only the latest window is remembered for TearDown. A test that creates several must destroy
  // the earlier ones itself.
  plat::Window* Create(const char* menu) {
    plat::WindowParams params{"test", 40, 30, 320, 240, menu, nullptr, Record};
    window_ = plat::window_create(params);
    return window_;
  }
  plat::Window* window_ = nullptr;
};

TEST_F(Windows, ClientAreaHasTheAskedSizeWithAndWithoutMenu) {
  // The cast gives both entries one type; a bare nullptr beside a string literal would not compile
  // here.
  for (const char* menu : {static_cast<const char*>(nullptr), "VASKOR_MAIN"}) {
    plat::Window* window = Create(menu);
    ASSERT_NE(window, nullptr);
    HWND hwnd = reinterpret_cast<HWND>(window);
    EXPECT_EQ(GetMenu(hwnd) != nullptr, menu != nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    // The asked size is that of the client area, while the asked position is that of the outer
    // frame. A menu bar must therefore enlarge the frame and not eat into the 240 rows.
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
    // Keeps TearDown from destroying the window a second time.
    window_ = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
  }
  EXPECT_TRUE(SawId(plat::M_CREATE));
}

TEST_F(Windows, MessagesReachTheHandlerUnchanged) {
  plat::Window* window = Create(nullptr);
  ASSERT_NE(window, nullptr);
  // Drops what window creation recorded, so that the count of 1 below is the ping alone.
  g_seen.clear();
  // With 64-bit parameters, a wparam widened with its sign or an lparam widened without it would
  // come out different.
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
  // SendMessageW calls the window procedure directly, without the queue, so the handler's result
  // comes straight back.
  EXPECT_EQ(SendMessageW(hwnd, kAnswer, 0, 0), 1234);
  EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 4);
  // Only the message is sent; the window keeps its size. The width is in the low word, the height
  // in the high word.
  SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(640, 480));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().id, plat::M_SIZE);
  EXPECT_EQ(g_seen.back().lparam, MAKELPARAM(640, 480));
}

// A handler that never touches `handled` claims nothing: every message gets
// the system's default, window creation included.
intptr_t Silent(plat::Window*, uint32_t, uintptr_t, intptr_t, bool*) {
  // This 0 must not pass for an answer: a WM_NCCREATE answered with 0 makes Windows give up the
  // creation. As nothing is written to the flag, it must already be false when the handler is
  // called.
  return 0;
}

TEST_F(Windows, HandlersThatClaimNothingGetTheDefaults) {
  plat::WindowParams params{"quiet", 40, 30, 320, 240, nullptr, nullptr, Silent};
  window_ = plat::window_create(params);
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(window_), WM_GETTEXTLENGTH, 0, 0), 5);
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
  // The exit code travels in wparam.
  EXPECT_EQ(queued[2].wparam, 5u);
  plat::Msg msg;
  // Quit is delivered once and does not stay in the queue.
  EXPECT_FALSE(plat::peek(&msg));
}

TEST_F(Windows, QueueWorksBeforeAnyWindowExists) {
  // Without a window the message goes to the thread's own queue, and no handler gets to see it.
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

namespace {

std::vector<Seen> g_input;
intptr_t RecordInput(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam,
                     bool* handled) {
  switch (id) {
    case plat::M_LBUTTONDOWN:
    case plat::M_LBUTTONUP:
    case plat::M_KEYDOWN:
    case plat::M_KEYUP:
    case plat::M_CHAR:
    case plat::M_COMMAND:
    case plat::M_MOUSEWHEEL:
    case plat::M_CLOSE:
      g_input.push_back({window, id, wparam, lparam});
      break;
    default:
      break;
  }
  *handled = false;
  return 0;
}

std::vector<uint32_t> Ids(const std::vector<Seen>& seen) {
  std::vector<uint32_t> ids;
  for (const Seen& s : seen) ids.push_back(s.id);
  return ids;
}

TEST(InputScript, ArrivesAsRealMessagesWhenItsTimeComes) {
  std::string dir = vktest::ScratchFolder("input");
  std::wstring path = vktest::Wide(dir.c_str()) + L"\\input.txt";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The first number is the due time in milliseconds. Line ends are mixed on purpose of coverage,
  // and the unknown "bogus" line must neither produce a message nor stop the lines after it.
  const char script[] =
      "# pointer first, then keys\r\n"
      "0 click 10 20\r\n"
      "0 key A\n"
      "5 menu 40001\n"
      "5 bogus 1\n"
      "7 wheel up\n"
      "9 quit\n";
  DWORD n;
  // One less than the array, to leave out the terminating zero.
  WriteFile(f, script, sizeof script - 1, &n, nullptr);
  CloseHandle(f);
  std::string path_utf8 = vktest::Utf8(path);
  plat::RunControl control;
  // Time advances through the sleep_ms calls below, to 5, 7 and 9, so what is due does not depend
  // on the speed of the machine.
  control.virtual_clock = true;
  control.input_path = path_utf8.c_str();
  plat::init(control);

  g_input.clear();
  plat::WindowParams params{"input", 40, 30, 320, 240, nullptr, nullptr, RecordInput};
  plat::Window* window = plat::window_create(params);
  ASSERT_NE(window, nullptr);
  Drain(true);
  std::vector<uint32_t> first = Ids(g_input);
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(g_input[0].id, plat::M_LBUTTONDOWN);
  EXPECT_EQ(g_input[0].wparam, 1u);  // the left button is down
  EXPECT_EQ(g_input[0].lparam, MAKELPARAM(10, 20));
  EXPECT_EQ(g_input[1].id, plat::M_LBUTTONUP);
  EXPECT_EQ(g_input[2].id, plat::M_KEYDOWN);
  EXPECT_EQ(g_input[2].wparam, static_cast<uintptr_t>('A'));
  // The low word is the repeat count 1, and the next byte is 0x1E, the scan code of the A key.
  EXPECT_EQ(g_input[2].lparam, 0x001E0001);
  // The key also types its character, through the ordinary translation.
  EXPECT_EQ(std::count(first.begin(), first.end(), plat::M_CHAR), 1);
  // Counted rather than looked up by position, so the order of character and key release is left
  // open.
  EXPECT_EQ(std::count(first.begin(), first.end(), plat::M_KEYUP), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), plat::M_COMMAND), 0);  // not yet due

  g_input.clear();
  plat::sleep_ms(5);
  Drain(true);
  // The whole list is compared, which also shows that "bogus", due at the same time, produced
  // nothing.
  ASSERT_EQ(Ids(g_input), std::vector<uint32_t>{plat::M_COMMAND});
  EXPECT_EQ(g_input[0].wparam, 40001u);

  g_input.clear();
  plat::sleep_ms(2);
  Drain(true);
  ASSERT_EQ(Ids(g_input), std::vector<uint32_t>{plat::M_MOUSEWHEEL});
  // One notch is 120 and sits in the high word, positive for up. The low word is 0 because no key
  // or button is held.
  EXPECT_EQ(g_input[0].wparam, 120u << 16);
  // The wheel line names no place, so the pointer is expected where the click left it.
  POINT at{10, 20};  // the wheel comes in screen coordinates, as on Win32
  ClientToScreen(reinterpret_cast<HWND>(window), &at);
  EXPECT_EQ(g_input[0].lparam, MAKELPARAM(at.x, at.y));

  // "quit" closes the window; unhandled, the system destroys it.
  g_input.clear();
  plat::sleep_ms(2);
  Drain(true);
  EXPECT_EQ(Ids(g_input), std::vector<uint32_t>{plat::M_CLOSE});
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(window)));

  // These settings hold for the whole process, so the defaults are put back for the tests that
  // follow.
  plat::init(plat::RunControl{});
  vktest::RemoveTree(dir);
}

}  // namespace
