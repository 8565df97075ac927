// The capture buffer itself: its block, capture on and off, saving and loading
// it on the card, sending it line by line, the viewer's line reader and the
// buffer editor's block allocator.
#include "firmware/apps/terminal/capture.h"

#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/block_allocator.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/ui/ui_kit.h"

uint8_t* capture_data = nullptr;
uint32_t capture_capacity = 0;
uint32_t capture_length = 0;
uint8_t capture_unsaved_flag = 0;
char capture_path[65] = "SD:/CAPTURE.TXT";

uint32_t send_position = 0;
uint32_t send_next_ms = 0;

namespace {

uint32_t block_sizes[5];

}  // namespace

// ---- The buffer -----------------------------------------------------------------------

bool capture_buffer_alloc() {
  // An existing block is kept as it is, whatever its size, and its contents stay.
  if (capture_data) return true;
  // Sizes are tried from 131072 down by halves: 65536, 32768 and on to 2048, seven in all. The
  // first size that leaves CAPTURE_HEAP_SPARE free is taken. For example, with heap_room 70000,
  // 131072 + 8192 and 65536 + 8192 = 73728 are both too much, so 32768 is taken.
  uint32_t size = CAPTURE_LARGEST;
  for (uint8_t i = 0; i < CAPTURE_SIZES; i++, size /= 2) {
    if (heap_room() < size + CAPTURE_HEAP_SPARE) continue;
    uint8_t* block = static_cast<uint8_t*>(ram_alloc(size));
    // When ram_alloc refuses despite the room, the next smaller size is tried.
    if (!block) continue;
    capture_data = block;
    capture_capacity = size;
    capture_length = 0;
    capture_unsaved_flag = 0;
    return true;
  }
  return false;
}

bool capture_byte(uint8_t b) {
  // A full buffer refuses the byte, so capture_length never passes capture_capacity. The caller
  // decides what full means.
  if (capture_length >= capture_capacity) return false;
  capture_data[capture_length++] = b;
  capture_unsaved_flag = 1;
  return true;
}

void capture_buffer_clear() {
  capture_length = 0;
  capture_unsaved_flag = 0;
  // Clearing also drops the full mark that capture leaves behind.
  term.term_buffer_full = 0;
}

void capture_buffer_free() {
  // Everything returns to the no-block state. send_position is reset too, since it indexes the
  // freed block.
  ram_free(capture_data);
  capture_data = nullptr;
  capture_capacity = 0;
  capture_length = 0;
  capture_unsaved_flag = 0;
  send_position = 0;
}

// Bytes marked unsaved but with length 0 count as nothing to lose.
bool capture_buffer_unsaved() { return capture_unsaved_flag && capture_length != 0; }

uint8_t capture_percent() {
  if (capture_capacity == 0) return 0;
  // The product is taken in 64 bits before dividing. For example, 1000 of 2048 bytes gives 100000
  // / 2048 = 48.
  return static_cast<uint8_t>(static_cast<uint64_t>(capture_length) * 100 / capture_capacity);
}

// Only the listed results get their own text; any other, FILE_OK included, gets the general card
// error.
const char* capture_failure_text(FileResult result) {
  switch (result) {
    case FILE_NO_CARD: return "No SD card";
    case FILE_NOT_FOUND: return "File not found";
    case FILE_NO_FOLDER: return "No such directory";
    case FILE_BAD_NAME: return "Bad file name";
    default: return "SD card error";
  }
}

namespace {

// Writes in pieces of at most CAPTURE_PIECE, because file_write takes a uint8_t count, and stops
// at the first failure. For example, 600 bytes go as 255, 255 and 90.
FileResult write_buffer(uint8_t handle, void*) {
  FileResult r = FILE_OK;
  for (uint32_t at = 0; r == FILE_OK && at < capture_length; at += CAPTURE_PIECE) {
    uint32_t n = capture_length - at < CAPTURE_PIECE ? capture_length - at : CAPTURE_PIECE;
    r = file_write(handle, capture_data + at, static_cast<uint8_t>(n));
  }
  return r;
}

}  // namespace

FileResult capture_buffer_save(const char* path) {
  // The buffer is written whole beside the target first and then takes the old
  // file's place, so that no failure and no stop on the way loses both.
  FileResult r = file_save_whole(path, "CAPSAVE.TMP", HANDLE_GENERAL, write_buffer, nullptr);
  if (r != FILE_OK) return r;
  // The flag is cleared only after a whole save, so a failed save still leaves the buffer unsaved.
  capture_unsaved_flag = 0;
  return FILE_OK;
}

