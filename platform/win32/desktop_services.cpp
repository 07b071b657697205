// Desktop services: the shell's verbs, the wallpaper and the console of the
// program (present when the standard handles are redirected).
#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"

namespace plat {

// Passes requests on to the Windows shell, the registry and the standard handles, keeping no state
// between calls. shell_open and desktop_set_wallpaper write their transcript line before they act,
// so a request that then fails is still logged. A null string is replaced by a default or, in
// console_write, ends the call.
bool shell_open(const char* verb, const char* target) {
  std::wstring wverb = win32::WidenLossy(verb ? verb : "open");
  std::wstring wtarget = win32::WidenLossy(target ? target : "");
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = wverb.c_str();
  info.lpFile = wtarget.c_str();
  info.nShow = SW_SHOWNORMAL;
  std::string line = std::string(verb ? verb : "") + " " + (target ? target : "");
  transcript("shell", line.c_str());
  return ShellExecuteExW(&info) != FALSE;
}

// Returns 0 when done, 3 if the registry key cannot be opened (nothing changed yet), 4 if Windows
// refuses the picture.
int desktop_set_wallpaper(const char* path, int style) {
  std::string line = std::to_string(style) + " " + (path ? path : "");
  transcript("wallpaper", line.c_str());
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return 3;
  // Style 1 gives tile 1, stretch 0; style 2 gives 0 and 2; other values give 0 and 0, a centred
  // picture.
  const wchar_t* tile = style == 1 ? L"1" : L"0";
  const wchar_t* stretch = style == 2 ? L"2" : L"0";
  RegSetValueExW(key, L"TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(tile),
                 2 * sizeof(wchar_t));
  RegSetValueExW(key, L"WallpaperStyle", 0, REG_SZ, reinterpret_cast<const BYTE*>(stretch),
                 2 * sizeof(wchar_t));
  RegCloseKey(key);
  // The picture is set last because Windows reads the two style values when it applies it.
  std::wstring wpath = win32::WidenLossy(path ? path : "");
  if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(wpath.c_str()),
                             SPIF_UPDATEINIFILE))
    return 4;
  return 0;
}

void console_write(const char* utf8_text, bool to_error) {
  HANDLE out = GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !utf8_text) return;
  DWORD written = 0;
  WriteFile(out, utf8_text, static_cast<DWORD>(std::strlen(utf8_text)), &written, nullptr);
}

}  // namespace plat
