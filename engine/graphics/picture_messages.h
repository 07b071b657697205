// Messages of picture loading, as code page 932 bytes. The text of each is in
// the comment above it; keep both in step.
#pragma once

namespace vk::msg {

#define VK_FILE_PREFIX \
  "\x83t\x83@\x83"     \
  "C\x83\x8B[%s]"  // ファイル[%s]
#define VK_IS_MISSING "\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1"  // が存在しません
#define VK_NOT_8BIT \
  "\x82\xCD"        \
  "8\x83r\x83"      \
  "b\x83g\x82\xC5\x82\xCD\x97L\x82\xE8\x82\xDC\x82\xB9\x82\xF1"  // は8ビットでは有りません
#define VK_SIZES_DIFFER                                                                     \
  "\x83y\x81[\x83W\x82\xCC\x91\xE5\x82\xAB\x82\xB3\x82\xF0\x82\xBB\x82\xEB\x82\xA6\x82\xE9" \
  "\x95K\x97v\x82\xAA\x97L\x82\xE8\x82\xDC\x82\xB7\x81"                                     \
  "B"  // ページの大きさをそろえる必要が有ります。

// 差分元画像[%s]が存在しません
inline constexpr char kDifferenceBaseMissing[] =
    "\x8D\xB7\x95\xAA\x8C\xB3\x89\xE6\x91\x9C[%s]" VK_IS_MISSING;
// PNG エラー
inline constexpr char kPngError[] = "PNG \x83G\x83\x89\x81[";
// page_create_file : ファイル[%s]が存在しません
inline constexpr char kPageCreateFileMissing[] = "page_create_file : " VK_FILE_PREFIX VK_IS_MISSING;
// page_create_file_withalfa : ファイル[%s]は8ビットでは有りません
inline constexpr char kWithAlfaMaskDepth[] =
    "page_create_file_withalfa : " VK_FILE_PREFIX VK_NOT_8BIT;
// page_create_file_withalfa : ページの大きさをそろえる必要が有ります。
inline constexpr char kWithAlfaMaskSize[] = "page_create_file_withalfa : " VK_SIZES_DIFFER;
// pic_unpack : ページが存在しません
inline constexpr char kPicUnpackPageMissing[] = "pic_unpack : \x83y\x81[\x83W" VK_IS_MISSING;
// pic_unpack : ファイル[%s]が存在しません
inline constexpr char kPicUnpackFileMissing[] = "pic_unpack : " VK_FILE_PREFIX VK_IS_MISSING;
// pic_unpack : ファイル[%s]を8bitページに転送しています
inline constexpr char kPicUnpackInto8Bit[] = "pic_unpack : " VK_FILE_PREFIX
                                             "\x82\xF0"
                                             "8bit\x83y\x81[\x83W\x82\xC9\x93]\x91\x97\x82\xB5"
                                             "\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
// pic_unpack : ファイル[%s]は8ビットでは有りません
inline constexpr char kPicUnpackMaskDepth[] = "pic_unpack : " VK_FILE_PREFIX VK_NOT_8BIT;
// pic_unpack : ページの大きさをそろえる必要が有ります。
inline constexpr char kPicUnpackMaskSize[] = "pic_unpack : " VK_SIZES_DIFFER;
// pic_len_x : ファイル[%s]が存在しません (pic_len_y uses it too)
inline constexpr char kPicLenMissing[] = "pic_len_x : " VK_FILE_PREFIX VK_IS_MISSING;
// 画像[%s]: (followed by the decoder's own report)
inline constexpr char kPicturePrefix[] = "\x89\xE6\x91\x9C[%s]: ";

#undef VK_FILE_PREFIX
#undef VK_IS_MISSING
#undef VK_NOT_8BIT
#undef VK_SIZES_DIFFER

}  // namespace vk::msg
