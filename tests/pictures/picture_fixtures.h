// Synthetic pictures for the picture tests and the decode benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/vkpic/picture_encoder.h"

namespace vktest {

// A photograph-like 24-bit picture: smooth diagonal gradients with a soft
// highlight, small-amplitude noise on some pixels and flat patches.
inline vkpic::Image PhotoLike(int32_t w, int32_t h, uint32_t seed = 1) {
  vkpic::Image img;
  img.width = w;
  img.height = h;
  img.bgr.resize(size_t(w) * h * 3);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.bgr[(size_t(y) * w + x) * 3];
      int dx = x - w / 3, dy = y - h / 2;
      int light = 60 - (dx * dx + dy * dy) / (w + h + 1);
      int b = (x * 160) / w + (light > 0 ? light : 0);
      int g = (y * 120) / h + 40;
      int r = ((x + y) * 200) / (w + h) + 20;
      uint32_t n = next();
      if ((n & 7) == 0) {  // sensor noise on one pixel in eight
        int d = int((n >> 3) % 5) - 2;
        b += d;
        g -= d;
        r += d / 2;
      }
      p[0] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
      p[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
      p[2] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
    }
  }
  return img;
}

// Line art: flat fills, black outlines and a few coloured shapes.
inline vkpic::Image LineArt(int32_t w, int32_t h) {
  vkpic::Image img;
  img.width = w;
  img.height = h;
  img.bgr.assign(size_t(w) * h * 3, 0xF0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.bgr[(size_t(y) * w + x) * 3];
      int cx = x - w / 2, cy = y - h / 2;
      int rr = cx * cx + cy * cy, R = (h / 3) * (h / 3);
      if (rr < R) p[0] = 40, p[1] = 180, p[2] = 250;                 // filled disc
      if (rr > R - h / 2 && rr < R + h / 2) p[0] = p[1] = p[2] = 0;  // outline
      if ((x / 16 + y / 16) % 7 == 0 && y > h * 3 / 4) p[0] = 200, p[1] = 60, p[2] = 30;
      if (x == y || x == w - 1 - y) p[0] = p[1] = p[2] = 0;  // diagonal strokes
    }
  }
  return img;
}

// An 8-bit picture: a grey ramp with noise on a quarter of the pixels, and
// a palette of its own.
inline vkpic::Image PaletteArt(int32_t w, int32_t h) {
  vkpic::Image img;
  img.width = w;
  img.height = h;
  img.indexed = true;
  img.indices.resize(size_t(w) * h);
  for (int i = 0; i < 256; ++i) {
    img.palette[i][0] = uint8_t(i);
    img.palette[i][1] = uint8_t(255 - i);
    img.palette[i][2] = uint8_t(i * 7);
  }
  uint32_t state = 12345;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      int v = (x * 64) / w + (y * 64) / h;
      if (((state >> 16) & 3) == 0) v += int((state >> 20) % 3);
      img.indices[size_t(y) * w + x] = uint8_t(v);
    }
  }
  return img;
}

}  // namespace vktest
