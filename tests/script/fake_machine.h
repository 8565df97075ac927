// A machine for the script runner's tests: a virtual host clock (sleeps advance
// it, so waits end at once), a settable screen, shadow, console and key record.
#pragma once
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/script_host.h"
#include "script/script_run.h"

struct FakeMachine {
  int64_t now = 0;
  uint32_t millis = 0;
  ScriptScreen board;
  ScriptShadow firmware;
  std::string state = "videomem:0000\nxpos:00\n";
  // Called before each snapshot: lets a test change the screen with time.
  std::function<void(FakeMachine&)> animate;
  std::vector<ScriptKey> taps;  // machine-key taps; typed codes come as row = code
  std::vector<std::string> console_in;
  std::string console_out;
  size_t console_taken = 0;
  std::string video_written;
  uint32_t modem_lost = 0;
  bool link_ok = true;
  std::vector<std::string> link_labels;
  // The board's pictures; pictures = false leaves the picture calls out.
  bool pictures = true;
  std::vector<uint8_t> frame320 = std::vector<uint8_t>(320 * 200);
  std::vector<uint8_t> frame640 = std::vector<uint8_t>(640 * 200);
  bool wide = false;
  uint32_t palette64[64] = {};
  uint32_t palette16[16] = {};
  uint32_t border16 = 0;
  uint8_t border_index = 0;
  int frame_waits = 0;  // copies that waited for new frames
  bool menu_open = false;
  // The sound board; sound = false leaves its calls out. Rendered samples are a
  // ramp (sample i of the board's output is i / 1e6), so a test can see which
  // stretch of the output a recording holds.
  bool sound = true;
  bool clock_stopped = false;  // the machine is paused: sleeps leave millis alone
  ScriptVoice voices[3];
  std::vector<int> voice_reads;  // voice numbers asked for
  size_t rendered = 0;
  // Holds on the stream. While none is held, the board keeps its own time
  // running through every millisecond slept (as the real one does while the
  // script's thread is late), taking those samples.
  int sound_holds = 0;
  bool wav_ok = true;
  std::string wav_path;
  std::vector<float> wav_samples;

  void Put(int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) board.chars[y * 40 + x + i] = text[i];
  }

  ScriptHost Host() {
    ScriptHost host;
    host.now_ns = [this] { return now; };
    host.sleep_ns = [this](int64_t ns) {
      int64_t before = now;
      now += ns;
      if (!clock_stopped) millis += static_cast<uint32_t>(now / 1000000 - before / 1000000);
      if (sound && sound_holds == 0) rendered += static_cast<size_t>(48 * (now / 1000000 - before / 1000000));
    };
    host.machine_millis = [this] { return millis; };
    host.set_millis = [this](uint32_t ms) { millis = ms; };
    host.add_clock_offset = [this](int64_t ms) { millis += static_cast<uint32_t>(ms); };
    host.set_paused = [](bool) {};
    // Every code types except '~' and codes 200 and up.
    host.find_key_for_char = [](int code, ScriptKey& key) {
      if (code == '~' || code >= 200) return false;
      key = ScriptKey{9, code, 0};
      return true;
    };
    host.tap_key = [this](const ScriptKey& key) { taps.push_back(key); };
    host.set_matrix_key_and_wait = [this](int row, int column, bool down) {
      taps.push_back(ScriptKey{down ? 10 : 11, row, column});
    };
    host.screen = [this](ScriptScreen& out) {
      if (animate) animate(*this);
      out = board;
      return true;
    };
    host.shadow = [this](ScriptShadow& out) {
      out = firmware;
      return true;
    };
    host.board_state_text = [this](std::string& out) {
      out = state;
      return true;
    };
    host.video_board_write = [this](const uint8_t* bytes, size_t count) {
      video_written.append(reinterpret_cast<const char*>(bytes), count);
    };
    host.console_input = [this](const std::string& bytes) { console_in.push_back(bytes); };
    host.console_tail = [this](size_t n) {
      size_t from = std::max(console_taken, console_out.size() > n ? console_out.size() - n : 0);
      return console_out.substr(from);
    };
    host.console_take_through = [this](const std::string& text) {
      size_t at = console_out.find(text, console_taken);
      if (at == std::string::npos) return false;
      console_taken = at + text.size();
      return true;
    };
    host.check_link_errors = [this](const char* label) {
      link_labels.push_back(label);
      return link_ok;
    };
    host.modem_take_lost_bytes = [this] {
      uint32_t lost = modem_lost;
      modem_lost = 0;
      return lost;
    };
    if (sound) {
      host.voice_state = [this](int v) {
        if (animate) animate(*this);
        voice_reads.push_back(v);
        return v >= 0 && v < 3 ? voices[v] : ScriptVoice{};
      };
      host.hold_sound = [this](bool on) { sound_holds += on ? 1 : -1; };
      host.render_sound = [this](float* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(rendered++) / 1e6f;
      };
      host.write_wav = [this](const std::string& path, const std::vector<float>& samples) {
        wav_path = path;
        wav_samples = samples;
        return wav_ok;
      };
    }
    if (pictures) {
      host.copy_frame320 = [this](uint8_t* out, bool wait) {
        if (animate) animate(*this);
        frame_waits += wait;
        std::copy(frame320.begin(), frame320.end(), out);
      };
      host.copy_frame640 = [this](uint8_t* out, bool wait) {
        if (animate) animate(*this);
        frame_waits += wait;
        if (wide && out) std::copy(frame640.begin(), frame640.end(), out);
        return wide;
      };
      host.palette64 = [this](uint32_t out[64]) { std::copy(palette64, palette64 + 64, out); };
      host.palette16 = [this](uint32_t out[16], uint32_t* border) {
        std::copy(palette16, palette16 + 16, out);
        *border = border16;
      };
      host.border_colour_index = [this] { return border_index; };
      host.settings_menu_open = [this] { return menu_open; };
      // The menu shows as index 1 everywhere, in light grey.
      host.settings_overlay = [this](uint8_t* picture, uint32_t palette[64]) {
        if (!menu_open) return false;
        std::fill(picture, picture + 320 * 200, 1);
        palette[1] = 0xF2F2F2;
        return true;
      };
    }
    return host;
  }
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Test programs run side by side (one process a test), so every file a test
// writes carries the process number.
inline std::string TestTempPrefix() {
  return ::testing::TempDir() + "velka_" + std::to_string(getpid()) + "_";
}

inline std::string ScriptPath(const std::string& name) {
  return TestTempPrefix() + "script_" + name + ".txt";
}

inline std::string WriteScript(const std::string& name, const std::string& text) {
  std::string path = ScriptPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline RunResult RunWith(const std::string& path, const ScriptHost& host) {
  RunResult result;
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  result.status = EmuRunScriptWith(path.c_str(), host, out, err);
  std::fclose(out);
  std::fclose(err);
  result.out.assign(out_text, out_size);
  result.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return result;
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Runs the script text on the machine; the script's path shows as "S" in the
// output, so failure lines read "S:3: ...".
inline RunResult RunScript(FakeMachine& machine, const std::string& text,
                           const std::string& name = "s") {
  std::string path = WriteScript(name, text);
  RunResult result = RunWith(path, machine.Host());
  ReplaceAll(result.out, path, "S");
  ReplaceAll(result.err, path, "S");
  return result;
}
