// The timed input script reaching the game's window, also where no display
// can show one: a headless run on a machine without a display must play the
// same input (CMakeLists.txt runs this test a second time without DISPLAY).
#include <gtest/gtest.h>

#include <string>

#include "tests/win32/win32_test_support.h"

namespace {

bool g_clicked = false;
intptr_t OnInput(plat::Window*, uint32_t id, uintptr_t, intptr_t lparam, bool* handled) {
  if (id == plat::M_LBUTTONDOWN && lparam == MAKELPARAM(10, 20)) g_clicked = true;
  *handled = false;
  return 0;
}

TEST(InputScript, ClickReachesTheWindow) {
  std::string dir = vktest::ScratchFolder("input_click");
  std::wstring path = vktest::Wide(dir.c_str()) + L"\\input.txt";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const char text[] = "5 click 10 20\n";
  DWORD n;
  WriteFile(f, text, sizeof text - 1, &n, nullptr);
  CloseHandle(f);
  std::string path_utf8 = vktest::Utf8(path);
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  control.input_path = path_utf8.c_str();
  plat::init(control);

  g_clicked = false;
  plat::WindowParams params{"input", 40, 30, 320, 240, nullptr, nullptr, OnInput};
  plat::Window* window = plat::window_create(params);
  EXPECT_NE(window, nullptr);
  for (int turn = 0; turn < 50 && !g_clicked; ++turn) {
    plat::Msg msg;
    while (plat::peek(&msg)) plat::dispatch(msg);
    plat::sleep_ms(1);
  }
  EXPECT_TRUE(g_clicked);

  plat::window_destroy(window);
  plat::init(plat::RunControl{});
  vktest::RemoveTree(dir);
}

}  // namespace
