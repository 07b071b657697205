// Desktop services without a desktop: nothing is ever started; what a person
// would have seen goes to the transcript.
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace plat {

bool shell_open(const char* verb, const char* target) {
  std::string line = std::string(verb ? verb : "") + " " + (target ? target : "");
  transcript("shell", line.c_str());
  return true;
}

int desktop_set_wallpaper(const char* path, int style) {
  std::string line = std::to_string(style) + " " + (path ? path : "");
  transcript("wallpaper", line.c_str());
  return 0;
}

void console_write(const char* utf8_text, bool to_error) {
  FILE* out = to_error ? stderr : stdout;
  std::fputs(utf8_text ? utf8_text : "", out);
  std::fflush(out);
}

}  // namespace plat
