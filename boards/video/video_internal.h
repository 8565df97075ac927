// The video board's state and the functions its parts share. Everything here
// is guarded by video_lock unless said otherwise.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "boards/video/video_board.h"
#include "protocol/crc32.h"
#include "protocol/video_protocol.h"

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

// ---- Text screens (text_screen.cpp) ------------------------------------------------
// One text screen of the board: its planes, cursor, pen and flags in vb. The
// 40- and 80-column screens are two of these, and one set of operations and
// one handler of the text commands serve both.
struct TextScreen {
  int cols;            // 40 or 80; 25 rows, cell = row * cols + column
  uint8_t* chars;
  uint8_t* colours;
  uint8_t* layers;     // a layer byte a cell (40 columns), or nullptr
  uint8_t* set_bits;   // one set bit a cell (80 columns: bit cell % 8 of byte cell / 8), or nullptr
  uint8_t* x;
  uint8_t* y;
  uint8_t* pen;
  uint8_t* set;
  uint8_t* multi;      // the multicolour pen (40 columns), or nullptr
  uint8_t* reverse;
  uint8_t* advance;
  uint8_t* scroll;
  bool short_payload_ignored;  // a payload too short for its command is ignored, not read as zeros
  int cells() const { return cols * 25; }
};
extern const TextScreen text40;  // videomem, attrbmem, cellflags, xpos, ypos, board_pen ...
extern const TextScreen text80;  // chars80, attrs80, setbits80, x80, y80, pen80 ...

inline uint8_t ReversedColour(uint8_t c) {
  return static_cast<uint8_t>(((c >> 4) ^ 1) | (((c & 15) ^ 1) << 4));
}
uint8_t EmuTextPenWritten(const TextScreen& s);    // the pen, reversed while the reverse flag is on
uint8_t EmuTextLayerWritten(const TextScreen& s);  // the set, with the multicolour pen where there is one
// Layer bytes (or set bits: bit 0 of the layer) of n cells; EmuTextSetBits
// changes only the set bit and keeps the multicolour bits.
void EmuTextSetLayers(const TextScreen& s, int cell, int n, uint8_t layer);
void EmuTextSetBits(const TextScreen& s, int cell, int n, uint8_t bit);
// n cells from cell on: the character (unless ch < 0), the pen and the layer as written.
void EmuTextFill(const TextScreen& s, int cell, int n, int ch);
void EmuTextPutPlain(const TextScreen& s, int cell, const char* text, int n);  // colour 0, layer 0
void EmuTextMoveCells(const TextScreen& s, int dst, int src, int n);        // all three planes, overlap-safe
// n bits, least significant bit of each byte first; overlap-safe within one array.
void EmuBitCopy(uint8_t* dst, int dst_bit, const uint8_t* src, int src_bit, int n);
void EmuTextScrollUp(const TextScreen& s);
void EmuTextNewLine(const TextScreen& s);
void EmuTextPutChar(const TextScreen& s, uint8_t c);
void EmuTextCursorMove(const TextScreen& s, uint8_t direction);
void EmuTextMoveBlock(const TextScreen& s, const uint8_t* p, uint8_t len);
void EmuTextFillBlock(const TextScreen& s, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first,
                      uint8_t last);
// The text, cursor, pen and block commands that both screens have (the block
// stack is the 80-column screen's alone); a code not among them is refused.
VideoResult EmuTextCommand(const TextScreen& s, uint8_t code, const uint8_t* p, uint8_t len);

// ---- 40-column text screen (video_text.cpp) ---------------------------------------
void EmuVideoTextReset();
void EmuVideoClear(uint8_t fill);  // also drops the double buffer and the fine scroll
void EmuVideoRotateRows(uint8_t first, uint8_t n, int8_t k);
void EmuVideoScrollRows(uint8_t first, uint8_t n, int8_t fine, int8_t coarse);
void EmuVideoOpenDoubleBuffer(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void EmuVideoShowDoubleBuffer();
void EmuVideoCopyGlyphs(const uint8_t* src, int a, uint8_t* dst, int b, int n);

// ---- Rendering and palette (video_render.cpp) -----------------------------------
void EmuVideoPaletteReset();
void EmuVideoRenderFrame();
void EmuRenderLineText40(int line, uint8_t* out);
void EmuRenderLineFull(int line, uint8_t* out);  // the text line, then the sprites on it
void EmuPaletteCycled(uint16_t out[64]);
bool EmuVideoCursorShown();

// ---- Idle screen and overlay (video_idle.cpp) -------------------------------------
void EmuVideoBoardIdleScreen();
void EmuVideoIdleWheel();
void EmuLinkErrorOverlay();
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
// The 80-column screen's commands: the block stack here, the rest on text80.
bool EmuText80Command(uint8_t code, const uint8_t* p, uint8_t len);  // false: refused
void EmuText80Reset();
void EmuRenderLineText80(int line, uint8_t* out);
uint32_t EmuVideoScreenCrc();  // the 80-column state's digest
