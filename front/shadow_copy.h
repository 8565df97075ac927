// The script runner's copy of the firmware's screen shadow, made after every
// port-2 write (the host's shadow_copy hook) so that a script on another
// thread can compare it with the board. It has its own lock: the copy runs on
// the firmware thread and never needs the video lock.
#pragma once
#include <cstdint>

// main points the copy at the firmware's 40 x 25 shadow characters and colours
// (row by row).
void EmuSetShadowSource(const uint8_t* chars1000, const uint8_t* colours1000);
void EmuShadowCopy();
void EmuShadowCopyRead(uint8_t chars[1000], uint8_t colours[1000]);  // under the copy's own lock
// The rest of the shadow a reader on another thread compares with the board:
// layer bytes, row colours, cursor and pen, copied with the characters and
// colours (each source optional; the copy keeps 0 for one not given).
void EmuSetShadowStateSource(const uint8_t* layers1000, const uint8_t* row_colours25, const uint8_t* cursor_x,
                             const uint8_t* cursor_y, const uint8_t* pen);
struct ShadowCopyState {
  uint8_t chars[1000];
  uint8_t colours[1000];
  uint8_t layers[1000];
  uint8_t row_colours[25];
  uint8_t cursor_x, cursor_y, pen;
};
void EmuShadowCopyReadState(ShadowCopyState* out);  // under the copy's own lock
