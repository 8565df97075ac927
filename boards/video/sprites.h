// The board's sprites beyond the entry points the link and the renderer call
// (those are declared in video_internal.h). Everything runs under video_lock.
#pragma once
#include <cstdint>

// Checks (apply false: nothing changes) or applies one command of the sprite
// group at the given sprite-clock frame, with its embedded command.
bool EmuSpriteTrigger(uint8_t code, const uint8_t* p, uint8_t len, bool apply, uint32_t frame);

// Brings sprite s to a frame; with events it also records the frame's event
// bits (1 animation step, 2 loop wrapped, 4 once ended, 8 clamp edge, 16
// bounce) and the frame index shown.
void EmuSpriteMove(int s, uint32_t frame, bool events);

// One axis, in 1/16 pixel: the coordinate of a raw position under an edge mode
// (0 free, 1 clamp, 2 wrap, 3 bounce), with limit = screen - size.
int64_t EmuSpriteEdge(int64_t raw, uint8_t mode, int64_t limit, int64_t size, int64_t screen);
// The edge event bits (8 clamp edge reached, 16 bounce) of frame t of a motion.
uint8_t EmuSpriteEdgeEvent(int64_t start, int32_t velocity, uint8_t mode, int64_t t, int64_t limit);

// The long VID_REPLY_COLLISIONS with the accumulated touches, which it clears.
void EmuCollisionReport();
