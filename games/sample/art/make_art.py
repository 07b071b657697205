#!/usr/bin/env python3
"""Draws the sample game's pictures (gradients, shapes and block letters)
and writes them as PNG files next to this script. The PNGs are committed;
run this again only to change the art."""
import os
import struct
import zlib

W, H = 640, 480

FONT = {  # 5x7 block letters
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    ' ': ["00000"] * 7,
}


class Canvas:
    def __init__(self, w, h, alpha=False):
        self.w, self.h, self.alpha = w, h, alpha
        self.px = [[(0, 0, 0, 0 if alpha else 255)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c if len(c) == 4 else c + (255,)

    def vgradient(self, y0, y1, top, bottom):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
            for x in range(self.w):
                self.put(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.put(x, y, c)

    def circle(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def text(self, x, y, s, scale, c):
        for ch in s:
            for row, bits in enumerate(FONT[ch]):
                for col, b in enumerate(bits):
                    if b == '1':
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                  y + (row + 1) * scale, c)
            x += 6 * scale

    def png(self, path):
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for p in row:
                raw.extend(p if self.alpha else p[:3])
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        head = struct.pack(">IIBBBBB", self.w, self.h, 8, 6 if self.alpha else 2, 0, 0, 0)
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


def title():
    c = Canvas(W, H)
    c.vgradient(0, H, (16, 20, 60), (90, 40, 120))
    c.circle(500, 110, 60, (250, 240, 200))
    c.circle(525, 95, 55, (40, 28, 82))
    c.text(140, 170, "VASKOR", 10, (255, 255, 255))
    c.text(200, 270, "SAMPLE", 6, (255, 200, 230))
    c.text(230, 400, "CLICK", 4, (200, 200, 255))
    return c


def room():
    c = Canvas(W, H)
    c.rect(0, 0, W, 340, (230, 215, 180))
    for x0 in (40, 240, 440):
        c.vgradient(0, 0, (0, 0, 0), (0, 0, 0))
        for y in range(50, 230):
            t = (y - 50) / 180
            col = (int(120 + 80 * t), int(180 + 50 * t), 255)
            for x in range(x0, x0 + 160):
                c.put(x, y, col)
        c.rect(x0 + 78, 50, x0 + 82, 230, (120, 90, 60))
    c.rect(0, 340, W, H, (140, 95, 55))
    for y in range(340, H, 24):
        c.rect(0, y, W, y + 2, (110, 75, 45))
    return c


def beach():
    c = Canvas(W, H)
    c.vgradient(0, 260, (90, 150, 240), (250, 190, 150))
    c.circle(320, 250, 70, (255, 230, 120))
    c.vgradient(250, 360, (40, 110, 190), (30, 80, 160))
    c.vgradient(360, H, (240, 220, 170), (210, 180, 130))
    return c


def dusk():
    c = Canvas(W, H)
    c.vgradient(0, H, (50, 40, 70), (20, 20, 30))
    for i in range(60):
        x = (i * 97) % W
        y = (i * 53) % (H - 40)
        c.rect(x, y, x + 2, y + 30, (140, 140, 180))
    return c


def yuki():
    c = Canvas(200, 400, alpha=True)
    c.circle(100, 95, 70, (60, 40, 30))        # hair
    c.rect(30, 95, 170, 230, (60, 40, 30))
    c.circle(100, 105, 55, (250, 220, 200))    # face
    c.circle(78, 105, 7, (40, 60, 120))        # eyes
    c.circle(122, 105, 7, (40, 60, 120))
    c.rect(88, 135, 112, 139, (200, 90, 100))  # mouth
    for y in range(170, 400):                  # dress
        half = 40 + (y - 170) // 3
        c.rect(100 - half, y, 100 + half, y + 1, (200, 70, 90))
    c.rect(80, 160, 120, 180, (250, 220, 200))  # neck
    return c


def end():
    c = Canvas(W, H)
    c.text(230, 200, "END", 12, (255, 255, 255))
    return c


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in [("title", title), ("room", room), ("beach", beach), ("dusk", dusk),
                       ("yuki", yuki), ("end", end)]:
        draw().png(os.path.join(here, name + ".png"))
