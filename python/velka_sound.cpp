// The velka module's sound functions: notes, envelopes, voice settings, music
// strings, speech, and the songs the sound board streams or keeps.
#include <cstring>
#include <initializer_list>

#include "firmware/files/file_layer.h"
#include "firmware/sound/songs.h"
#include "firmware/sound/sound_driver.h"
#include "python/port.h"
#include "python/py_errno.h"
#include "python/velka_internal.h"

namespace velka {
namespace {

// Voices are numbered 0 to 2. Anything else raises ValueError before any sound call.
uint8_t voice_arg(Value v) {
  int32_t n = arg_to_int32(v);
  if (n < 0 || n > 2) value_error("voice 0 to 2");
  return static_cast<uint8_t>(n);
}

// OSError is built with (err, text), so the exception carries both the error number and the
// message.
[[noreturn]] void os_error_text(int err, const char* text) {
  Value args[2] = {pykit::from_int(err), pykit::from_str(text)};
  pykit::raise(pykit::call(pykit::builtin_exception("OSError"), 2, args));
}

Value f_beep(int, Value*, Value) {
  beep();
  return pykit::none();
}

// wait may also be given by name, as in velka.sound(0, 440, 500, wait=True).
Value f_sound(int argc, Value* argv, Value kw) {
  // wait can come from the fourth positional argument or from the keyword. The keyword dict's
  // length must be 1 when wait is in it and 0 otherwise, so any other key, such as volume=3,
  // raises TypeError.
  Value wait = argc > 3 ? argv[3] : 0;
  if (kw) {
    Value named = pykit::dict_get(kw, pykit::from_str("wait"));
    Value len = pykit::get_attr(pykit::import("builtins"), "len");
    if (pykit::to_int(pykit::call(len, 1, &kw)) != (named ? 1 : 0))
      pykit::raise_type_error("sound() takes only wait by name");
    if (named && wait) pykit::raise_type_error("wait given twice");
    if (named) wait = named;
  }
  uint8_t voice = voice_arg(argv[0]);
  int32_t hz = arg_to_int32(argv[1]), ms = arg_to_int32(argv[2]);
  // The frequency is clamped to 0..65535 and a negative length becomes 0. For example, sound(0,
  // 70000, -5) asks for 65535 Hz for 0 ms. With wait the call then sleeps for the same ms.
  if (hz < 0) hz = 0;
  if (hz > 65535) hz = 65535;
  if (ms < 0) ms = 0;
  snd_note(voice, static_cast<uint16_t>(hz), static_cast<uint32_t>(ms));
  if (wait && pykit::truthy(wait)) python_delay_ms(static_cast<uint32_t>(ms));
  return pykit::none();
}

// With no argument, or None, everything is reset. With a voice, only that voice's note and its
// sequence stop.
Value f_shush(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) {
    snd_reset();
    return pykit::none();
  }
  // One voice: its note ends, and so does a tune playing on it.
  uint8_t voice = voice_arg(argv[0]);
  snd_note_off(voice);
  snd_stop_sequence(voice);
  return pykit::none();
}

// The voice is checked first, so a bad voice is reported before bad times. Attack, decay and
// release must each be 0..65535 ms, and sustain 0..255.
Value f_envelope(int, Value* argv, Value) {
  uint8_t voice = voice_arg(argv[0]);
  int32_t attack = arg_to_int32(argv[1]), decay = arg_to_int32(argv[2]);
  int32_t sustain = arg_to_int32(argv[3]), release = arg_to_int32(argv[4]);
  for (int32_t ms : {attack, decay, release})
    if (ms < 0 || ms > 65535) value_error("ms 0 to 65535");
  if (sustain < 0 || sustain > 255) value_error("0 to 255");
  snd_envelope(voice, static_cast<uint16_t>(attack), static_cast<uint16_t>(decay), static_cast<uint8_t>(sustain),
               static_cast<uint16_t>(release));
  return pykit::none();
}

// The level is always the last argument, and it is converted before the voice is checked. Two
// arguments set one voice's volume; one argument sets the master volume.
Value f_volume(int argc, Value* argv, Value) {
  int32_t level = arg_to_int32(argv[argc - 1]);
  if (argc == 2) {
    uint8_t voice = voice_arg(argv[0]);
    if (level < 0 || level > 255) value_error("0 to 255");
    snd_voice_volume(voice, static_cast<uint8_t>(level));
  } else {
    if (level < 0 || level > 255) value_error("0 to 255");
    snd_master_volume(static_cast<uint8_t>(level));
  }
  return pykit::none();
}

// The range checks happen inside snd_port_checked; a false result becomes the ValueError listing
// the allowed ranges.
Value f_soundport(int, Value* argv, Value) {
  if (!snd_port_checked(arg_to_int32(argv[0]), arg_to_int32(argv[1]))) value_error("voice 0 or 1, ms 0 to 65535");
  return pykit::none();
}

// lfo is read as a float only when a third argument is given, and is 0.0 otherwise.
Value f_soundpwm(int argc, Value* argv, Value) {
  double lfo = argc > 2 ? pykit::to_double(argv[2]) : 0.0;
  if (!snd_pwm_checked(arg_to_int32(argv[0]), arg_to_int32(argv[1]), lfo))
    value_error("voice 0 or 1, width 0 to 255, lfo 0 to 655.35");
  return pykit::none();
}

// Only str is accepted; bytes raise TypeError.
Value f_play(int, Value* argv, Value) {
  if (!pykit::is_str(argv[0])) pykit::raise_type_error("a music string");
  play_music_string(pykit::str_data(argv[0], nullptr));
  return pykit::none();
}

// No argument, or None, sends empty text. str or bytes of up to 255 bytes are sent as they are.
Value f_say(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) {
    speak_text("", 0);
    return pykit::none();
  }
  size_t n = 0;
  const char* text = text_arg(argv[0], &n);
  if (n > 255) value_error("255 characters at most");
  speak_text(text, n);
  return pykit::none();
}

