#include "front/script_wiring.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "emulator/host.h"
#include "boards/modem/modem.h"
#include "boards/modem/modem_port.h"
#include "boards/sound/sound_board.h"
#include "script/script_checks.h"

#include "boards/video/video_board.h"
#include "firmware/ui/serial_console.h"
#include "firmware/video/screen_shadow.h"
#include "front/window.h"
#include "front/audio.h"
#include "emulator/key_events.h"
#include "front/settings_menu.h"
#include "front/shadow_copy.h"

namespace {

std::atomic<bool> window_running{false};

// How long `dump` waits for the firmware to pass a key wait (it is only busy
// for that long when something is wrong, or the machine is paused).
constexpr int kDumpWaitMs = 60000;

// waitserial consumes the console output it has read. The host keeps the
// transcript itself, so the runner remembers how far it has read instead.
std::mutex console_mark_lock;
ScriptConsoleMark console_mark;

bool ConsoleTakeThrough(const std::string& text) {
  std::lock_guard<std::mutex> guard(console_mark_lock);
  return EmuConsoleTakeThrough(EmuConsoleOutputTail(static_cast<size_t>(-1)), text, console_mark);
}

// A failed wait shows the output since the last text a wait consumed.
std::string ConsoleUnreadTail(size_t n) {
  std::lock_guard<std::mutex> guard(console_mark_lock);
  return EmuConsoleUnreadTail(EmuConsoleOutputTail(static_cast<size_t>(-1)), console_mark, n);
}

bool BoardScreen(ScriptScreen& out) {
  auto snap = std::make_unique<VideoBoardSnapshot>();
  EmuVideoBoardSnapshot(snap.get());
  std::copy(snap->characters, snap->characters + 1000, out.chars);
  std::copy(snap->colours, snap->colours + 1000, out.colours);
  std::copy(snap->layers, snap->layers + 1000, out.layers);
  std::copy(snap->row_colours, snap->row_colours + 25, out.row_colours);
  out.cursor_visible = snap->cursor_visible;
  out.cursor_x = snap->cursor_column;
  out.cursor_y = snap->cursor_row;
  out.wide = snap->wide;
  std::copy(snap->chars80, snap->chars80 + 2000, out.chars80);
  std::copy(snap->colours80, snap->colours80 + 2000, out.colours80);
  return true;
}

// The firmware writes its shadow without a lock while the script runs on another
// thread, so the script reads the host's copy, which the firmware thread takes
// under the copy's lock after every port-2 write (the shadow is always written
// before the command that carries it): the copy matches what the board was sent.
bool FirmwareShadow(ScriptShadow& out) {
  auto copy = std::make_unique<ShadowCopyState>();
  EmuShadowCopyReadState(copy.get());
  uint8_t reversed_pen = reversed_colour(copy->pen);
  for (int i = 0; i < 1000; ++i) {
    out.chars[i] = copy->chars[i];
    out.colours[i] = copy->colours[i];
    out.layers[i] = copy->layers[i];
    out.reversed[i] = copy->pen != reversed_pen && out.colours[i] == reversed_pen;
  }
  std::copy(copy->row_colours, copy->row_colours + 25, out.row_colours);
  out.cursor_x = copy->cursor_x;
  out.cursor_y = copy->cursor_y;
  return true;
}

}  // namespace

void EmuScriptSetWindowRunning(bool on) { window_running = on; }