FileResult capture_buffer_load(const char* path, bool* cut_short) {
  if (cut_short) *cut_short = false;
  // Loading needs a block already there; it never allocates one.
  if (!capture_data) return FILE_FAILED;
  FileResult r = file_open(HANDLE_GENERAL, path, FILE_MODE_READ);
  if (r != FILE_OK) return r;
  // The length is reset only after the open succeeds, so a failed open leaves the buffer
  // untouched.
  capture_length = 0;
  FileResult result = FILE_OK;
  while (capture_length < capture_capacity) {
    uint32_t room = capture_capacity - capture_length;
    // Each read asks for at most 255 bytes and never more than the room left.
    uint8_t want = room < CAPTURE_PIECE ? static_cast<uint8_t>(room) : CAPTURE_PIECE;
    uint8_t got = 0;
    r = file_read(HANDLE_GENERAL, capture_data + capture_length, want, &got);
    // End of file, or a read that gives nothing, ends the load normally. Any other result stops
    // it, keeping what was read, and becomes the answer.
    if (r == FILE_END || (r == FILE_OK && got == 0)) break;
    if (r != FILE_OK) {
      result = r;
      break;
    }
    capture_length += got;
  }
  if (result == FILE_OK && capture_length >= capture_capacity && cut_short) {
    // Full: anything still to read did not fit.
    uint32_t left = 0;
    // The bytes left are asked for first. When that fails, a one-byte probe read decides whether
    // the file went on.
    if (file_available(HANDLE_GENERAL, &left) == FILE_OK) {
      *cut_short = left > 0;
    } else {
      uint8_t probe = 0, got = 0;
      *cut_short = file_read(HANDLE_GENERAL, &probe, 1, &got) == FILE_OK && got > 0;
    }
  }
  file_close(HANDLE_GENERAL);
  // Whatever was read now stands as the buffer's saved state, even after a failed read.
  capture_unsaved_flag = 0;
  return result;
}

// ---- Capture on and off -------------------------------------------------------------------

void capture_toggle() {
  // Turning capture off never touches the buffer.
  if (term.term_capture_on) {
    term.term_capture_on = 0;
    return;
  }
  if (!capture_buffer_alloc()) {
    show_message_wait_key("Capture", "Not enough memory", "for a buffer");
    return;
  }
  // A full buffer refuses capture, rather than turning it on only to report it full at once.
  if (capture_length >= capture_capacity) {
    show_message_wait_key("Capture", "The buffer is full.", "Save or clear it first.");
    return;
  }
  term.term_capture_on = 1;
  term.term_buffer_full = 0;
}

// ---- Sending ------------------------------------------------------------------------------------

void buffer_send_start() {
  term.term_sending = 1;
  send_position = 0;
  // Starting at the current time lets the first step send at once.
  send_next_ms = EmuMillis();
  // Capture goes off so that nothing is appended while the buffer is being read out.
  term.term_capture_on = 0;
}

void buffer_send_step_at(uint32_t now) {
  if (!term.term_sending) return;
  // The signed difference keeps the comparison right across a wrap of the millisecond counter.
  if (static_cast<int32_t>(now - send_next_ms) < 0) return;
  if (!capture_data || send_position >= capture_length) {
    term.term_sending = 0;
    return;
  }
  // The line end, looked for only as far as one piece reaches.
  uint32_t end = send_position;
  // The scan stops at CR, LF or the buffer's end, or after SEND_PIECE + 1 bytes. A distance of 65
  // marks a line longer than one piece.
  while (end < capture_length && end - send_position <= SEND_PIECE && capture_data[end] != 13 &&
         capture_data[end] != 10)
    end++;
  // A long line goes out 64 bytes a pass, with no Return and no pause. For example, a 150-byte
  // line is sent as 64, 64, then 22 followed by Return.
  if (end - send_position > SEND_PIECE) {
    for (uint8_t i = 0; i < SEND_PIECE; i++) terminal_send_byte(capture_data[send_position + i]);
    send_position += SEND_PIECE;
  } else {
    for (uint32_t i = send_position; i < end; i++) terminal_send_byte(capture_data[i]);
    send_position = end;
    // A CR, an LF or a CR LF counts as one line end. It is sent as KEY_RETURN, not as the byte,
    // and is followed by a 100 ms pause. A last line without an end gets no Return.
    if (end < capture_length) {
      send_position = end + 1;
      if (capture_data[end] == 13 && send_position < capture_length && capture_data[send_position] == 10)
        send_position++;
      terminal_send_key(KEY_RETURN);
      send_next_ms = now + SEND_LINE_PAUSE;
    }
  }
  if (send_position >= capture_length) term.term_sending = 0;
}

