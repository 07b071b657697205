// vkarc: packs a folder tree into a "VaskorArcV1.000" archive, lists,
// verifies and extracts archives.
//   vkarc pack DIR OUT.arc
//   vkarc list ARC
//   vkarc verify ARC
//   vkarc extract ARC DIR
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/vkarc/arc_writer.h"

namespace {

// Arguments arrive in the host's encoding; the platform layer takes code
// page 932. On Windows the arguments already are code page 932.
std::string FromArgument(const char* text) {
#ifdef _WIN32
  return text;
#else
  std::vector<char> out(std::string(text).size() * 2 + 4);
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

int Usage() {
  std::fprintf(stderr,
               "usage: vkarc pack DIR OUT.arc\n"
               "       vkarc list ARC\n"
               "       vkarc verify ARC\n"
               "       vkarc extract ARC DIR\n");
  return 2;
}

int Fail(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "vkarc: %s: %s\n", ToConsole(what).c_str(), ToConsole(error).c_str());
  return 1;
}

int List(const std::string& arc, bool print) {
  std::vector<vkarc::MemberInfo> members;
  std::string error;
  if (!vkarc::ReadArchive(arc, &members, &error)) return Fail(arc, error);
  if (print) {
    for (const auto& m : members)
      std::printf("%08X %10u %10u %s\n", m.nameHash, m.offset, m.size, ToConsole(m.name).c_str());
  } else {
    std::printf("%s: ok, %zu members\n", ToConsole(arc).c_str(), members.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plat::RunControl control;
  control.headless = true;
  plat::init(control);
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) {
    args.push_back(FromArgument(argv[i]));
    if (args.back().empty()) return Fail(argv[i], "not expressible in code page 932");
  }
  std::string error;
  if (command == "pack" && args.size() == 2) {
    if (!vkarc::PackFolder(args[0], args[1], &error)) return Fail(args[1], error);
    return 0;
  }
  if (command == "list" && args.size() == 1) return List(args[0], true);
  if (command == "verify" && args.size() == 1) return List(args[0], false);
  if (command == "extract" && args.size() == 2) {
    if (!vkarc::ExtractArchive(args[0], args[1], &error)) return Fail(args[0], error);
    return 0;
  }
  return Usage();
}
