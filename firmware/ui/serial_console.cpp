// Serial console lines on port 0.
#include "firmware/ui/serial_console.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "firmware/ui/console.h"
#include "firmware/ui/ui_base.h"
#include "protocol/crc32.h"
#include "protocol/pins.h"

static char poll_line[161];
static uint8_t poll_length = 0;
static char key_line[48];
static uint8_t key_length = 0;

static void answer(const char* text) {
  Serial.print(text);
  Serial.print("\r\n");
}

void shadow_digests(uint32_t out[8]) {
  const ScreenShadow& s = screen_shadow;
  memset(out, 0, 8 * sizeof(uint32_t));
  out[0] = crc32_update(0, s.chars, 1000);
  out[1] = crc32_update(0, s.colours, 1000);

  uint8_t bits[125] = {};
  for (int i = 0; i < 1000; i++) {
    if (s.layers[i] & 1) bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  out[4] = crc32_update(0, bits, sizeof bits);

  uint32_t crc = 0;
  for (int i = 0; i < 64; i++) {
    uint8_t le[2] = {static_cast<uint8_t>(s.palette[i] & 0xFF), static_cast<uint8_t>(s.palette[i] >> 8)};
    crc = crc32_update(crc, le, 2);
  }
  crc = crc32_update(crc, s.row_banks, 25);
  crc = crc32_update(crc, &s.border, 1);
  out[5] = crc;

  crc = 0;
  for (int i = 0; i < 1000; i++) {
    uint8_t layer = s.layers[i] & 0xFE;
    crc = crc32_update(crc, &layer, 1);
  }
  crc = crc32_update(crc, s.row_colours, 25);
  out[6] = crc;

  crc = 0;
  for (int i = 0; i < 8; i++) {
    const CycleRange& r = s.cycles[i];
    uint8_t bytes[5] = {r.first, r.last, r.speed, r.direction, r.on};
    crc = crc32_update(crc, bytes, 5);
  }
  out[7] = crc;
}

// One line "<tag> " followed by the bytes in upper-case hexadecimal.
static void dump_hex_line(const char* tag, const uint8_t* bytes, size_t n) {
  static char line[8 + 2 * 512];
  size_t at = snprintf(line, sizeof line, "%s ", tag);
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n && at + 3 < sizeof line; i++) {
    line[at++] = digits[bytes[i] >> 4];
    line[at++] = digits[bytes[i] & 15];
  }
  line[at] = 0;
  answer(line);
}

void console_dump_screen() {
  const ScreenShadow& s = screen_shadow;
  answer("SCREEN");
  for (int row = 0; row < 25; row++) dump_hex_line("C", s.chars + row * 40, 40);
  for (int row = 0; row < 25; row++) dump_hex_line("A", s.colours + row * 40, 40);
  for (int row = 0; row < 25; row++) dump_hex_line("S", s.layers + row * 40, 40);
  uint8_t palette[128];
  for (int i = 0; i < 64; i++) {
    palette[i * 2] = static_cast<uint8_t>(s.palette[i] & 0xFF);
    palette[i * 2 + 1] = static_cast<uint8_t>(s.palette[i] >> 8);
  }
  dump_hex_line("P", palette, sizeof palette);
  uint8_t banks[26];
  memcpy(banks, s.row_banks, 25);
  banks[25] = s.border;
  dump_hex_line("B", banks, sizeof banks);
  dump_hex_line("R", s.row_colours, 25);
  static uint8_t glyphs[2048];
  for (uint8_t set = 0; set < 2; set++) {
    read_glyphs(set, 0, 256, glyphs);
    for (int line = 0; line < 8; line++) dump_hex_line(set ? "G" : "T", glyphs + line * 256, 256);
  }
  char text[32];
  snprintf(text, sizeof text, "CURSOR %u %u", s.cursor_x, s.cursor_y);
  answer(text);
  answer("END");
}

// Asked and done counts of the dumps asked for from other threads; several
// asked at once are served by one dump.
static std::atomic<uint32_t> dumps_asked{0};
static std::atomic<uint32_t> dumps_done{0};

uint32_t console_ask_dump() {
  uint32_t ticket = dumps_asked.fetch_add(1) + 1;
  EmuWakeFirmware();  // a firmware resting in a key wait serves it at once
  return ticket;
}

bool console_dump_done(uint32_t ticket) { return static_cast<int32_t>(dumps_done.load() - ticket) >= 0; }

void console_dump_service() {
  uint32_t asked = dumps_asked.load();
  if (asked == dumps_done.load()) return;
  console_dump_screen();
  dumps_done.store(asked);
}

