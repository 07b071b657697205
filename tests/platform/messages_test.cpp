/*
 * Checks the message queue, scripted input, dispatch to window procedures, and timers, using Win32
 * message layouts. The virtual clock makes scripted lines and timers fall due only when a test
 * sleeps, so each step can assert exactly what has arrived. Messages are taken out with peek, and
 * a window procedure sees queued ones only when the test passes them to dispatch. Some messages,
 * such as M_CREATE, reach the procedure directly and never show up in the queue.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless_control.h"
#include "tests/platform/temp_env.h"

namespace {

using namespace plat;

class Messages : public TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    RunControl control;
    control.virtual_clock = true;
    init(control);
  }
  // Empties the queue without dispatching, so no window procedure runs and nothing that dispatch
  // would add appears.
  static std::vector<Msg> Drain() {
    std::vector<Msg> all;
    Msg m;
    while (peek(&m)) all.push_back(m);
    return all;
  }
};

TEST_F(Messages, QuitComesInOrderInTheSameDrain) {
  post(nullptr, M_USER + 1, 1, 0);
  post(nullptr, M_USER + 2, 2, 0);
  post_quit(-1);
  post(nullptr, M_USER + 3, 3, 0);
  std::vector<Msg> all = Drain();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].id, M_USER + 1);
  EXPECT_EQ(all[1].id, M_USER + 2);
  EXPECT_EQ(all[2].id, M_QUIT);
  // The exit code travels in the unsigned wparam, so a negative one needs the cast back to int.
  EXPECT_EQ(static_cast<int>(all[2].wparam), -1);
  EXPECT_EQ(all[3].id, M_USER + 3);
  Msg m;
  EXPECT_FALSE(peek(&m));
}

TEST_F(Messages, InputScriptBecomesWin32Messages) {
  // Each line starts with its time in milliseconds of the virtual clock, followed by the action
  // and its arguments.
  ASSERT_EQ(headless::InjectInput("# comment\n"
                                  "0 move 5 6\n"
                                  "10 click 320 -2\n"
                                  "10 wheel up\n"
                                  "20 rclick 1 2\n"
                                  "20 wheel down\n"
                                  "30 key RETURN\n"
                                  "30 key up\n"
                                  "30 key q\n"
                                  "40 menu 40001\r\n"
                                  "50 quit\n"),
            0);
  struct Expect {
    uint32_t id;
    uintptr_t wparam;
    intptr_t lparam;
  };
  auto check = [](const std::vector<Msg>& got, const std::vector<Expect>& want, int at) {
    ASSERT_EQ(got.size(), want.size()) << "at " << at;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].id, want[i].id) << "at " << at << " #" << i;
      EXPECT_EQ(got[i].wparam, want[i].wparam) << "at " << at << " #" << i;
      EXPECT_EQ(got[i].lparam, want[i].lparam) << "at " << at << " #" << i;
    }
  };
  // The position is packed with y in the high 16 bits and x in the low 16, so (5, 6) gives
  // 0x00060005.
  check(Drain(), {{M_MOUSEMOVE, 0, 0x00060005}}, 0);  // before any window: window nullptr
  // One millisecond short of the lines marked 10.
  sleep_ms(9);
  EXPECT_TRUE(Drain().empty());

  // The window procedure is a plain function pointer, so its lambda cannot capture, and the record
  // has to be static. It is cleared because it would survive a repeated run of the test.
  static std::vector<uint32_t> seen;
  seen.clear();
  WindowParams params{"w",
                      0,
                      0,
                      640,
                      480,
                      nullptr,
                      nullptr,
                      [](Window*, uint32_t id, uintptr_t, intptr_t, bool* handled) -> intptr_t {
                        seen.push_back(id);
                        *handled = true;
                        return 0;
                      }};
  Window* w = window_create(params);
  // M_CREATE is delivered inside window_create, before the test has dispatched anything.
  ASSERT_EQ(seen, std::vector<uint32_t>{M_CREATE});

  sleep_ms(1);
  std::vector<Msg> at10 = Drain();
  // x = 320 is 0x0140 and y = -2 is 0xFFFE. Going through int32_t extends the sign, which a 64-bit
  // intptr_t would otherwise lose.
  const intptr_t p320 = static_cast<intptr_t>(static_cast<int32_t>(0xFFFE0140u));  // y = -2
  // One click line gives a move, a press and a release. The wheel line names no position and
  // reuses the last one; its step of 120 sits in the high half of wparam.
  check(at10,
        {{M_MOUSEMOVE, 0, p320},
         {M_LBUTTONDOWN, 1, p320},
         {M_LBUTTONUP, 0, p320},
         {M_MOUSEWHEEL, 120u << 16, p320}},
        10);
  for (const Msg& m : at10) {
    EXPECT_EQ(m.window, w);
    dispatch(m);
  }
  // The M_CREATE from before plus the four messages just dispatched.
  EXPECT_EQ(seen.size(), 5u);
  sleep_ms(10);
  // 0xFF88 is -120 in 16 bits, one step down.
  check(Drain(),
        {{M_MOUSEMOVE, 0, 0x00020001},
         {M_RBUTTONDOWN, 2, 0x00020001},
         {M_RBUTTONUP, 0, 0x00020001},
         {M_MOUSEWHEEL, 0xFF88u << 16, 0x00020001}},
        20);
  sleep_ms(10);
  // A release repeats the press's lparam with bits 30 and 31 set, which makes the 32-bit value
  // negative, hence the sign extension.
  auto up = [](uint32_t down) {
    return static_cast<intptr_t>(static_cast<int32_t>(down | 0xC0000000u));
  };
  // The low half is the repeat count 1, and bits 16 to 23 hold the scan code, 0x1C for Return. No
  // M_CHAR appears, because Drain does not dispatch the presses.
  check(Drain(),
        {{M_KEYDOWN, 0x0D, 0x001C0001},
         {M_KEYUP, 0x0D, up(0x001C0001)},
         {M_KEYDOWN, 0x26, 0x01480001},  // an arrow key is an extended key
         {M_KEYUP, 0x26, up(0x01480001)},
         {M_KEYDOWN, 'Q', 0x00100001},
         {M_KEYUP, 'Q', up(0x00100001)}},
        30);
  // This passes both 40 and 50, so one drain returns both lines in order. A scripted quit asks the
  // window to close and does not post M_QUIT.
  sleep_ms(20);
  check(Drain(), {{M_COMMAND, 40001, 0}, {M_CLOSE, 0, 0}}, 50);

  window_destroy(w);
  // Cleared after the destroy, so that only what the stale window receives would be recorded.
  seen.clear();
  dispatch(Msg{w, M_USER, 0, 0});  // a destroyed window gets nothing more
  EXPECT_EQ(seen, std::vector<uint32_t>{});
}

TEST_F(Messages, DispatchTypesCharactersAndClosesByDefault) {
  static std::vector<uint32_t> seen;
  seen.clear();
  WindowParams params{"w",
                      0,
                      0,
                      64,
                      64,
                      nullptr,
                      nullptr,
                      [](Window*, uint32_t id, uintptr_t, intptr_t, bool* handled) -> intptr_t {
                        seen.push_back(id);
                        // Leaves closing, and the system menu, to the system.
                        *handled = id != M_CLOSE && id != M_SYSCOMMAND;
                        return 0;
                      }};
  Window* w = window_create(params);
  ASSERT_EQ(headless::InjectInput("0 key Q\n0 key F5\n0 quit\n"), 0);
  std::vector<uint32_t> order;
  std::vector<uintptr_t> chars;
  Msg m;
  // Each message is dispatched before the next peek. Dispatching a key press is what produces its
  // M_CHAR, and that has to come ahead of the release already waiting.
  while (peek(&m)) {
    order.push_back(m.id);
    if (m.id == M_CHAR) chars.push_back(m.wparam);
    dispatch(m);
  }
  // The character comes between the key's press and release; F5 types none.
  EXPECT_EQ(order,
            (std::vector<uint32_t>{M_KEYDOWN, M_CHAR, M_KEYUP, M_KEYDOWN, M_KEYUP, M_CLOSE}));
  // The script names the key, not the character: Q without Shift types a small q.
  EXPECT_EQ(chars, std::vector<uintptr_t>{'q'});
  EXPECT_EQ(seen.back(), M_DESTROY);  // an unhandled close destroys the window
  window_destroy(w);                  // already gone: nothing more
  EXPECT_EQ(seen.back(), M_DESTROY);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), M_DESTROY), 1);

  seen.clear();
  Window* second = window_create(params);
  dispatch(Msg{second, M_SYSCOMMAND, 0xF060, 0});  // the system menu's Close
  // All of this happens within one dispatch call: the unhandled system command leads to a close,
  // and the unhandled close destroys the window.
  EXPECT_EQ(seen, (std::vector<uint32_t>{M_CREATE, M_SYSCOMMAND, M_CLOSE, M_DESTROY}));
}

// Timers tick as on Win32: only into an empty queue, missed ticks as one,
// restarted by a second start, silent once stopped.
TEST_F(Messages, TimersTickIntoAnEmptyQueueUntilStopped) {
  WindowParams params{"timers", 0, 0, 64, 64, nullptr, nullptr, nullptr};
  Window* w = window_create(params);
  // Removes anything left from creating the window, so the counts below start from an empty queue.
  Drain();
  auto ticks = [](const std::vector<Msg>& all, uintptr_t id) {
    return std::count_if(all.begin(), all.end(),
                         [id](const Msg& m) { return m.id == M_TIMER && m.wparam == id; });
  };
  window_start_timer(w, 7, 100);
  sleep_ms(99);
  EXPECT_EQ(ticks(Drain(), 7), 0);
  // Completes the first 100 ms, so the tick is due, but the message posted next must still be
  // returned first.
  sleep_ms(1);
  post(w, M_USER, 0, 0);
  std::vector<Msg> all = Drain();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, M_USER) << "a waiting message comes before the timer";
  EXPECT_EQ(all[1].id, M_TIMER);
  EXPECT_EQ(all[1].window, w);
  sleep_ms(350);
  // The clock went from 100 to 450 ms, past the ticks due at 200, 300 and 400.
  EXPECT_EQ(ticks(Drain(), 7), 1) << "missed ticks come as one";
  window_start_timer(w, 7, 500);
  sleep_ms(499);
  // With the old period of 100 ms still running, several ticks would have been due by now.
  EXPECT_EQ(ticks(Drain(), 7), 0) << "a restart counts from now";
  window_stop_timer(w, 7);
  sleep_ms(1000);
  EXPECT_EQ(ticks(Drain(), 7), 0);
  window_start_timer(w, 8, 10);
  window_destroy(w);
  sleep_ms(100);
  EXPECT_EQ(ticks(Drain(), 8), 0) << "a window's timers go with it";
}

TEST_F(Messages, BadInputLinesAreNamedAndSkipped) {
  std::string path = root_ + "/input.txt";
  WriteHostFile(path,
                "0 click 1 2\n"
                "soon click 1 2\n"
                "0 click 1\n"
                "0 key NOSUCHKEY\n"
                "0 wheel sideways\n"
                "0 menu -4\n"
                "0 dance\n"
                "\n"
                "0 key ESC\n");
  // The script is read during init, so the capture has to surround that call to catch the
  // complaints.
  testing::internal::CaptureStderr();
  RunControl control;
  control.virtual_clock = true;
  control.input_path = path.c_str();
  init(control);
  std::string errors = testing::internal::GetCapturedStderr();
  for (int line = 2; line <= 7; ++line)
    EXPECT_NE(errors.find(path + ":" + std::to_string(line) + ":"), std::string::npos)
        << line << "\n"
        << errors;
  EXPECT_EQ(errors.find(path + ":1:"), std::string::npos);
  EXPECT_EQ(errors.find(path + ":9:"), std::string::npos);
  std::vector<Msg> all = Drain();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3].id, M_KEYDOWN);
  EXPECT_EQ(all[3].wparam, 0x1Bu);
}

}  // namespace