ScriptHost EmuScriptHostReal() {
  ScriptHost host = EmuScriptHostBare();

  host.machine_millis = [] { return EmuMillisNoThrottle(); };
  host.set_millis = [](uint32_t ms) { EmuSetMillis(ms); };
  host.add_clock_offset = [](int64_t ms) { EmuAddClockOffset(ms); };
  host.set_paused = [](bool on) { EmuSetPaused(on); };
  host.set_srq_low = [](bool low) { EmuSetSrqLow(low); };

  host.console_input = [](const std::string& bytes) { EmuConsoleInput(bytes); };
  host.console_tail = ConsoleUnreadTail;
  host.console_take_through = ConsoleTakeThrough;
  host.modem_take_lost_bytes = [] { return EmuModemTakeLostBytes(); };

  host.screen = BoardScreen;
  host.shadow_copy = [](uint8_t chars[1000], uint8_t colours[1000]) {
    EmuShadowCopyRead(chars, colours);
    return true;
  };
  host.board_state_text = [](std::string& out) {
    out = EmuVideoBoardStateText();
    return true;
  };
  host.video_bytes_received = [](uint8_t last[32]) { return EmuVideoBytesReceived(last); };
  host.video_board_write = [](const uint8_t* bytes, size_t count) { EmuVideoBoardWrite(bytes, count); };
  host.video_reset = [] { EmuVideoBoardResetLocked(); };
  // The link counters come from the board through the host's hook table.
  host.check_link_errors = [](const char* label) { return EmuCheckLinkErrors(label); };
  host.copy_frame320 = [](uint8_t* out, bool wait) { EmuCopyFrame320(out, wait); };
  host.copy_frame640 = [](uint8_t* out, bool wait) { return EmuCopyFrame640(out, wait); };
  host.palette64 = [](uint32_t out[64]) { EmuVideoPalette64(out); };
  host.palette16 = [](uint32_t out[16], uint32_t* border) { EmuVideoPalette16(out, border); };
  host.border_colour_index = [] { return EmuBorderColourIndex(); };
  host.border_size = [](int* left_right, int* top_bottom) {
    return EmuBorderSize(left_right, top_bottom);
  };
  host.modem_reboot = [] { EmuModemReboot(); };
  host.sound_board_write = [](const uint8_t* bytes, size_t count) { EmuSoundBoardWrite(bytes, count); };
  host.sound_reset = [] { EmuSoundBoardResetLocked(); };
  host.sound_link_errors = [](ScriptSoundLink& out) {
    SoundBoardStats stats;
    EmuSoundBoardStats(&stats);
    out.bad = stats.bad;
    out.abandoned = stats.abandoned;
    out.stray = stats.stray;
    return stats.bad == 0 && stats.abandoned == 0 && stats.stray == 0;
  };
  host.voice_state = [](int voice) {
    SoundVoiceQuery q = EmuSoundVoiceState(voice);
    ScriptVoice out;
    out.sounding = q.sounding != 0;
    out.hz = q.hz;
    out.width = q.width;
    out.glide_rate = q.glide_rate;
    return out;
  };
  host.render_sound = [](float* out, size_t n) { EmuRenderSound(out, n); };
  host.hold_sound = [](bool on) { EmuSoundHoldStream(on); };
  host.write_wav = [](const std::string& path, const std::vector<float>& samples) {
    return EmuWriteWav(path.c_str(), samples);
  };
  host.settings_menu_open = [] { return EmuSettingsMenuOpen(); };
  host.settings_overlay = [](uint8_t* picture, uint32_t palette[64]) {
    if (!EmuRenderSettingsOverlay(picture)) return false;
    EmuSettingsOverlayPalette(palette, EmuBorderColourIndex() & 63);
    return true;
  };
  host.settings_menu_text = [] { return EmuSettingsMenuText(); };

  ScreenShadow& s = screen_shadow;
  EmuSetShadowStateSource(s.layers, s.row_colours, &s.cursor_x, &s.cursor_y, &s.colour);
  host.shadow = FirmwareShadow;
  // The dump reads the glyphs back from the board through the firmware's video
  // link; run from this thread it would share that link with the firmware thread,
  // and the two would take each other's reply bytes and interleave their frames.
  // So the firmware runs it on its own thread at its next key-wait pass, which
  // every screen has; this waits until it has.
  host.console_dump_screen = [] {
    uint32_t ticket = console_ask_dump();
    for (int waited = 0; waited < kDumpWaitMs; waited += 5) {
      if (console_dump_done(ticket)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return console_dump_done(ticket);
  };

  host.find_key_for_char = [](int code, ScriptKey& out) {
    KeyRef key;
    if (code <= 0 || code > 255 || !EmuFindKeyForChar(static_cast<uint8_t>(code), key)) return false;
    out = ScriptKey{key.modifier, key.row, key.column};
    return true;
  };
  host.tap_key = [](const ScriptKey& key) {
    KeyRef ref;
    ref.modifier = key.modifier;
    ref.row = static_cast<uint8_t>(key.row);
    ref.column = static_cast<uint8_t>(key.column);
    EmuTapKey(ref);
  };
  host.set_matrix_key_and_wait = [](int row, int column, bool down) {
    EmuSetMatrixKeyAndWait(row, column, down);
  };
  host.host_key_known = [](const std::string& spec) { return EmuHostKeyKnown(spec.c_str()); };
  // Host keys go to the window loop as its own events: only a window consumes them.
  if (window_running) {
    host.post_host_key = [](const std::string& spec) { return EmuPostHostKey(spec.c_str()); };
    host.type_host_text = [](const std::string& text) {
      for (char c : text) {
        char one[2] = {c, 0};
        EmuPostHostText(one);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
      }
    };
  }

  return host;
}
