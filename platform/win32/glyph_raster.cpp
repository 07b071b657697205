// Glyph raster of the Win32 backend: a GDI font selected into a memory DC
// with TA_CENTER | TA_TOP, a transparent background and black text, drawing
// with TextOutA into an 8-bit DIB section with a grey colour table. The
// caller's raster is copied into the DIB and back around each draw.
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace plat {

// Keeps one memory DC for the font's whole life, with the font selected from font_create on and a
// DIB added by the first font_draw. Later draws reuse that DIB or replace it through EnsureDib,
// and font_destroy undoes the selections before deleting. Drawing changes the shared DC and bits
// without a lock, so two threads must not draw with one Font at once.
struct Font {
  HFONT font;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old_bitmap;
  HGDIOBJ old_font;
  uint8_t* bits;
  int32_t dib_width, dib_height, dib_stride;
};

namespace {

// An 8-bit top-down DIB of at least width x height, made anew when smaller.
bool EnsureDib(Font* font, int32_t width, int32_t height) {
  // Both sides must fit. A new DIB takes exactly the requested size: after 100 x 20, a request for
  // 50 x 40 replaces it with 50 x 40.
  if (font->bitmap && font->dib_width >= width && font->dib_height >= height) return true;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  // A negative height puts the top row first in memory, matching the row order of the copies in
  // font_draw.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  // Entry i is grey level i, so raster bytes serve directly as indices and black text tends to 0.
  for (int i = 0; i < 256; ++i) {
    info.colours[i].rgbBlue = info.colours[i].rgbGreen = info.colours[i].rgbRed =
        static_cast<BYTE>(i);
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(font->dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  // Nothing in `font` has changed yet, so an earlier DIB stays usable.
  if (!bitmap || !bits) return false;
  HGDIOBJ previous = SelectObject(font->dc, bitmap);
  if (font->bitmap) {
    // Selecting the new bitmap has released the old one, which can now be deleted. The first time,
    // `previous` is the DC's own bitmap, kept for font_destroy to put back.
    DeleteObject(font->bitmap);
  } else {
    font->old_bitmap = previous;
  }
  font->bitmap = bitmap;
  font->bits = static_cast<uint8_t*>(bits);
  font->dib_width = width;
  font->dib_height = height;
  // DIB rows are padded to 4 bytes: a width of 13 gives a stride of 16.
  font->dib_stride = (width + 3) & ~3;
  SetDIBColorTable(font->dc, 0, 256, info.colours);
  return true;
}

}  // namespace

Font* font_create(const FontRequest& request) {
  LOGFONTA lf{};
  lf.lfHeight = request.height;
  lf.lfWidth = request.width;
  lf.lfWeight = request.weight;
  lf.lfItalic = request.italic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;  // 1: the face name decides
  if (request.face) {
    std::strncpy(lf.lfFaceName, request.face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  HFONT hfont = CreateFontIndirectA(&lf);
  if (!hfont) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(hfont);
    return nullptr;
  }
  Font* font = new Font{};
  font->font = hfont;
  font->dc = dc;
  font->old_font = SelectObject(dc, hfont);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  return font;
}

void font_destroy(Font* font) {
  if (!font) return;
  // GDI objects must not be deleted while selected, so the DC gets its original ones back first.
  SelectObject(font->dc, font->old_font);
  if (font->bitmap) {
    SelectObject(font->dc, font->old_bitmap);
    DeleteObject(font->bitmap);
  }
  DeleteDC(font->dc);
  DeleteObject(font->font);
  delete font;
}

// `length` counts bytes, not characters. On failure *cx and *cy are left untouched.
bool font_text_extent(Font* font, const char* text, size_t length, int32_t* cx, int32_t* cy) {
  if (!font) return false;
  SIZE size{};
  if (!GetTextExtentPoint32A(font->dc, text, static_cast<int>(length), &size)) return false;
  *cx = size.cx;
  *cy = size.cy;
  return true;
}

// `x` is the horizontal centre of the text and `y` its top, as set by the alignment in
// font_create.
void font_draw(Font* font, const char* text, size_t length, int32_t x, int32_t y, uint8_t* pixels,
               int32_t width, int32_t height, int32_t stride) {
  if (!font || !pixels || width <= 0 || height <= 0) return;
  if (!EnsureDib(font, width, height)) return;
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(font->bits + static_cast<int64_t>(row) * font->dib_stride,
                pixels + static_cast<int64_t>(row) * stride, static_cast<size_t>(width));
  }
  TextOutA(font->dc, x, y, text, static_cast<int>(length));
  // GDI may batch its calls; without the flush the copy below could read the bits before the text
  // is in them.
  GdiFlush();
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(pixels + static_cast<int64_t>(row) * stride,
                font->bits + static_cast<int64_t>(row) * font->dib_stride,
                static_cast<size_t>(width));
  }
}

bool load_font_file(const char* path) {
  return path && AddFontResourceA(path) > 0;
}

// The system counts loads of a font file, so each successful load_font_file needs its own unload
// with the same path.
void unload_font_file(const char* path) {
  if (path) RemoveFontResourceA(path);
}

}  // namespace plat
