// Encoders for ".rct" and ".rc8" pictures (the game maker's side of the
// picture codec in common/picture_codec.h).
//
// The stream keeps the decoder's rules: the first pixel is raw, every copy
// points backwards inside the part already decoded, runs end exactly at the
// last pixel and nothing follows. The match finder tries every displacement
// of the format's table at each pixel and takes the longest copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkpic {

// A picture as the tools handle it: unpadded rows, top to bottom.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  bool indexed = false;
  std::vector<uint8_t> bgr;      // 24-bit pictures: 3 bytes a pixel, blue, green, red
  std::vector<uint8_t> indices;  // 8-bit pictures: one palette index a pixel
  uint8_t palette[256][3] = {};  // 8-bit pictures: blue, green, red
  std::vector<uint8_t> alpha;    // opacity 0 (clear) to 255 (solid); empty when solid
};

// The compressed stream of `pixels` (width * height pixels of 3 or 1 bytes).
std::vector<uint8_t> EncodeStream(const uint8_t* pixels, int32_t width, int32_t height,
                                  int pixel_bytes);

// Complete 24-bit picture. An 8-bit image is expanded through its palette.
bool EncodeRct(const Image& image, std::vector<uint8_t>* out, std::string* error);
// Difference picture over `base`: pixels equal to the base's pixel become
// the key colour. `base_name` is stored as the file name to load the base by
// (with extension, without folder). Fails when a pixel that differs from the
// base is the key colour itself, which a difference picture cannot hold.
bool EncodeRctDifference(const Image& image, const Image& base, const std::string& base_name,
                         std::vector<uint8_t>* out, std::string* error);
// 8-bit palette picture. A 24-bit image with at most 256 colours gets a
// palette of its colours; more colours fail.
bool EncodeRc8(const Image& image, std::vector<uint8_t>* out, std::string* error);
// The transparency mask of an image with alpha: an 8-bit picture with the
// grey palette whose values are 255 - alpha (0 solid, 255 clear).
bool EncodeMask(const Image& image, std::vector<uint8_t>* out, std::string* error);

// Decodes ".rct" or ".rc8" bytes into an image (8-bit pictures stay
// indexed). `base`, when given, is merged into a difference picture.
bool DecodeToImage(const std::vector<uint8_t>& file, const Image* base, Image* out,
                   std::string* error);
// The base name stored in a difference picture ("" for other pictures).
std::string DifferenceBaseName(const std::vector<uint8_t>& file);

// 24-bit pixels of any image (8-bit ones through their palette).
std::vector<uint8_t> ToBgr(const Image& image);

}  // namespace vkpic
