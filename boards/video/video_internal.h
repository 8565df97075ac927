// The video board's state and the functions its parts share. Everything here
// is guarded by video_lock unless said otherwise.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "boards/video/video_board.h"

// Command codes (firmware to board).
enum VideoCommand : uint8_t {
  VID_PUT_CHARS = 0x01, VID_PUT_COLOURS = 0x02, VID_SWAP_AT_CURSOR = 0x03, VID_PRINT_CHAR = 0x04,
  VID_SET_CURSOR = 0x05, VID_PEN_AT_CURSOR = 0x06,
  VID_CLEAR = 0x10, VID_REVERSE_SCREEN = 0x11, VID_SET_REVERSE = 0x12, VID_BORDER = 0x13,
  VID_CURSOR_ON = 0x14, VID_CURSOR_OFF = 0x15, VID_HOLD = 0x16, VID_COLUMNS = 0x17,
  VID_SAVE_BLOCK = 0x18, VID_RESTORE_BLOCK = 0x19,
  VID_SET_PEN = 0x20, VID_SET_CHARSET = 0x21, VID_PUT_SET_BITS = 0x22, VID_SET_BITS_RECT = 0x23,
  VID_PALETTE = 0x24, VID_ROW_BANKS = 0x25, VID_BORDER_COLOUR = 0x26, VID_MULTI_PEN = 0x27,
  VID_MULTI_RECT = 0x28, VID_PUT_MULTI = 0x29, VID_ROW_COLOURS = 0x2A, VID_SET_CYCLE = 0x2B,
  VID_CYCLE = 0x2C, VID_SPRITE_TRIGGER = 0x2D,
  VID_REPORTS = 0x30, VID_HELLO = 0x31, VID_READ_GLYPHS = 0x32, VID_LINK_STATS = 0x33, VID_CRC = 0x34,
  VID_SPRITE_STATE = 0x35, VID_SPRITE_MEM_READ = 0x36, VID_COLLISIONS = 0x37, VID_SPRITE_CRC = 0x38,
  VID_AUTO_ADVANCE = 0x40, VID_NEWLINE = 0x41, VID_MOVE_CURSOR = 0x43, VID_SCROLL_MODE = 0x44,
  VID_SCROLL_UP = 0x45,
  VID_PLOT = 0x50, VID_LINE = 0x51, VID_ELLIPSE = 0x52, VID_FLOOD_FILL = 0x53, VID_POLYGONS = 0x54,
  VID_DEF_CHAR = 0x60, VID_RESET_CHAR = 0x61, VID_DEF_GFX = 0x62, VID_BLANK_GFX = 0x63,
  VID_LOAD_CHARS = 0x64, VID_LOAD_GFX = 0x65, VID_COPY_CHARS = 0x66,
  VID_PLOT_CHAR = 0x70, VID_FILL_CELLS = 0x71, VID_MOVE_BLOCK = 0x72, VID_FILL_BLOCK = 0x73,
  VID_DOUBLE_BUFFER = 0x74, VID_FLIP = 0x75, VID_END_DOUBLE_BUFFER = 0x76, VID_ROTATE_ROWS = 0x77,
  VID_SCROLL_ROWS = 0x78, VID_SPRITE_MEM_WRITE = 0x79, VID_SPRITE_DEFINE = 0x7A, VID_SPRITE_MOVE = 0x7B,
  VID_SPRITE_AT = 0x7C, VID_SPRITE_MOTION = 0x7D, VID_SPRITE_ANIMATE = 0x7E, VID_SPRITE_ENABLE = 0x7F,
};

// Reply codes (board to firmware).
enum VideoReply : uint8_t {
  VID_REPLY_HELLO = 128, VID_REPLY_FRAME = 129, VID_REPLY_LINK_STATS = 130, VID_REPLY_GLYPHS = 131,
  VID_REPLY_CRC = 132, VID_REPLY_SPRITE_STATE = 133, VID_REPLY_SPRITE_MEM = 134,
  VID_REPLY_COLLISIONS = 135, VID_REPLY_SPRITE_CRC = 136, VID_REPLY_SPRITE_EVENTS = 137,
};

