// The seam between the script runner and the machine. Every command reaches the
// emulator only through these calls; a call left empty means this build does not
// have that part of the machine, and the command that needs it fails with a line
// saying so (it never passes). The emulator fills the table from the real host
// (script_wiring.cpp); the unit tests fill it with fakes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What the runner reads of the video board: the fields of the board's snapshot
// that the screen checks need.
struct ScriptScreen {
  uint8_t chars[1000] = {};
  uint8_t colours[1000] = {};
  uint8_t layers[1000] = {};
  uint8_t row_colours[25] = {};
  uint8_t cursor_visible = 0;
  uint8_t cursor_x = 0;
  uint8_t cursor_y = 0;
  uint8_t wide = 0;  // the board shows 80 columns
  uint8_t chars80[2000] = {};
  uint8_t colours80[2000] = {};
};

// The firmware's 40-column screen shadow as the runner reads it.
struct ScriptShadow {
  uint8_t chars[1000] = {};
  uint8_t colours[1000] = {};
  uint8_t layers[1000] = {};
  uint8_t row_colours[25] = {};
  uint8_t reversed[1000] = {};  // 1 where the cell holds the reversed pen
  uint8_t cursor_x = 0;
  uint8_t cursor_y = 0;
};

// A key of the machine's matrix, typed in one of its layers.
struct ScriptKey {
  int32_t modifier = 0;  // 0 none, 1 SHIFT, 2 CTRL, 3 AC
  int32_t row = 0;
  int32_t column = 0;
};

struct ScriptSoundLink {
  unsigned long bad = 0;
  unsigned long abandoned = 0;
  unsigned long stray = 0;
};

// One sound board voice as the checks read it.
struct ScriptVoice {
  bool sounding = false;    // its envelope is not off
  float hz = 0.0f;          // the chip's frequency for it (0 without a period)
  uint8_t width = 0;        // pulse width 0-255
  uint32_t glide_rate = 0;  // glide ms << 16 | pulse-width sweep rate x 100
};

struct ScriptHost {
  // Host time. Waits poll now_ns (monotonic) and sleep with sleep_ns; both
  // always set (the real ones by default).
  std::function<int64_t()> now_ns;
  std::function<void(int64_t ns)> sleep_ns;

  // Machine clock and pause gate.
  std::function<uint32_t()> machine_millis;
  std::function<void(uint32_t ms)> set_millis;
  std::function<void(int64_t ms)> add_clock_offset;
  std::function<void(bool on)> set_paused;

  // Machine keys.
  std::function<bool(int code, ScriptKey& out)> find_key_for_char;
  std::function<void(const ScriptKey& key)> tap_key;
  std::function<void(int row, int column, bool down)> set_matrix_key_and_wait;
  // Host (window) keys and text.
  std::function<bool(const std::string& spec)> post_host_key;
  // Whether a host key name is known, which needs no window.
  std::function<bool(const std::string& spec)> host_key_known;
  std::function<void(const std::string& text)> type_host_text;

  // Video board and screen shadow.
  std::function<bool(ScriptScreen& out)> screen;
  std::function<bool(ScriptShadow& out)> shadow;
  // The host's copy of the shadow taken after every port-2 write.
  std::function<bool(uint8_t chars[1000], uint8_t colours[1000])> shadow_copy;
  // The board's state text (one "name:hex" line per field), taken under the
  // video lock, with the cell under the cursor left out of the colours.
  std::function<bool(std::string& out)> board_state_text;
  // Total bytes the video board received, and the last 32 of them, oldest first.
  std::function<uint64_t(uint8_t last32[32])> video_bytes_received;
  std::function<void(const uint8_t* bytes, size_t count)> video_board_write;
  std::function<void()> video_reset;

  // Console (serial port 0).
  std::function<void(const std::string& bytes)> console_input;
  // The last n bytes of the console output that no wait has consumed.
  std::function<std::string(size_t n)> console_tail;
  // Finds the text in the console output; when found, drops the output up to
  // its end and gives true.
  std::function<bool(const std::string& text)> console_take_through;
  // Runs the firmware's screen dump (its "!dump" output on port 0); false when
  // the firmware did not run it in time.
  std::function<bool()> console_dump_screen;
  std::function<bool(const char* label)> check_link_errors;

  // Modem, sound board, settings menu, pictures.
  std::function<uint32_t()> modem_take_lost_bytes;
  std::function<void()> modem_reboot;
  std::function<void(const uint8_t* bytes, size_t count)> sound_board_write;
  std::function<void()> sound_reset;
  std::function<void(bool low)> set_srq_low;
  std::function<bool(ScriptSoundLink& out)> sound_link_errors;
  // The sound board's voices (0 to 2) and its output: render_sound gives the
  // next n samples (48 000 a second, mono, -1 ... 1) and write_wav saves samples
  // as a WAV file (false when it cannot).
  std::function<ScriptVoice(int voice)> voice_state;
  std::function<void(float* out, size_t n)> render_sound;
  // Held (true) around a recording: nothing else takes samples from the stream.
  std::function<void(bool on)> hold_sound;
  std::function<bool(const std::string& path, const std::vector<float>& samples)> write_wav;

  // The video board's pictures. With wait set, a copy first waits for two new
  // frames (at most 200 ms). copy_frame640 gives whether the last frame was an
  // 80-column one, and copies it only then (and only when out is given).
  std::function<void(uint8_t* out /*320 x 200*/, bool wait)> copy_frame320;
  std::function<bool(uint8_t* out /*640 x 200, or null*/, bool wait)> copy_frame640;
  std::function<void(uint32_t out[64])> palette64;  // 0x00RRGGBB
  std::function<void(uint32_t out[16], uint32_t* border)> palette16;
  std::function<uint8_t()> border_colour_index;
  // The window's border around the 40-column picture; 40 and 20 when not set.
  std::function<bool(int* left_right, int* top_bottom)> border_size;
  // The emulator settings menu: whether it is open, and, while it is, drawing it
  // over a 40-column picture with its own palette (false when it is closed).
  std::function<bool()> settings_menu_open;
  std::function<bool(uint8_t* picture /*320 x 200*/, uint32_t palette[64])> settings_overlay;
  // The menu's text screen (25 rows, each followed by LF; empty when it is closed).
  std::function<std::string()> settings_menu_text;
};

// A table with only the host clock and sleep filled in.
ScriptHost EmuScriptHostBare();
