// Glyph raster of the headless backend: FreeType outlines found through
// fontconfig, drawn with the contract of a GDI font in a memory DC
// (cell height = requested height, character width from lfWidth, strings
// centred on x with the cell top at y, binary ink set to 0).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/headless/headless_internal.h"

namespace plat {

struct Font {
  FT_Face face;
  int32_t height;
  int32_t ascent;  // pixels from the cell top to the baseline
  bool bold;
};

namespace {

FT_Library g_library = nullptr;
std::vector<std::string> g_app_fonts;  // UTF-8 host paths of load_font_file

FT_Library Library() {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library;
}

// Windows face names the scripts use and the installed family that stands
// in for each (compared after dropping spaces, ASCII letters lowered).
struct FaceAlias {
  const char* windows;  // UTF-8
  const char* family;
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳゴシック", "IPAGothic"},
    {"ＭＳ明朝", "IPAMincho"},
    {"ＭＳＰゴシック", "IPAPGothic"},
    {"ＭＳＰ明朝", "IPAPMincho"},
    {"ＭＳＵＩゴシック", "IPAPGothic"},
    {"msgothic", "IPAGothic"},
    {"msmincho", "IPAMincho"},
    {"mspgothic", "IPAPGothic"},
    {"mspmincho", "IPAPMincho"},
    {"msuigothic", "IPAPGothic"},
    {"ms明朝", "IPAMincho"},
    {"msゴシック", "IPAGothic"},
    {"msp明朝", "IPAPMincho"},
    {"mspゴシック", "IPAPGothic"},
};

std::string Squeezed(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == ' ') continue;
    if (utf8.compare(i, 3, "\xE3\x80\x80") == 0) {  // ideographic space
      i += 2;
      continue;
    }
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string FamilyFor(const char* face_cp932) {
  std::string utf8;
  if (!headless::ToUtf8(face_cp932, std::strlen(face_cp932), &utf8)) utf8 = "IPAGothic";
  const std::string key = Squeezed(utf8);
  for (const FaceAlias& alias : kAliases)
    if (key == alias.windows) return alias.family;
  return utf8.empty() ? std::string("IPAGothic") : utf8;
}

// The font file fontconfig picks for a family, preferring Japanese coverage.
bool MatchFile(const std::string& family, std::string* file, int* index) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

// Ascent and descent in font units, as GDI takes them (the OS/2 Windows
// metrics when present).
void CellMetrics(FT_Face face, int32_t* ascent, int32_t* descent) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
  } else {
    *ascent = face->ascender;
    *descent = -face->descender;
  }
  if (*ascent + *descent <= 0) {
    *ascent = face->units_per_EM;
    *descent = 0;
  }
}

