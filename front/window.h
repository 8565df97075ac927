// The window loop: the machine's picture, host input, pausing in the
// background, and who makes the video board's frames.
#pragma once
#include <cstdint>

struct EmulatorSettings;
struct SDL_Window;

// Runs on the main thread until the window is closed (0), SDL, the window or
// its renderer failed (1), or a restart is wanted (-1: Apply, F3 or a reset of
// the machine). Hidden: the loop runs without showing the window, beside a
// check script that posts host key events into it.
int EmuRunWindow(EmulatorSettings& settings, bool hidden);

// Ends the window loop after its current pass (an SDL quit event).
void EmuPostQuit();

// ---- Host key events into the window loop --------------------------------------
// Parses "shift+", "ctrl+", "alt+", "cmd+" prefixes and a key name and posts
// that key's events to the window loop; false (nothing posted) for an unknown
// name. The window loop takes them on its next pass (also when it has not
// yet opened its window); without a window loop nothing happens.
bool EmuPostHostKey(const char* name);
// Whether EmuPostHostKey would take the name (nothing is posted; no window needed).
bool EmuHostKeyKnown(const char* name);
// Posts, for each byte of text, a key down without a key, a text-input event
// of that byte and a key up without a key (the caller waits afterwards).
void EmuPostHostText(const char* text);

bool EmuBorderSize(int* left_right, int* top_bottom);  // 40 and 20
void EmuSaveWindowPosition(SDL_Window* window, EmulatorSettings& settings);
void EmuGrabFrame320(uint8_t* buffer /*64000*/);
bool EmuWaitCompositor();  // no compositor wait on this platform: false

// The window's pictures: 400 x 240 (the 320 x 200 indexes through 64 colours
// at (40, 20)) and 800 x 240 (640 x 200 through 16 colours at (80, 20)),
// framed in the border colour; every pixel opaque ARGB.
void EmuComposePicture40(uint32_t* pixels, const uint8_t* indexes, const uint32_t palette[64], uint8_t border);
void EmuComposePicture80(uint32_t* pixels, const uint8_t* indexes, const uint32_t palette[16], uint32_t border);

// Frame pacing decisions, kept apart from SDL so they can be tested.
struct FramePacer {
  int64_t smoothed_ns = 16666667;  // smoothed present interval
  int64_t last_measure_ns = 0;
  int64_t next_due_ns = 0;
};
// How many board frames this pass makes when the display drives them; period
// is the display's refresh period (0 when unknown).
int EmuFramesThisPass(FramePacer& pacer, int64_t period_ns, int64_t now_ns);
