// vkpic: converts between PNG and the engine's ".rct" / ".rc8" pictures.
//
//   vkpic encode IN.png OUT.rct [--base BASE] [--base-name NAME] [--no-mask]
//   vkpic encode IN.png OUT.rc8 [--no-mask]
//   vkpic decode IN.rct|IN.rc8 OUT.png [--base BASE] [--mask MASK]
//   vkpic info FILE
//
// encode: OUT's extension picks the format. With --base, OUT becomes a
// difference picture over BASE (a PNG or an .rct), stored under BASE's file
// name unless --base-name says otherwise. When IN has transparency, its mask
// is written next to OUT as NAME_.rc8 (0 solid, 255 clear), the name the
// engine looks for; --no-mask skips it.
// decode: --base merges a difference picture over its base; --mask (an
// 8-bit picture of the same size) becomes the PNG's alpha channel.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/picture_codec.h"
#include "tools/vkpic/picture_encoder.h"
#include "tools/vkpic/png_image.h"

namespace {

using vkpic::Image;

// Replaces the contents of out with the raw bytes. An empty file succeeds and gives an empty
// vector.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Changes ASCII letters only, so other bytes in a path and its length stay the same whatever the
// locale.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// Lower-case extension with its dot, or "" when there is none. A dot before the last slash belongs
// to a folder: "a.b/c" gives "", "x/C.RCT" gives ".rct".
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Relies on Extension keeping the length of the original text: "bg/ROOM.RCT" loses its last 4
// characters and becomes "bg/ROOM_.rc8".
std::string MaskPath(const std::string& out_path) {
  const std::string ext = Extension(out_path);
  return out_path.substr(0, out_path.size() - ext.size()) + "_.rc8";
}

// Returns the exit code 1, so that a command can report and leave in one statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "vkpic: %s\n", what.c_str());
  return 1;
}

// Loads a PNG, .rct or .rc8 picture.
bool LoadAny(const std::string& path, Image* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  // The extension alone decides: whatever is not ".png" goes to the picture decoder, with no base
  // to merge.
  if (Extension(path) == ".png") return vkpic::ReadPng(bytes, image, error);
  return vkpic::DecodeToImage(bytes, nullptr, image, error);
}

// Arguments after the command. The files keep their order, input before output, and an empty
// string means the option was not given.
struct Options {
  std::vector<std::string> files;
  std::string base, base_name, mask;
  bool no_mask = false;
};

// Starts at 2 because argv[1] is the command. The options are the same for every command; each
// command checks the number of files itself. False makes main print the usage.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value, whatever it looks like, and moves i past it
    // so the loop does not see it again. Fails when the option is the last argument.
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    if (a == "--base") {
      if (!value(&o->base)) return false;
    } else if (a == "--base-name") {
      if (!value(&o->base_name)) return false;
    } else if (a == "--mask") {
      if (!value(&o->mask)) return false;
    } else if (a == "--no-mask") {
      o->no_mask = true;
    } else if (a.rfind("--", 0) == 0) {
      // An unknown option is an error, not a file name. An argument with a single dash still
      // counts as a file.
      return false;
    } else {
      o->files.push_back(a);
    }
  }
  return true;
}

// The picture is encoded completely in memory before OUT is opened, so an encoding error leaves an
// existing OUT untouched. The mask comes last; if it fails, OUT has already been written.
int Encode(const Options& o) {
  if (o.files.size() != 2) return Fail("encode needs IN.png and OUT");
  std::string error;
  Image image;
  if (!LoadAny(o.files[0], &image, &error)) return Fail(error);
  const std::string ext = Extension(o.files[1]);
  std::vector<uint8_t> out;
  bool ok;
  // Has to be tested before the plain ".rct" case, which would otherwise take it and ignore the
  // base.
  if (ext == ".rct" && !o.base.empty()) {
    Image base;
    if (!LoadAny(o.base, &base, &error)) return Fail(error);
    // Only the file name is stored, as the base is kept without its folder: "art/room.png" becomes
    // "room.png". A name given with --base-name is passed on as typed.
    const std::string name = o.base_name.empty() ? FileName(o.base) : o.base_name;
    ok = vkpic::EncodeRctDifference(image, base, name, &out, &error);
  } else if (ext == ".rct") {
    ok = vkpic::EncodeRct(image, &out, &error);
  } else if (ext == ".rc8") {
    if (!o.base.empty()) return Fail("difference pictures are .rct only");
    ok = vkpic::EncodeRc8(image, &out, &error);
  } else {
    return Fail("OUT must end in .rct or .rc8");
  }
  if (!ok) return Fail(error);
  if (!WriteFile(o.files[1], out)) return Fail("cannot write " + o.files[1]);
  // Applies to both output formats. An empty alpha means a solid picture, which needs no mask.
  if (!image.alpha.empty() && !o.no_mask) {
    std::vector<uint8_t> mask;
    if (!vkpic::EncodeMask(image, &mask, &error)) return Fail(error);
    if (!WriteFile(MaskPath(o.files[1]), mask)) return Fail("cannot write the mask");
  }
  return 0;
}