void buffer_send_step() { buffer_send_step_at(EmuMillis()); }

void buffer_send_stop() { term.term_sending = 0; }

uint8_t buffer_send_percent() {
  if (capture_length == 0) return 0;
  // The position is clamped so that a buffer that became shorter still gives at most 100.
  uint32_t at = send_position < capture_length ? send_position : capture_length;
  return static_cast<uint8_t>(static_cast<uint64_t>(at) * 100 / capture_length);
}

// ---- Viewer line reader ----------------------------------------------------------------------

namespace {

constexpr uint8_t ESC_NONE = 0;
constexpr uint8_t ESC_START = 1;   // ESC seen
constexpr uint8_t ESC_Y2 = 2;      // ESC Y: two bytes to skip
constexpr uint8_t ESC_Y1 = 3;      // one left
constexpr uint8_t ESC_CSI = 4;     // ESC [: up to the final byte
constexpr uint8_t ESC_SKIP1 = 5;   // ESC ( or ESC ): one byte

// True when the byte belonged to an escape sequence.
bool escape_byte(BufferCursor* c, uint8_t b) {
  // The state lives in the cursor, so a sequence split across calls continues on the next line.
  // After ESC, a Y skips two more bytes, a [ runs to a final byte, and a ( or ) skips one. Any
  // other byte ends the sequence and is hidden too.
  switch (c->escape) {
    case ESC_START:
      c->escape = b == 'Y' ? ESC_Y2 : b == '[' ? ESC_CSI : (b == '(' || b == ')') ? ESC_SKIP1 : ESC_NONE;
      return true;
    case ESC_Y2: c->escape = ESC_Y1; return true;
    case ESC_Y1:
    case ESC_SKIP1: c->escape = ESC_NONE; return true;
    case ESC_CSI:
      // Parameter bytes stay hidden until a byte in 64..126 closes the sequence.
      if (b >= 64 && b <= 126) c->escape = ESC_NONE;
      return true;
    default:
      if (b == 27) {
        c->escape = ESC_START;
        return true;
      }
      return false;
  }
}

// Takes a CR, LF or CR LF at the cursor.
void take_line_end(BufferCursor* c) {
  // Used after a line filled to its width, so that a line end falling exactly at the wrap does not
  // give an extra empty line.
  if (c->position < capture_length && capture_data[c->position] == 13) {
    c->position++;
    if (c->position < capture_length && capture_data[c->position] == 10) c->position++;
  } else if (c->position < capture_length && capture_data[c->position] == 10) {
    c->position++;
  }
}

}  // namespace

bool buffer_next_line(BufferCursor* c, uint8_t width, char* line, uint8_t* length) {
  // The width is clamped to 80, so a line array of BUFFER_LINE_MAX is enough.
  if (width > BUFFER_LINE_MAX) width = BUFFER_LINE_MAX;
  uint8_t n = 0;
  *length = 0;
  // The length is already 0 when it answers false.
  if (!capture_data || c->position >= capture_length || width == 0) return false;
  while (c->position < capture_length) {
    uint8_t b = capture_data[c->position++];
    if (escape_byte(c, b)) continue;
    if (b == 13) {
      if (c->position < capture_length && capture_data[c->position] == 10) c->position++;
      *length = n;
      return true;
    }
    // LF and form feed (12) each end a line on their own.
    if (b == 10 || b == 12) {
      *length = n;
      return true;
    }
    // Backspace and DEL take back the last character of the line being built; the buffer keeps the
    // bytes.
    if (b == 8 || b == 127) {
      if (n > 0) n--;
      continue;
    }
    if (b == 9) {
      // A tab fills spaces up to the next multiple of 8, stopping at the width. For example, n = 3
      // fills to 8.
      do line[n++] = ' ';
      while (n % 8 != 0 && n < width);
    } else if (b < 32) {
      continue;
    } else {
      line[n++] = static_cast<char>(b);
    }
    // A full line ends here. For example, width 40 and 100 printable bytes give lines of 40, 40
    // and 20.
    if (n >= width) {
      take_line_end(c);
      *length = n;
      return true;
    }
  }
  // The buffer ended inside a line: it counts when anything was on it.
  *length = n;
  return n > 0;
}

// ---- The buffer editor's allocator -----------------------------------------------------------

void* term_block_hook(uint8_t slot, void* old_block, uint32_t size) {
  // block_sizes is handed to counted_block with each request, and term_block_size reports from the
  // same array.
  return counted_block(block_sizes, slot, old_block, size);
}

// Any slot from 5 upward reports 0.
uint32_t term_block_size(uint8_t slot) { return slot < 5 ? block_sizes[slot] : 0; }
