// The video board, emulated on the host. The firmware reaches it only through
// frames written to serial port 2 and through pin 52 (reset and run); main
// installs the entry points below, and the window loop and the script runner
// read the picture and the state through the host views.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Link end and control loop ------------------------------------------------
void EmuVideoBoardInit();                                  // reset; main calls it once before the firmware starts
void EmuVideoBoardWrite(const uint8_t* data, size_t n);    // the port-2 writer
void EmuVideoBoardResetPin(int pin, uint32_t level, uint32_t* levels, uint32_t old_level);  // pin-52 rising edge
void EmuVideoBoardFrame();                                 // one board frame (60 a second)
void EmuVideoBoardResetLocked();                           // reset under the lock (the script's videoreset)
uint32_t EmuVideoFrameCount();                             // frames the host has run
uint64_t EmuVideoBytesReceived(uint8_t out[32]);           // last 32 bytes received, oldest first; total
// B, M, O, D, F and the bytes lost before the start (H), for EmuCheckLinkErrors
// (HostHooks::video_link_counters).
void EmuVideoLinkCounters(uint32_t counters[6]);

// ---- Host views ------------------------------------------------------------------
// wait: first wait until two more frames have run or 200 ms have passed.
void EmuCopyFrame320(uint8_t* out /*64000*/, bool wait);
bool EmuCopyFrame640(uint8_t* out /*128000 or null*/, bool wait);  // true when the last frame was 80 columns
void EmuVideoPalette64(uint32_t out[64]);                  // 0x00RRGGBB, bit-replicated from RGB565
void EmuVideoPalette16(uint32_t out[16], uint32_t* border);  // entries 0-15 and the border, TMDS-balanced
uint8_t EmuBorderColourIndex();
uint32_t EmuPaletteToRgb(uint16_t rgb565);                 // TMDS-balanced 0x00RRGGBB
uint8_t EmuTmdsBalancedNearest(uint8_t v);
uint32_t EmuRgb565ToRgb(uint16_t rgb565);                  // widened by bit replication

// The board's state for the script runner, fields in this order.
struct VideoBoardSnapshot {
  uint8_t characters[1000];
  uint8_t colours[1000];
  uint8_t layers[1000];
  uint8_t row_colours[25];
  uint8_t text_set[2048];      // row planes: row r of glyph g at r * 256 + g
  uint8_t graphics_set[2048];
  uint8_t border;              // border mode on
  int8_t fine_scroll[25];
  uint8_t started;
  uint8_t cursor_visible;      // shown cursor on and, when blinking, in its shown phase
  uint8_t cursor_column, cursor_row;
  uint32_t spare;              // always 0
  uint16_t link_counters[5];   // B, M, O, D, F
  uint8_t wide;                // 80 columns
  uint8_t chars80[2000];
  uint8_t colours80[2000];
};
void EmuVideoBoardSnapshot(VideoBoardSnapshot* out);

// The text-screen registers the script runner's state text needs beyond the
// snapshot: one line per field, "name:" and the bytes in lower-case hex, LF.
// Fields: videomem, attrbmem (the cell under the text cursor written as 0),
// charRAM, gfxRAM, xpos, ypos, border_request, row_fine, db_on, db_region,
// advance_reverse_scroll, cpu_ready. Taken under the video lock.
std::string EmuVideoBoardStateText();