constexpr uint8_t VID_REPORT_FRAME = 1;
constexpr uint8_t VID_REPORT_COLLISIONS = 2;
constexpr uint8_t VID_REPORT_EVENTS = 4;

// What a handler made of a payload: taken, refused (counted in link_refused)
// or ignored (no effect, not counted).
enum class VideoResult : uint8_t { kTaken, kRefused, kIgnored };

struct VideoCycleChannel {
  uint8_t first, last, speed, direction, on, position, step;
};

constexpr uint16_t kReplyRingSize = 512;
constexpr size_t kPortInputLimit = 4096;  // port 2's input queue

// Everything a board reset returns to its power-on state.
struct VideoBoardState {
  // Link (3.101)
  uint8_t cpu_ready;
  uint8_t prestart_ring[256];
  uint8_t prestart_head, prestart_tail;
  uint8_t rx_frame[256];
  uint16_t rx_fill;
  uint8_t rx_in_frame;
  uint8_t board_reply_ring[kReplyRingSize];
  uint16_t reply_write, reply_read;
  uint16_t link_bad, link_refused, link_overrun, link_stray, link_full, link_held_lost, link_counter_p;
  uint32_t board_frame_count;
  uint8_t report_flags, hello_extra;
  uint8_t board_hold, hold_frames, hold_limit;
  uint8_t glyph_readback_set;
  uint16_t glyph_readback_next, glyph_readback_left;

  // Text screen (3.103)
  uint8_t videomem[1000], attrbmem[1000], cellflags[1000];
  uint8_t charRAM[2048], gfxRAM[2048];
  uint8_t xpos, ypos;
  uint8_t board_pen, board_pen_set, board_pen_multi, board_reverse, board_advance, board_scroll;
  int8_t row_fine[25];
  uint8_t border_request;
  uint8_t db_on, db_region[4];
  uint8_t db_chars[880], db_layers[880];

  // Shown cursor
  uint8_t cursor_on, cursor_show_x, cursor_show_y, blink_period, blink_phase, blink_count;

  // Palette (3.104)
  uint16_t board_palette[64];
  uint8_t border_colour;
  uint8_t row_bank[25], row_colour[25];
  VideoCycleChannel cycle_channels[8];

  // 80 columns: cell = row * 80 + column; setbits80 holds one bit a cell
  // (bit cell % 8 of byte cell / 8), 1 for the graphics set.
  uint8_t wide_mode;
  uint8_t chars80[2000], attrs80[2000], setbits80[250];
  uint8_t x80, y80, pen80, set80, reverse80, advance80, scroll80;
  uint8_t block_stack[4500];  // kept rectangles, packed one after another
  uint16_t block_stack_used, saved_block_count;
};

extern std::mutex video_lock;
extern std::condition_variable video_frame_cond;
extern VideoBoardState vb;

// Kept across resets.
extern uint64_t rx_total;
extern uint8_t rx_history[32];
extern uint32_t video_frame_count;
extern uint8_t frame320[320 * 200];
extern uint8_t frame640[640 * 200];
extern uint8_t frame_was_wide;
extern uint16_t splash_colours[64];

// ---- Link (video_link.cpp) ------------------------------------------------------
void EmuVideoBoardReset();
void EmuVideoBoardStart();
void EmuVideoBoardSendHello();
void EmuVideoBoardReceiveByte(uint8_t b);
void EmuVideoBoardExecute(const uint8_t* frame);
uint16_t EmuVideoReplyFree();
void EmuVideoBoardSend(uint8_t type, const uint8_t* payload, uint8_t n);
bool EmuVideoBoardNextReplyByte(uint8_t* out);
void EmuVideoGlyphReadback();
size_t EmuVideoPortRoom();  // bytes port 2's input can still take before a chunked reply is made
uint8_t EmuVideoBoardTick(uint8_t run);