void modem_flash_bridge(uint32_t idle_limit_ms) {
  // Hold the modem in its loader: pin 13 low while it powers up.
  flow_control_release();
  EmuPinMode(13, OUTPUT);
  EmuPinWrite(13, LOW);
  EmuPinWrite(8, LOW);
  EmuDelay(10);
  EmuPinWrite(8, HIGH);
  EmuDelay(100);
  flow_control_release();
  packet_reset();
  while (Serial1.available() > 0) Serial1.read();

  uint32_t last = EmuMillis();
  while (EmuMillis() - last < idle_limit_ms) {
    bool moved = false;
    while (Serial.available() > 0) {
      int b = Serial.read();
      if (b < 0) break;
      Serial1.write(static_cast<uint8_t>(b));
      moved = true;
    }
    while (Serial1.available() > 0) {
      int b = Serial1.read();
      if (b < 0) break;
      Serial.write(static_cast<uint8_t>(b));
      moved = true;
    }
    if (moved) last = EmuMillis();
  }
  modem_restart(20000);
}

static void crc_answer() {
  uint32_t mine[8];
  uint32_t board[8];
  shadow_digests(mine);
  if (!vid_crc(0xF3, board)) {
    answer("CRC NONE");
    return;
  }
  static const char* const names[8] = {"CELLS", "ATTRIBUTES", nullptr, nullptr, "SETS", "COLOURS", "MULTI", "CYCLES"};
  char text[64] = "CRC";
  for (int i = 0; i < 8; i++) {
    if (!((0xF3 >> i) & 1) || mine[i] == board[i]) continue;
    size_t at = strlen(text);
    snprintf(text + at, sizeof text - at, " %s", names[i]);
  }
  answer(strcmp(text, "CRC") == 0 ? "CRC SAME" : text);
}

static bool python_alive() { return python_links.python_alive && python_links.python_alive(); }

static void prompt_line(const char* line) {
  // Only a running interpreter takes the line; otherwise the driver still gets
  // its answer so that it never waits for one.
  if (python_alive() && python_links.repl_feed_line) {
    if (!ui_80()) hide_cursor();
    console_print(line);
    console_newline();
    python_links.repl_feed_line(line);
  }
  answer("READY");
}

static void poll_command(const char* line) {
  char text[96];
  if (strcmp(line, "!dump") == 0) {
    console_dump_screen();
  } else if (strcmp(line, "!link") == 0) {
    uint16_t c[8];
    if (vid_link_stats(c)) {
      snprintf(text, sizeof text, "LINK B%u M%u O%u D%u F%u H%u N%u P%u R%lu", c[0], c[1], c[2], c[3],
               c[4], c[5], c[6], c[7], static_cast<unsigned long>(vid_bad_reply_count()));
      answer(text);
    } else {
      answer("LINK NONE");
    }
  } else if (strcmp(line, "!reset") == 0) {
    restart_machine();
  } else if (strcmp(line, "!modemflash") == 0) {
    answer("FLASH LOADER");
    modem_flash_bridge(20000);
    answer("READY");
  } else if (strcmp(line, "!crc") == 0) {
    crc_answer();
  } else if (strcmp(line, "!cts") == 0) {
    answer(EmuPinRead(PIN_VIDEO_READY) == 1 ? "CTS HIGH" : "CTS LOW");
  } else if (strcmp(line, "!mem") == 0) {
    unsigned long room = heap_room();
    snprintf(text, sizeof text, "MEM %lu %lu %lu", room, room, 0ul);
    answer(text);
  } else {
    prompt_line(line);
  }
}

// Takes port 0's bytes into line (room for size bytes with its end) up to the
// end of a line, dropping CRs and what does not fit: true with a whole line
// (length back at 0 for the next), false when the port ran dry first.
static bool take_line(char* line, uint8_t size, uint8_t& length) {
  while (Serial.available() > 0) {
    int b = Serial.read();
    if (b < 0) break;
    if (b == '\r') continue;
    if (b == '\n') {
      line[length] = 0;
      length = 0;
      return true;
    }
    if (length < size - 1) line[length++] = static_cast<char>(b);
  }
  return false;
}

void console_poll() {
  while (take_line(poll_line, sizeof poll_line, poll_length)) poll_command(poll_line);
}

static int hex_value(char c) {
  return c <= '9' ? c - 48 : (c | 0x20) - 87;
}

static void key_command(const char* line) {
  if (strcmp(line, "!reset") == 0) {
    restart_machine();
    return;
  }
  if (strncmp(line, "!k ", 3) != 0) return;
  const char* p = line + 3;
  for (;;) {
    while (*p == ' ') p++;
    if (p[0] == 0 || p[1] == 0) break;  // a single digit left over is ignored
    key_buffer_put(static_cast<uint8_t>(hex_value(p[0]) * 16 | hex_value(p[1])));
    p += 2;
  }
  answer("READY");
}

void console_poll_keys() {
  console_dump_service();
  // One line a call: a statement sent right after a key line must stay for
  // the main menu, which hands such a line to the prompt.
  if (take_line(key_line, sizeof key_line, key_length)) key_command(key_line);
}

uint8_t console_key_line_length() { return key_length; }
