// The test runner gives wine a sound device (a null sink), so that the
// sound engine can open DirectSound under test.
#include <gtest/gtest.h>

#include "tests/win32/win32_test_support.h"
// DirectSound's header needs <windows.h> and <mmsystem.h> first.
#include <dsound.h>

namespace {

TEST(SoundDevice, DirectSoundOpensWithTheRunnersSoundServer) {
  if (vktest::Env("PULSE_SERVER").empty())
    GTEST_SKIP() << "no sound server (scripts/win32-test.sh starts one)";
  IDirectSound* sound = nullptr;
  HRESULT hr = DirectSoundCreate(nullptr, &sound, nullptr);
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  EXPECT_TRUE(SUCCEEDED(sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY)));
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  EXPECT_TRUE(SUCCEEDED(sound->CreateSoundBuffer(&desc, &primary, nullptr)));
  if (primary) primary->Release();
  sound->Release();
}

}  // namespace
