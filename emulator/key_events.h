// Host key events for the machine's key matrix and joystick port.
//
// Changes reach the matrix through a queue worked by its own thread, which
// waits after each step until the scanner has seen the matrix several times,
// so no press is shorter than the firmware's debounce. Nothing here uses SDL:
// the script runner types through these calls without a window.
#pragma once
#include <cstdint>
#include <vector>

#include "rom/keys/key_layouts.h"


// Modifier kinds of a KeyRef.
constexpr int32_t KEY_REF_NONE = 0;
constexpr int32_t KEY_REF_SHIFT = 1;
constexpr int32_t KEY_REF_CTRL = 2;
constexpr int32_t KEY_REF_AC = 3;

struct KeyRef {
  int32_t modifier = KEY_REF_NONE;  // 0 none, 1 SHIFT, 2 CTRL, 3 AC
  uint8_t row = 0;
  uint8_t column = 0;
};

// Kinds of a KeyEvent.
constexpr int32_t KEY_EVENT_PRESS = 0;
constexpr int32_t KEY_EVENT_RELEASE = 1;
constexpr int32_t KEY_EVENT_WAIT = 2;  // wait until the scanner has seen the matrix
constexpr int32_t KEY_EVENT_TAP = 3;   // down, and up again after kTapScans scans (EmuTapMatrixKey)

struct KeyEvent {
  int32_t kind = KEY_EVENT_PRESS;
  uint8_t row = 0;
  uint8_t column = 0;
};
// Passed around as one 64-bit value: kind | row << 32 | column << 40.
uint64_t EmuPackKeyEvent(const KeyEvent& ev);
KeyEvent EmuUnpackKeyEvent(uint64_t packed);

// A host key held down in the matrix until it comes up.
struct HeldKey {
  int32_t scancode;
  uint8_t row;
  uint8_t column;
  uint8_t has_modifier;
  uint8_t modifier_row;
  uint8_t modifier_column;
};
extern std::vector<HeldKey> held_keys;  // main thread (window loop) only

// ---- Matrix and joystick lines -------------------------------------------------
void EmuSetMatrixKey(int row, int column, bool down);  // ignored outside 8 x 9
void EmuSetJoystickLine(int line, bool pressed);       // 0 up, 1 down, 2 left, 3 right, 4 fire
void EmuReleaseJoystickLines();                        // all five released
// Waits until the scanner has seen the matrix five more times (about 10 ms;
// 10 ms when scanning is off).
void EmuWaitKeyScans();
void EmuSetMatrixKeyAndWait(int row, int column, bool down);
// A tap: the key goes down now and the scan thread itself lets it up after
// kTapScans complete scans, then this waits until the scanner has seen it up.
// The thread asking for the tap may be held up for any length of time on a
// busy host; had it to let the key up itself, a key left down that long would
// repeat. With scanning off, the key goes down and up at once.
constexpr uint8_t kTapScans = 6;
void EmuTapMatrixKey(int row, int column);
// The scan thread, after each complete scan: counts the taps down.
void EmuKeyTapsScanned();
// Whether a tapped key is still down waiting for its scans: the scan thread
// must not rest then, or the key (one that does not repeat, such as BREAK)
// would stay down until the tapper gave up on it.
bool EmuKeyTapsPending();

// ---- Layout search --------------------------------------------------------------
bool EmuFindKeyInLayout(const uint8_t table[8][9], uint8_t c, int32_t modifier, KeyRef& out);
bool EmuFindKeyForChar(uint8_t c, KeyRef& out);  // plain, SHIFT, AC, then CTRL
void EmuFindModifierKey(int32_t kind, uint8_t& row, uint8_t& column);

// ---- The key-event queue ----------------------------------------------------------
void EmuPostKeyEvent(const KeyEvent& ev);  // starts the worker on first use
void EmuPostKeyDown(uint8_t row, uint8_t column);
void EmuPostKeyUp(uint8_t row, uint8_t column);
void EmuPostKeySync();
void EmuQueueKeyTap(const KeyRef& key);  // a tap through the queue
void EmuTapKey(const KeyRef& key);       // a tap straight on the matrix, waiting on this thread
void EmuKeyEventThread();
// Blocks until the worker has applied every event posted before the call.
void EmuWaitKeyEventsDone();

// ---- Held host keys (main thread) ----------------------------------------------
void EmuHoldKey(int32_t scancode, uint8_t row, uint8_t column, int32_t modifier_kind);
void EmuReleaseHeldKey(int32_t scancode);
void EmuReleaseAllHeldKeys();  // every held key and the five joystick lines
