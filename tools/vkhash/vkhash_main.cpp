// vkhash: prints the name hashes of each argument:
//   plain   CRC-32 of the text's bytes (script functions, variables, events)
//   member  hash of the lower-cased name (archive members, folder lookups)
//   object  hash of the object key: the upper-cased base name without its
//           extension, plus ".VKO" (compiled script objects)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/name_hash.h"
#include "platform/platform.h"

namespace {

constexpr size_t kObjectNameSize = 128;

std::string FromArgument(const char* text) {
#ifdef _WIN32
  return text;
#else
  std::vector<char> out(std::strlen(text) * 2 + 4);
  if (plat::utf8_to_cp932(text, out.data(), out.size()) < 0) return {};
  return out.data();
#endif
}

std::string ToConsole(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  std::vector<char> out(text.size() * 3 + 4);
  if (plat::cp932_to_utf8(text.c_str(), out.data(), out.size()) < 0) return text;
  return out.data();
#endif
}

// The base name without folders and extension, ".VKO" appended, upper-cased,
// at most 127 bytes.
std::string ObjectKeyName(const std::string& name) {
  std::string base = vk::BaseName(name.c_str());
  if (const char* dot = vk::FindLastChar(base.c_str(), '.')) base.resize(dot - base.c_str());
  base += ".vko";
  char key[kObjectNameSize];
  vk::CopyBounded(key, sizeof key, base.c_str());
  vk::UpperCp932(key);
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  plat::RunControl control;
  control.headless = true;
  plat::init(control);
  if (argc < 2) {
    std::fprintf(stderr, "usage: vkhash NAME...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::string name = FromArgument(argv[i]);
    if (name.empty()) {
      std::fprintf(stderr, "vkhash: %s: not expressible in code page 932\n", argv[i]);
      return 1;
    }
    std::string key = ObjectKeyName(name);
    std::printf("%s\n  plain  %08X\n  member %08X\n  object %08X  %s\n", argv[i],
                vk::NameHash(name.c_str()), vk::LowerNameHash(name.c_str()),
                vk::NameHash(key.c_str()), ToConsole(key).c_str());
  }
  return 0;
}