// The function returns the negation of speech_busy's result. When that result is true with reason
// 2, the stored reason is cleared and the OSError is raised instead.
Value f_speaking(int, Value*, Value) {
  uint8_t reason = 0;
  bool finished = speech_busy(&reason);
  // The board ends a text it cannot read at once, with reason 2.
  if (finished && reason == 2) {
    snd_replies.speech_reason = 0;
    os_error_text(PY_EIO, "the sound board could not read that");
  }
  return pykit::from_bool(!finished);
}

// There is room for four records, and a count of 0 means no reply, raised as ETIMEDOUT. hz100 is
// divided by 100, so 44000 becomes 440.0. The result is (source, [(flags, period, hz, gain,
// width), ...]).
Value f_voices(int, Value*, Value) {
  uint8_t source = 0;
  VoiceStatus records[4];
  uint8_t n = voices_status(&source, records, 4);
  if (n == 0) pykit::raise_os_error(PY_ETIMEDOUT);
  Value list = pykit::new_list();
  for (uint8_t i = 0; i < n; i++) {
    const VoiceStatus& v = records[i];
    Value items[5] = {pykit::from_int(v.flags), pykit::from_int(v.period), pykit::from_double(v.hz100 / 100.0),
                      pykit::from_int(v.gain), pykit::from_int(v.width)};
    pykit::list_append(list, pykit::new_tuple(5, items));
  }
  Value pair[2] = {pykit::from_int(source), list};
  return pykit::new_tuple(2, pair);
}

// ---- Songs ---------------------------------------------------------------------------------
uint8_t loops_arg(int argc, Value* argv, int i) {
  // An absent loops argument means 0. The allowed range is 0..255.
  int32_t loops = opt(argc, argv, i, 0);
  if (loops < 0 || loops > 255) value_error("loops 0 to 255");
  return static_cast<uint8_t>(loops);
}