// Unicode code point of one code page 932 character (1 or 2 bytes); 0 when
// it does not convert.
uint32_t CodePoint(const char* bytes, size_t length) {
  std::string utf8;
  if (!headless::ToUtf8(bytes, length, &utf8) || utf8.empty()) return 0;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (u[0] < 0x80) return u[0];
  if ((u[0] & 0xE0) == 0xC0 && utf8.size() >= 2) return ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
  if ((u[0] & 0xF0) == 0xE0 && utf8.size() >= 3)
    return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  if ((u[0] & 0xF8) == 0xF0 && utf8.size() >= 4)
    return ((u[0] & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F);
  return 0;
}

// Calls visit(glyph index) for every character of the string.
template <typename Visit>
void ForEachGlyph(Font* font, const char* text, size_t length, Visit visit) {
  size_t i = 0;
  while (i < length) {
    size_t n = vk::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
    const uint32_t cp = CodePoint(text + i, n);
    visit(FT_Get_Char_Index(font->face, cp));
    i += n;
  }
}

bool LoadGlyph(Font* font, FT_UInt index, bool render) {
  FT_Int32 flags = FT_LOAD_TARGET_MONO | (render ? FT_LOAD_RENDER : 0);
  if (font->bold) flags &= ~FT_LOAD_RENDER;
  if (FT_Load_Glyph(font->face, index, flags) != 0) return false;
  if (font->bold) {
    FT_GlyphSlot_Embolden(font->face->glyph);
    if (render && FT_Render_Glyph(font->face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  }
  return true;
}

int32_t Advance(Font* font, FT_UInt index) {
  if (!LoadGlyph(font, index, false)) return 0;
  return static_cast<int32_t>((font->face->glyph->advance.x + 32) >> 6);
}

void BlitMono(const FT_Bitmap& bitmap, int32_t left, int32_t top, uint8_t* pixels, int32_t width,
              int32_t height, int32_t stride) {
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
  // The part of the bitmap that lands inside the raster, found once.
  const int64_t row_first = std::max<int64_t>(0, -int64_t{top});
  const int64_t row_end = std::min<int64_t>(bitmap.rows, int64_t{height} - top);
  const int64_t col_first = std::max<int64_t>(0, -int64_t{left});
  const int64_t col_end = std::min<int64_t>(bitmap.width, int64_t{width} - left);
  for (int64_t row = row_first; row < row_end; ++row) {
    const unsigned char* bits = bitmap.buffer + row * bitmap.pitch;
    uint8_t* out = pixels + (top + row) * stride;
    for (int64_t col = col_first; col < col_end;) {
      const unsigned char byte = bits[col >> 3];
      if (byte == 0) {  // eight blank columns at once
        col = (col | 7) + 1;
        continue;
      }
      if (byte & (0x80 >> (col & 7))) out[left + col] = 0;
      ++col;
    }
  }
}

}  // namespace

Font* font_create(const FontRequest& request) {
  FT_Library library = Library();
  if (!library || request.height <= 0) return nullptr;
  std::string file;
  int index = 0;
  if (!MatchFile(FamilyFor(request.face ? request.face : ""), &file, &index)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) return nullptr;
  int32_t ascent = 0, descent = 0;
  CellMetrics(face, &ascent, &descent);
  const int64_t cell = ascent + descent;
  // The em in pixels that makes ascent + descent the requested height; the
  // horizontal em makes a half-width character `width` wide (as the
  // average width of the Japanese system faces is half their em).
  const int64_t em_y = static_cast<int64_t>(request.height) * face->units_per_EM * 64 / cell;
  const int64_t em_x = request.width > 0 ? static_cast<int64_t>(request.width) * 2 * 64 : em_y;
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(em_x), static_cast<FT_F26Dot6>(em_y), 72,
                       72) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  if (request.italic) {
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
    FT_Set_Transform(face, &shear, nullptr);
  }
  Font* font = new Font{};
  font->face = face;
  font->height = request.height;
  font->ascent =
      static_cast<int32_t>((static_cast<int64_t>(request.height) * ascent + cell / 2) / cell);
  font->bold = request.weight >= 600;
  return font;
}

void font_destroy(Font* font) {
  if (!font) return;
  FT_Done_Face(font->face);
  delete font;
}

bool font_text_extent(Font* font, const char* text, size_t length, int32_t* cx, int32_t* cy) {
  if (!font) return false;
  int32_t total = 0;
  ForEachGlyph(font, text, length, [&](FT_UInt index) { total += Advance(font, index); });
  *cx = total;
  *cy = font->height;
  return true;
}

void font_draw(Font* font, const char* text, size_t length, int32_t x, int32_t y, uint8_t* pixels,
               int32_t width, int32_t height, int32_t stride) {
  if (!font || !pixels) return;
  int32_t cx = 0, cy = 0;
  font_text_extent(font, text, length, &cx, &cy);
  int32_t pen = x - cx / 2;
  const int32_t baseline = y + font->ascent;
  ForEachGlyph(font, text, length, [&](FT_UInt index) {
    if (!LoadGlyph(font, index, true)) return;
    const FT_GlyphSlot slot = font->face->glyph;
    BlitMono(slot->bitmap, pen + slot->bitmap_left, baseline - slot->bitmap_top, pixels, width,
             height, stride);
    pen += static_cast<int32_t>((slot->advance.x + 32) >> 6);
  });
}

bool load_font_file(const char* path) {
  std::string host;
  if (!path || !headless::HostPath(path, &host) || !FcInit()) return false;
  if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(host.c_str())))
    return false;
  g_app_fonts.push_back(host);
  return true;
}

void unload_font_file(const char* path) {
  std::string host;
  if (!path || !headless::HostPath(path, &host)) return;
  bool found = false;
  for (size_t i = 0; i < g_app_fonts.size(); ++i) {
    if (g_app_fonts[i] == host) {
      g_app_fonts.erase(g_app_fonts.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
      break;
    }
  }
  if (!found) return;
  // fontconfig removes application fonts only all at once.
  FcConfigAppFontClear(nullptr);
  for (const std::string& other : g_app_fonts)
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(other.c_str()));
}

}  // namespace plat

// fontconfig's first match leaves a small block behind that nothing points
// to (even a bare FcInit and FcFontMatch does). It is the library's, once
// per process: the leak checker of sanitised builds is told to pass it.
#if defined(__SANITIZE_ADDRESS__)
#define VK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_LEAK_CHECKED 1
#endif
#endif
#ifdef VK_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
