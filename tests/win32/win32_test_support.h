// Helpers of the Win32 backend tests: scratch folders, child processes of
// the test binary itself, reading back files.
#pragma once

// platform.h before <windows.h> (see platform/win32/win32_internal.h).
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Needs <windows.h> before it.
#include <mmsystem.h>

#include <string>
#include <utility>
#include <vector>

namespace vktest {

// A fresh, empty folder below the temporary folder (code page 932 path, no
// trailing backslash). Removed with everything in it by RemoveTree.
std::string ScratchFolder(const char* tag);
void RemoveTree(const std::wstring& folder);
void RemoveTree(const std::string& cp932_folder);

std::wstring Wide(const char* cp932);
std::string Utf8(const std::wstring& wide);

// Runs this test binary again with only `test` (a full "Suite.Name") and
// the given environment variables added; returns its exit code, or -1000
// when it could not be started or did not end within 60 s.
int RunSelf(const char* test, const std::vector<std::pair<std::string, std::string>>& env,
            const std::wstring& extra_args = std::wstring());

// The value of an environment variable of the C runtime, empty when unset.
std::string Env(const char* name);
void SetEnv(const char* name, const char* value);  // nullptr removes it

// The lines of a file (bytes as they are, without the line ends).
std::vector<std::string> ReadLines(const std::wstring& path);
std::string ReadAll(const std::wstring& path);

}  // namespace vktest
