// The engine's own picture formats: ".rct" (24-bit, complete or difference
// picture) and ".rc8" (8-bit palette picture), decoded from a byte buffer.
//
// Everything read from a file is distrusted: sizes are checked in 64 bits
// against the page cap and the bytes at hand, the base name of a difference
// picture is bounded and refused when it holds a folder, and a stream that
// breaks its own rules (runs past the end, copies from before the picture
// start or from pixels not yet decoded, ending early) stops at the first bad
// control; the pixels not reached stay black. The decoder never reads or
// writes outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Largest width or height of any page, and so of any picture.
constexpr uint32_t kPictureSizeCap = 16384;
// Largest pixel block of a decoded picture (as 24-bit rows), the page cap.
constexpr uint64_t kPictureMaxBytes = 256ull * 1024 * 1024;
// Longest difference base name kept (bytes, without the terminator).
constexpr size_t kPictureBaseNameMax = 259;
// The key colour of difference pictures: blue 0, green 0, red 255.
constexpr uint8_t kDifferenceKey[3] = {0, 0, 255};

constexpr size_t kPictureMagicSize = 8;
extern const uint8_t kMagicFullColour[kPictureMagicSize];  // complete ".rct"
extern const uint8_t kMagicDifference[kPictureMagicSize];  // difference ".rct"
extern const uint8_t kMagicPalette[kPictureMagicSize];     // ".rc8"

// Offsets of the fixed header fields.
constexpr size_t kPictureCommonHeaderSize = 20;  // magic, width, height, data size
constexpr size_t kPaletteHeaderSize = 788;       // common header + 256 * 3 palette bytes

enum class PictureFormat : uint8_t { None, FullColour, Difference, Palette };

enum class PictureStatus : uint8_t {
  Ok,         // decoded completely
  Malformed,  // the stream stopped at a bad control; the rest of the picture is black
  Truncated,  // fewer bytes than the header promises (a short read): try reading again
  Refused,    // not one of these formats, or a size out of range: no picture
};

enum class BaseNameState : uint8_t {
  None,      // complete or 8-bit picture
  Named,     // base_name holds a usable file name
  Unusable,  // too long, empty, or holding '\\', '/' or ':': treated as a missing base
};

struct PictureHeader {
  PictureFormat format = PictureFormat::None;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t data_size = 0;
  uint32_t stream_offset = 0;        // first byte of the compressed stream
  const uint8_t* palette = nullptr;  // 768 bytes blue, green, red (8-bit pictures)
  BaseNameState base_state = BaseNameState::None;
  char base_name[kPictureBaseNameMax + 1] = {};  // the base as far as it fits
};

// A decoded picture: rows top to bottom, each `stride` bytes, padding zero.
struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;              // 24 or 8
  int32_t stride = 0;            // 8-bit: width rounded up to 4; 24-bit: 3 * width rounded up to 4
  uint8_t* pixels = nullptr;     // stride * height bytes from CheckedCalloc
  uint8_t palette[256][4] = {};  // blue, green, red, 0 (8-bit pictures)
  BaseNameState base_state = BaseNameState::None;
  char base_name[kPictureBaseNameMax + 1] = {};
};

// The magic at the start of `data`, or None.
PictureFormat PictureMagic(const uint8_t* data, size_t size);

// Row length in bytes of a page or picture: 24-bit rows are 3 * width, 8-bit
// rows width bytes, both rounded up to a multiple of 4. 0 for bad arguments.
int32_t PictureStride(uint32_t width, int32_t bits);

// Reads and checks the header. Ok when the whole header and the promised
// stream are present; Truncated when the buffer is shorter; Refused for an
// unknown magic, a width or height of 0 or above kPictureSizeCap, or
// more than kPictureMaxBytes of pixels. `report`
// (may be null) receives a short text for the failures.
PictureStatus ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header,
                                char* report, size_t report_size);

// Decodes the stream of a checked header into `pixels`, a zero-filled buffer
// of stride * height bytes (stride at least the row length). Rows are
// spread to the stride and row padding left zero. Ok or Malformed.
PictureStatus DecodePictureInto(const PictureHeader& header, const uint8_t* data, uint8_t* pixels,
                                int32_t stride, char* report, size_t report_size);

// Header check and decode in one: on Ok and Malformed `out` holds a picture
// (free it with FreeRaster); on Truncated and Refused it holds nothing.
PictureStatus DecodePicture(const uint8_t* data, size_t size, Raster* out, char* report,
                            size_t report_size);
void FreeRaster(Raster* raster);

// Replaces every key-coloured pixel of a 24-bit picture by the base
// picture's pixel at the same place, over the area both pictures share.
void MergeDifference(uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                     const uint8_t* base, int32_t base_stride, int32_t base_width,
                     int32_t base_height);

// Displacements (dx, dy) of the back-copies, shared with the encoder.
struct Displacement {
  int8_t dx;
  int8_t dy;
};
extern const Displacement kFullColourDisplacements[32];
extern const Displacement kPaletteDisplacements[16];

}  // namespace vk
