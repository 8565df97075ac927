// The hex document: the byte store behind the hex editor. A piece table over a
// base that is never changed (a block of memory, or a file read through a
// 512-byte window), an append-only add buffer for every byte typed or pasted,
// two alternating undo records and a clip block. Only the pieces and the new
// bytes are held, so files far larger than free memory can be changed.
// Firmware thread only; one static instance.
#pragma once
#include <cstdint>

#include "firmware/apps/block_allocator.h"

// One run of bytes: bit 31 of source set, an offset into the add buffer;
// clear, an offset into the base.
struct HexPiece {
  int32_t source;
  int32_t length;
};

constexpr int32_t HEX_ADDED = int32_t(0x80000000u);

struct HexUndoRecord {
  uint8_t valid;
  uint32_t start;         // first piece index of the change
  uint32_t new_count;     // pieces the change put there
  uint32_t old_count;     // pieces it replaced
  uint32_t saved_offset;  // where those old pieces lie in undo_pieces
  int32_t cursor;
  int32_t top;
};

struct HexDocument {
  BlockAllocator allocator;
  HexPiece* pieces;  // slot 0
  uint32_t piece_count, piece_capacity;
  uint8_t* add_buffer;  // slot 1
  uint32_t add_used, add_capacity;
  HexPiece* undo_pieces;  // slot 2
  uint32_t undo_capacity;
  HexUndoRecord undo[2];
  uint8_t last_undo;
  uint8_t* cache;  // slot 3, only for a file
  uint32_t cache_start, cache_fill;
  uint32_t file_position;
  const uint8_t* base_memory;
  uint8_t base_handle;
  uint32_t base_size;
  uint32_t size;
  bool read_error;
  bool open;
  uint8_t* clip;  // slot 4
  uint32_t clip_capacity, clip_length;
};

extern HexDocument hex_document;

void hex_doc_set_allocator(BlockAllocator allocator);
bool hex_doc_open_memory(const uint8_t* data, int32_t n);
bool hex_doc_open_file(uint8_t handle, int32_t n);
void hex_doc_free();   // keeps the clip
void hex_doc_close();  // drops the clip too

bool hex_doc_is_open();
uint32_t hex_doc_size();
uint32_t hex_doc_piece_count();
bool hex_doc_is_modified();

// Bytes delivered into buffer; flags (may be null) get 1 for a changed byte.
uint32_t hex_doc_read(uint32_t position, uint8_t* buffer, uint32_t n, uint8_t* flags);
bool hex_doc_take_read_error();

// 0 done, -1 refused (nothing changed).
int hex_doc_replace(uint32_t position, uint32_t remove, const uint8_t* bytes, uint32_t n,
                    int32_t cursor, int32_t top);
// 1 undone, 0 nothing to undo, -1 no room for the piece table.
int hex_doc_undo(int32_t* cursor, int32_t* top);

int hex_doc_copy(uint32_t position, uint32_t n);
const uint8_t* hex_doc_clip(uint32_t* length);

// 1 found (position set), 0 not found, -1 stopped by the check.
int hex_doc_find(const uint8_t* pattern, uint32_t length, bool ignore_case, int direction,
                 uint32_t* position, bool (*stop_check)());
