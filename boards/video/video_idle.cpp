// Pictures the board makes by itself: the idle screen with its colour wheel
// while held in reset, and the link error counters once it runs.
#include <cstdio>
#include <cstring>

#include "boards/video/video_internal.h"
#include "rom/charsets/charsets.h"

// A grey ramp, then 15 ramps of 8 colours, each from dark to light in one hue,
// the ramps following each other round the colour circle.
const uint16_t splash_wheel[128] = {
    0x0000, 0x2124, 0x4A49, 0x6B6D, 0x9492, 0xB5B6, 0xDEDB, 0xFFFF,
    0x30C0, 0x61C0, 0x8280, 0xAB20, 0xD3E0, 0xFD25, 0xFDEC, 0xFE93,
    0x5800, 0x6000, 0x8000, 0xA800, 0xD000, 0xF965, 0xFB0C, 0xFCD3,
    0x3803, 0x6004, 0x8006, 0xA808, 0xD00A, 0xF96F, 0xFB13, 0xFCD7,
    0x3805, 0x6009, 0x800D, 0xA810, 0xD014, 0xF979, 0xFB1B, 0xFCDC,
    0x3007, 0x500C, 0x7010, 0x9015, 0xB01A, 0xD97F, 0xE31F, 0xECDF,
    0x1807, 0x280C, 0x4010, 0x5015, 0x601A, 0x897F, 0xAB1F, 0xC4DF,
    0x0807, 0x080C, 0x0810, 0x1015, 0x101A, 0x397F, 0x6B1F, 0xA4DF,
    0x0087, 0x00EC, 0x0150, 0x01B5, 0x021A, 0x2B7F, 0x649F, 0x9DDF,
    0x0147, 0x020C, 0x02F0, 0x03D5, 0x04BA, 0x2DFF, 0x667F, 0x9EFF,
    0x01C6, 0x030B, 0x044F, 0x0574, 0x06B8, 0x2FFD, 0x67FE, 0x9FFE,
    0x01C4, 0x0306, 0x0449, 0x056B, 0x06AE, 0x2FF3, 0x67F6, 0x9FF9,
    0x01C1, 0x0302, 0x0443, 0x0563, 0x06A4, 0x2FE9, 0x67EF, 0x9FF5,
    0x11C0, 0x1B00, 0x2440, 0x2D60, 0x36A0, 0x5FE5, 0x87EC, 0xAFF3,
    0x21C0, 0x3B00, 0x5440, 0x6D60, 0x86A0, 0xAFE5, 0xC7EC, 0xD7F3,
    0x39C0, 0x6300, 0x8440, 0xAD60, 0xD6A0, 0xFFE5, 0xFFE7, 0xFFE9,
};

namespace {
const char kVersionText[] = "3.1.19";
}

void EmuVideoBoardIdleScreen() {
  std::memset(vb.attrbmem + 400, 0, 200);
  uint8_t g = GLYPH_LOGO_FIRST;
  for (int row = 10; row <= 14; ++row) {
    for (int col = 18; col <= 21; ++col) {
      vb.videomem[row * 40 + col] = g++;
      vb.cellflags[row * 40 + col] = 0;
    }
  }
  for (int i = 0; i < 6; ++i) {
    vb.videomem[994 + i] = static_cast<uint8_t>(kVersionText[i]);
    vb.attrbmem[994 + i] = 0;
    vb.cellflags[994 + i] = 0;
  }
}

void EmuVideoIdleWheel() {
  uint32_t k = video_frame_count / 2;
  for (int j = 0; j < 40; ++j) {
    splash_colours[16 + j] = splash_wheel[8 + (k + 80 + j) % 120];
    uint8_t* px = frame320 + (80 + j) * 320;
    for (int x = 144; x <= 175; ++x) {
      if (px[x] == 1) px[x] = static_cast<uint8_t>(16 + j);
    }
  }
}

void EmuLinkErrorOverlay() {
  if ((vb.link_bad | vb.link_refused | vb.link_overrun | vb.link_stray | vb.link_full) == 0) return;
  char text[64];
  int n = std::snprintf(text, sizeof text, "B%u M%u O%u D%u F%u", unsigned{vb.link_bad},
                        unsigned{vb.link_refused}, unsigned{vb.link_overrun}, unsigned{vb.link_stray},
                        unsigned{vb.link_full});
  // Right-aligned on the top row (the row below the border while it is shown),
  // in the screen being shown.
  const TextScreen& screen = vb.wide_mode ? text80 : text40;
  if (n > screen.cols) n = screen.cols;
  int row = !vb.wide_mode && vb.border_request ? 1 : 0;
  EmuTextPutPlain(screen, row * screen.cols + (screen.cols - 1 - row) - (n - 1), text, n);
}