// Ids 0..254 are allowed; vgmdelete also takes 255 to mean all songs.
uint8_t song_arg(Value v) {
  int32_t id = arg_to_int32(v);
  if (id < 0 || id > 254) value_error("song 0 to 254");
  return static_cast<uint8_t>(id);
}

// The path must map to a firmware path. Any FileResult other than FILE_OK is raised through
// file_error_raise.
Value f_vgm(int argc, Value* argv, Value) {
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  uint8_t loops = loops_arg(argc, argv, 1);
  FileResult r = song_stream_start(path, loops);
  if (r != FILE_OK) file_error_raise(r);
  return pykit::none();
}

// An absent argument means 255, which deletes every song.
Value f_vgmdelete(int argc, Value* argv, Value) {
  int32_t id = opt(argc, argv, 0, 255);
  if (id < 0 || id > 255) value_error("song 0 to 254, or 255 for all");
  song_delete(static_cast<uint8_t>(id));
  return pykit::none();
}

// There is room for 25 entries. The result is (free bytes, [(id, size, length ms), ...]).
Value f_vgmlist(int, Value*, Value) {
  uint32_t free_bytes = 0;
  SongEntry records[25];
  uint8_t n = song_list(&free_bytes, records, 25);
  if (!snd_replies.song_list_done) pykit::raise_os_error(PY_ETIMEDOUT);  // no answer, not an empty store
  Value list = pykit::new_list();
  for (uint8_t i = 0; i < n; i++) {
    Value items[3] = {pykit::from_int(records[i].id), pykit::from_int(records[i].size),
                      pykit::from_int(records[i].length_ms)};
    pykit::list_append(list, pykit::new_tuple(3, items));
  }
  Value pair[2] = {pykit::from_int(free_bytes), list};
  return pykit::new_tuple(2, pair);
}

// The board's upload result as (length ms, loop start ms or None), or the error.
Value upload_result(uint8_t answered, uint8_t status, uint32_t length_ms, uint32_t loop_ms) {
  if (!answered) pykit::raise_os_error(PY_ETIMEDOUT);
  if (status != UPLOAD_OK) {
    const char* why = "bad gzip";
    if (status == UPLOAD_TOO_BIG) why = "too big for the sound board";
    if (status == UPLOAD_NOT_A_SONG) why = "not a VGM song for the SN76489";
    if (status == UPLOAD_NO_ROOM) why = "no room: vgmdelete a song";
    os_error_text(PY_EIO, why);
  }
  Value items[2] = {pykit::from_int(length_ms),
                    loop_ms == 0xFFFFFFFFu ? pykit::none() : pykit::from_int(loop_ms)};
  return pykit::new_tuple(2, items);
}

// A str path on /sd or /net is passed to song_play_file. Any other path is opened with the
// interpreter's open() and sent in pieces.
Value f_vgmload(int, Value* argv, Value) {
  uint8_t id = song_arg(argv[0]);
  char path[256];
  if (pykit::is_str(argv[1]) && to_firmware_path(pykit::str_data(argv[1], nullptr), path, sizeof path)) {
    uint8_t ok = 0, status = 0;
    uint32_t length_ms = 0, loop_ms = 0;
    FileResult r = song_play_file(id, path, &ok, &status, &length_ms, &loop_ms);
    if (r != FILE_OK) file_error_raise(r);
    return upload_result(ok, status, length_ms, loop_ms);
  }
  // Elsewhere (/rom): the interpreter's file, its length from a seek to the end.
  Value open_args[2] = {argv[1], pykit::from_str("rb")};
  Value f = pykit::call(pykit::get_attr(pykit::import("builtins"), "open"), 2, open_args);
  Value result = 0;
  try {
    // seek(0, 2) returns the file's length, which is reserved on the board before the position
    // goes back to 0.
    Value seek_end[2] = {pykit::from_int(0), pykit::from_int(2)};
    int64_t length = pykit::to_int(pykit::call_method(f, "seek", 2, seek_end));
    Value zero = pykit::from_int(0);
    pykit::call_method(f, "seek", 1, &zero);
    song_reserve(id, static_cast<uint32_t>(length));
    Value piece_size = pykit::from_int(254);
    // The file is read in pieces of 254 bytes, and a short read ends the loop: 600 bytes go as
    // 254, 254 and 92. A file of exactly 508 bytes needs a third read, which returns nothing;
    // nothing is sent and the loop ends. A failed send also ends the loop, and the result is still
    // waited for.
    for (;;) {
      Value piece = pykit::call_method(f, "read", 1, &piece_size);
      size_t n = 0;
      const char* bytes = text_arg(piece, &n);
      if (n && !song_send_data(reinterpret_cast<const uint8_t*>(bytes), n)) break;
      if (n < 254) break;
    }
    uint8_t status = 0;
    uint32_t length_ms = 0, loop_ms = 0;
    uint8_t answered = song_wait_result(&status, &length_ms, &loop_ms);
    result = upload_result(answered, status, length_ms, loop_ms);
  } catch (...) {
    pykit::call_method(f, "close", 0, nullptr);
    throw;
  }
  pykit::call_method(f, "close", 0, nullptr);
  return result;
}

