// Presentation on a real window with GDI: the update region is the
// window's own, M_PAINT comes from the system, and paints draw 1:1 into the
// paint DC between BeginPaint and EndPaint.
//
// Images are never handed to GDI as they are: the part that lies inside
// both the image and the client area is copied into a DIB of its own (rows
// aligned to 4 bytes, top-down), so that GDI never reads beyond the
// caller's buffer whatever its stride or the requested rectangle.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

std::mutex g_mutex;
std::unordered_map<HWND, PAINTSTRUCT>& Painting() {
  static auto* painting = new std::unordered_map<HWND, PAINTSTRUCT>;
  return *painting;
}
// The last read-back of each window's client area (see window_image).
std::unordered_map<HWND, std::vector<uint8_t>>& ReadBacks() {
  static auto* images = new std::unordered_map<HWND, std::vector<uint8_t>>;
  return *images;
}

HWND Handle(Window* window) {
  return reinterpret_cast<HWND>(window);
}

RECT ToRect(const PaintRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

// The paint DC of a window between begin_paint and end_paint, else nullptr.
HDC PaintDc(Window* window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  auto it = Painting().find(Handle(window));
  return it == Painting().end() ? nullptr : it->second.hdc;
}

RECT ClientRect(HWND hwnd) {
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  return client;
}

// The part of a paint that lands: source and target clipped alike.
struct Blit {
  int64_t sx, sy, dx, dy, width, height;
};

bool ClipBlit(const Image& image, const RECT& client, Blit* b) {
  if (b->sx < 0) {
    b->dx -= b->sx;
    b->width += b->sx;
    b->sx = 0;
  }
  if (b->sy < 0) {
    b->dy -= b->sy;
    b->height += b->sy;
    b->sy = 0;
  }
  b->width = std::min<int64_t>(b->width, image.width - b->sx);
  b->height = std::min<int64_t>(b->height, image.height - b->sy);
  if (b->dx < client.left) {
    b->sx += client.left - b->dx;
    b->width -= client.left - b->dx;
    b->dx = client.left;
  }
  if (b->dy < client.top) {
    b->sy += client.top - b->dy;
    b->height -= client.top - b->dy;
    b->dy = client.top;
  }
  b->width = std::min<int64_t>(b->width, client.right - b->dx);
  b->height = std::min<int64_t>(b->height, client.bottom - b->dy);
  return b->width > 0 && b->height > 0;
}

bool ImageIsUsable(const Image& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0) return false;
  if (image.bits == 8) return image.palette != nullptr && image.stride >= image.width;
  return image.bits == 24 && image.stride / 3 >= image.width;
}

}  // namespace

void window_invalidate(Window* window, const PaintRect* rect) {
  if (!window) return;
  RECT r;
  if (rect) r = ToRect(*rect);
  InvalidateRect(Handle(window), rect ? &r : nullptr, FALSE);
}

void window_validate(Window* window, const PaintRect* rect) {
  if (!window) return;
  RECT r;
  if (rect) r = ToRect(*rect);
  ValidateRect(Handle(window), rect ? &r : nullptr);
}

bool begin_paint(Window* window, PaintRect* update) {
  if (!window || !IsWindow(Handle(window)) || PaintDc(window)) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(window), &ps);
  if (!dc) return false;
  RECT visible;
  RECT client = ClientRect(Handle(window));
  if (!IntersectRect(&visible, &ps.rcPaint, &client)) visible = RECT{0, 0, 0, 0};
  if (update) *update = PaintRect{visible.left, visible.top, visible.right, visible.bottom};
  std::lock_guard<std::mutex> hold(g_mutex);
  Painting()[Handle(window)] = ps;
  return true;
}

void paint_image(Window* window, const Image& image, int32_t x, int32_t y, int32_t src_x,
                 int32_t src_y, int32_t width, int32_t height) {
  HDC dc = window ? PaintDc(window) : nullptr;
  if (!dc || !ImageIsUsable(image)) return;
  Blit b{src_x, src_y, x, y, width, height};
  if (!ClipBlit(image, ClientRect(Handle(window)), &b)) return;

  const int bytes_per_pixel = image.bits / 8;
  const size_t row_bytes = static_cast<size_t>(b.width) * bytes_per_pixel;
  const size_t stride = (row_bytes + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(b.height));
  for (int64_t row = 0; row < b.height; ++row) {
    const uint8_t* from = image.pixels + static_cast<size_t>(b.sy + row) * image.stride +
                          static_cast<size_t>(b.sx) * bytes_per_pixel;
    memcpy(pixels.data() + static_cast<size_t>(row) * stride, from, row_bytes);
  }

  // A BITMAPINFO with room for the 256 palette entries of an 8-bit image.
  std::vector<uint8_t> info_bytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(info_bytes.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = static_cast<LONG>(b.width);
  info->bmiHeader.biHeight = -static_cast<LONG>(b.height);  // top-down
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(image.bits);
  info->bmiHeader.biCompression = BI_RGB;
  if (image.bits == 8) {
    info->bmiHeader.biClrUsed = 256;
    memcpy(info->bmiColors, image.palette, 256 * sizeof(RGBQUAD));
  }
  SetDIBitsToDevice(dc, static_cast<int>(b.dx), static_cast<int>(b.dy), static_cast<DWORD>(b.width),
                    static_cast<DWORD>(b.height), 0, 0, 0, static_cast<UINT>(b.height),
                    pixels.data(), info, DIB_RGB_COLORS);
}

void paint_fill(Window* window, const PaintRect& rect, uint32_t colour) {
  HDC dc = window ? PaintDc(window) : nullptr;
  if (!dc) return;
  RECT r = ToRect(rect);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour & 0x00FFFFFF));
  if (!brush) return;
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void end_paint(Window* window) {
  if (!window) return;
  PAINTSTRUCT ps;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = Painting().find(Handle(window));
    if (it == Painting().end()) return;
    ps = it->second;
    Painting().erase(it);
  }
  EndPaint(Handle(window), &ps);
}

// The real window has its own size; the core's layout size changes nothing.
void window_set_paint_size(Window*, int32_t, int32_t) {}

// Reads the client area back from the window, 24-bit and top-down; the
// pixels stay valid until the next call for the window or its destruction.
bool window_image(Window* window, Image* out) {
  if (!window || !out || !IsWindow(Handle(window))) return false;
  HWND hwnd = Handle(window);
  RECT client = ClientRect(hwnd);
  const LONG width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC window_dc = GetDC(hwnd);
  if (!window_dc) return false;
  HDC memory_dc = CreateCompatibleDC(window_dc);
  void* bits = nullptr;
  HBITMAP dib =
      memory_dc ? CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  bool ok = false;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  if (dib && bits) {
    HGDIOBJ old = SelectObject(memory_dc, dib);
    ok = BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    if (ok) {
      std::lock_guard<std::mutex> hold(g_mutex);
      std::vector<uint8_t>& copy = ReadBacks()[hwnd];
      const uint8_t* from = static_cast<const uint8_t*>(bits);
      copy.assign(from, from + stride * static_cast<size_t>(height));
      *out = Image{width, height, 24, static_cast<int32_t>(stride), copy.data(), nullptr};
    }
    SelectObject(memory_dc, old);
  }
  if (dib) DeleteObject(dib);
  if (memory_dc) DeleteDC(memory_dc);
  ReleaseDC(hwnd, window_dc);
  return ok;
}

namespace win32 {

void PresentWindowDestroyed(HWND window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Painting().erase(window);
  ReadBacks().erase(window);
}

}  // namespace win32

}  // namespace plat
