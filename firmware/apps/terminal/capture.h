// VelkaTerm's capture buffer: one text buffer in firmware memory that received
// bytes are appended to while capture is on, and the "Files and Transfers"
// dialog over it (view, edit, save, load, send line by line, clear, the
// transfer protocol, downloads and uploads). The buffer lives from its first
// use until the terminal ends. Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

// ---- The buffer -------------------------------------------------------------------
constexpr uint32_t CAPTURE_LARGEST = 131072;  // first size tried; halved down to 2048
constexpr uint8_t CAPTURE_SIZES = 7;
constexpr uint32_t CAPTURE_HEAP_SPARE = 8192;  // left free beside the buffer
constexpr uint8_t CAPTURE_PIECE = 255;         // bytes a file read or write moves

extern uint8_t* capture_data;      // null while there is no block
extern uint32_t capture_capacity;  // 0 while there is no block
extern uint32_t capture_length;
extern uint8_t capture_unsaved_flag;  // set by captured bytes, cleared by save, load, clear
extern char capture_path[65];         // remembered between uses: "SD:/CAPTURE.TXT"

bool capture_buffer_alloc();
bool capture_byte(uint8_t b);  // false when full
void capture_buffer_clear();   // length 0, not unsaved, no longer full
void capture_buffer_free();
bool capture_buffer_unsaved();
// Saves to a temporary file beside path and puts it in place of path only once
// it is whole; a failure leaves any old file as it was.
FileResult capture_buffer_save(const char* path);
FileResult capture_buffer_load(const char* path, bool* cut_short);
uint8_t capture_percent();  // used part of the buffer, 0..100
const char* capture_failure_text(FileResult result);

// Capture on or off (AC+C and the dialog's first row); refuses with a message
// when no buffer can be had or it is full.
void capture_toggle();

// ---- Sending the buffer ----------------------------------------------------------
constexpr uint8_t SEND_PIECE = 64;        // bytes a pass sends at most
constexpr uint32_t SEND_LINE_PAUSE = 100;  // ms after each line end

extern uint32_t send_position;
extern uint32_t send_next_ms;

void buffer_send_start();             // sending on, from the start; capture off
void buffer_send_step_at(uint32_t now);  // one pass of the main loop at time now
void buffer_send_step();                 // the same at the current time
void buffer_send_stop();
uint8_t buffer_send_percent();

// ---- Viewer line reader -------------------------------------------------------------
struct BufferCursor {
  uint32_t position;
  uint8_t escape;  // the state of an escape sequence cut by a line end
};
constexpr uint8_t BUFFER_LINE_MAX = 80;
// The next display line of at most width characters (width <= 80) from the
// buffer, escape sequences and control bytes hidden; false at the end.
bool buffer_next_line(BufferCursor* cursor, uint8_t width, char* line, uint8_t* length);

// The viewer's page `page` (0 first) over the whole screen: 24 display lines
// under a header row; false when it is the last page.
bool buffer_view_page(uint32_t page);

// ---- Dialogs ------------------------------------------------------------------------------
// The "Files and Transfers" dialog: true closes all menus, false goes back.
bool buffer_menu();
// The terminal's file picker: path holds the proposal ("SD:/folder/name") and
// receives the chosen path (at most size - 1 characters).
bool term_file_pick(const char* title, bool save, char* path, size_t size);

// The buffer editor's BlockAllocator: five slots in firmware memory.
void* term_block_hook(uint8_t slot, void* old_block, uint32_t size);
uint32_t term_block_size(uint8_t slot);