// An absent loops argument means 0 and an absent start means 0. start must not be negative.
Value f_vgmplay(int argc, Value* argv, Value) {
  uint8_t id = song_arg(argv[0]);
  uint8_t loops = loops_arg(argc, argv, 1);
  int32_t start = opt(argc, argv, 2, 0);
  if (start < 0) value_error("start 0 or more");
  song_play(id, loops, static_cast<uint32_t>(start));
  return pykit::none();
}

// No reply raises ETIMEDOUT. When nothing is playing the result is None; otherwise it is (id, ms).
Value f_vgmpos(int, Value*, Value) {
  uint8_t playing = 0, id = 0;
  uint32_t ms = 0;
  if (!song_position(&playing, &id, &ms)) pykit::raise_os_error(PY_ETIMEDOUT);
  if (!playing) return pykit::none();
  Value items[2] = {pykit::from_int(id), pykit::from_int(ms)};
  return pykit::new_tuple(2, items);
}

// A negative position is refused before the cast to unsigned.
Value f_vgmseek(int, Value* argv, Value) {
  int32_t ms = arg_to_int32(argv[0]);
  if (ms < 0) value_error("ms 0 or more");
  song_seek(static_cast<uint32_t>(ms));
  return pykit::none();
}

Value f_vgmstop(int, Value*, Value) {
  song_stop();
  return pykit::none();
}

}  // namespace

// The table is static, and sound is its only entry that accepts keywords.
void add_sound_functions(Value m) {
  static const Fn sound_functions[] = {
    {"beep", f_beep, 0, 0, false},
    {"envelope", f_envelope, 5, 5, false},
    {"play", f_play, 1, 1, false},
    {"say", f_say, 0, 1, false},
    {"shush", f_shush, 0, 1, false},
    {"sound", f_sound, 3, 4, true},
    {"soundport", f_soundport, 2, 2, false},
    {"soundpwm", f_soundpwm, 2, 3, false},
    {"speaking", f_speaking, 0, 0, false},
    {"vgm", f_vgm, 1, 2, false},
    {"vgmdelete", f_vgmdelete, 0, 1, false},
    {"vgmlist", f_vgmlist, 0, 0, false},
    {"vgmload", f_vgmload, 2, 2, false},
    {"vgmplay", f_vgmplay, 1, 3, false},
    {"vgmpos", f_vgmpos, 0, 0, false},
    {"vgmseek", f_vgmseek, 1, 1, false},
    {"vgmstop", f_vgmstop, 0, 0, false},
    {"voices", f_voices, 0, 0, false},
    {"volume", f_volume, 1, 2, false},
  };
  for (const Fn& f : sound_functions) pykit::module_add_function(m, f.name, f.fn, f.min_args, f.max_args, f.kw);
}

}  // namespace velka