int Decode(const Options& o) {
  if (o.files.size() != 2) return Fail("decode needs IN and OUT.png");
  std::string error;
  std::vector<uint8_t> bytes;
  if (!ReadFile(o.files[0], &bytes)) return Fail("cannot read " + o.files[0]);
  Image base;
  if (!o.base.empty() && !LoadAny(o.base, &base, &error)) return Fail(error);
  Image image;
  // A null base tells the decoder that nothing is to be merged; the address of the empty Image
  // would look like a real base.
  if (!vkpic::DecodeToImage(bytes, o.base.empty() ? nullptr : &base, &image, &error)) {
    return Fail(o.files[0] + ": " + error);
  }
  if (!o.mask.empty()) {
    Image mask;
    if (!LoadAny(o.mask, &mask, &error)) return Fail(error);
    // Equal sizes let the mask's indices pair one to one with the picture's pixels. A grey PNG
    // passes as well as an .rc8, since ReadPng returns it indexed.
    if (!mask.indexed || mask.width != image.width || mask.height != image.height) {
      return Fail("the mask must be an 8-bit picture of the same size");
    }
    // Undoes the inversion of EncodeMask: mask 0 becomes alpha 255 (solid), 64 becomes 191, 255
    // becomes 0 (clear). The indices are used directly, without looking at the mask's palette.
    image.alpha.resize(mask.indices.size());
    for (size_t i = 0; i < mask.indices.size(); ++i)
      image.alpha[i] = uint8_t(255 - mask.indices[i]);
  }
  std::vector<uint8_t> png;
  if (!vkpic::WritePng(image, &png, &error)) return Fail(error);
  if (!WriteFile(o.files[1], png)) return Fail("cannot write " + o.files[1]);
  return 0;
}

// Reads the header only and does not decode the pixels, so its success says nothing about the
// compressed stream.
int Info(const Options& o) {
  if (o.files.size() != 1) return Fail("info needs one file");
  std::vector<uint8_t> bytes;
  if (!ReadFile(o.files[0], &bytes)) return Fail("cannot read " + o.files[0]);
  vk::PictureHeader h;
  if (vk::ReadPictureHeader(bytes.data(), bytes.size(), &h, nullptr, 0) != vk::PictureStatus::Ok) {
    return Fail(o.files[0] + ": not a valid .rct or .rc8 picture");
  }
  const char* kind = h.format == vk::PictureFormat::Palette      ? "8-bit palette"
                     : h.format == vk::PictureFormat::Difference ? "24-bit difference"
                                                                 : "24-bit complete";
  std::printf("%s: %s, %u x %u, stream %u bytes", o.files[0].c_str(), kind, h.width, h.height,
              h.data_size);
  // The base name is printed for difference pictures only, the one kind that refers to another
  // file.
  if (h.format == vk::PictureFormat::Difference) std::printf(", base %s", h.base_name);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // The argc test comes first and guards the use of argv[1] below. Options are parsed before the
  // command is looked at, so a bad option gives the usage text even with an unknown command. Exit
  // codes are 2 for usage, 1 for a failed command and 0 for success.
  if (argc < 2 || !ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: vkpic encode IN.png OUT.rct|OUT.rc8 [--base BASE] [--base-name NAME] "
                 "[--no-mask]\n"
                 "       vkpic decode IN.rct|IN.rc8 OUT.png [--base BASE] [--mask MASK]\n"
                 "       vkpic info FILE\n");
    return 2;
  }
  const std::string command = argv[1];
  if (command == "encode") return Encode(o);
  if (command == "decode") return Decode(o);
  if (command == "info") return Info(o);
  return Fail("unknown command " + command);
}