// ---- Commands (video_commands.cpp) ----------------------------------------------
VideoResult EmuVideoCommand(uint8_t type, const uint8_t* p, uint8_t len);
uint32_t EmuCrc32(uint32_t crc, const uint8_t* data, size_t n);  // start with 0

// ---- Text screen (video_text.cpp) -------------------------------------------------
inline uint8_t ReversedColour(uint8_t c) {
  return static_cast<uint8_t>(((c >> 4) ^ 1) | (((c & 15) ^ 1) << 4));
}
uint8_t EmuVideoPenWritten();    // pen' (reversed while board_reverse is on)
uint8_t EmuVideoLayerWritten();  // lay'
void EmuVideoTextReset();
void EmuVideoPutChar(uint8_t c);
void EmuVideoNewLine();
void EmuVideoScrollUp();
void EmuVideoClear(uint8_t fill);
void EmuVideoCursorMove(uint8_t direction);
void EmuVideoMoveBlock(const uint8_t* p, uint8_t len);
void EmuVideoFillBlock(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last);
void EmuVideoRotateRows(uint8_t first, uint8_t n, int8_t k);
void EmuVideoScrollRows(uint8_t first, uint8_t n, int8_t fine, int8_t coarse);
void EmuVideoOpenDoubleBuffer(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void EmuVideoShowDoubleBuffer();
void EmuVideoCopyGlyphs(const uint8_t* src, int a, uint8_t* dst, int b, int n);

// ---- Rendering and palette (video_render.cpp) -----------------------------------
void EmuVideoPaletteReset();
void EmuVideoRenderFrame();
void EmuRenderLineText40(int line, uint8_t* out);
void EmuPaletteCycled(uint16_t out[64]);
bool EmuVideoCursorShown();

// ---- Idle screen and overlay (video_idle.cpp) -------------------------------------
void EmuVideoBoardIdleScreen();
void EmuVideoIdleWheel();
void EmuLinkErrorOverlay();
void EmuLinkErrorOverlay80(const char* text, size_t n);
extern const uint16_t splash_wheel[128];

// ---- Sprites (sprites.cpp; more in sprites.h) -------------------------------------
bool EmuSpriteCommand(uint8_t code, const uint8_t* p, uint8_t len);
bool EmuSpriteQuery(uint8_t code, const uint8_t* p, uint8_t len);
void EmuSpriteReports();
void EmuSpriteReset();
void EmuSpriteSetup(uint8_t line_has_sprites[25]);
void EmuSpriteLine(int line, uint8_t* out);
void EmuSpriteMotion(uint32_t frame);

// ---- Block pixels, lines, arcs and fills (blocks.cpp) ----------------------------
// Checks the payload as the command set requires, then draws on the block grid.
VideoResult EmuBlockCommand(uint8_t code, const uint8_t* p, uint8_t len);

// ---- 80 columns (eighty.cpp; the line renderer is in video_render.cpp) ------------
bool EmuText80Command(uint8_t code, const uint8_t* p, uint8_t len);  // false: refused
void EmuText80Reset();
void EmuRenderLineText80(int line, uint8_t* out);
// n cells from cell on: the character (unless ch < 0), the pen as written and set80.
void EmuText80Fill(int cell, int n, int ch);
void EmuText80MoveCells(int dst, int src, int n);  // all three planes, overlap-safe
void EmuText80SetBits(int cell, int n, uint8_t bit);
// n bits, least significant bit of each byte first; overlap-safe within one array.
void EmuBitCopy(uint8_t* dst, int dst_bit, const uint8_t* src, int src_bit, int n);
void EmuText80ScrollUp();
uint32_t EmuVideoScreenCrc();  // the 80-column state's digest
