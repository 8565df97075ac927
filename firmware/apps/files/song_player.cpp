/*
 * Uploads a song to the sound board as kept song 0 and runs a modal player until a stop key.
 * song_player takes ROM bytes straight from the ROM image (reserve, send, wait for the board's
 * result) or has song_play_file stream a path, and turns each failure into a "Not played" message
 * in the Files message row. On success it draws a box and loops: keys seek by 5 s or change the
 * master volume in steps of 16, and refresh redraws three rows at once after a key or else every
 * 150 ms. box_row caches each row's text in drawn so unchanged rows are not drawn again, and
 * draw_player_box empties that cache.
 */
#include "firmware/apps/files/song_player.h"

#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/files/files_app.h"
#include "firmware/files/file_layer.h"
#include "firmware/files/rom_image.h"
#include "firmware/input/keyboard.h"
#include "firmware/sound/songs.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/system/boot.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"

SongPlayerState song_player_state;

namespace {

SongPlayerState& sp = song_player_state;
char drawn[3][53];  // rows 9, 11 and 13 as last drawn
// The last voice records, kept between refreshes; they are replaced only when voices_status
// reports source 1 with at least one record, so the meters otherwise hold their last values.
VoiceStatus channels[4];
uint8_t channel_count = 0;
constexpr uint8_t BOX_X = 14, BOX_W = 52;

void not_played(const char* words) {
  char text[100];
  snprintf(text, sizeof text, "Not played: %s.", words);
  files_set_message(text);
}

// The zip flag only changes the wording for UPLOAD_NOT_A_SONG.
const char* refusal_words(uint8_t status, bool zip) {
  switch (status) {
    case UPLOAD_TOO_BIG: return "too big for the sound board (160 KB unpacked)";
    case UPLOAD_NOT_A_SONG:
      return zip ? "a .zip, not a .vgz; unzip it first"
                 : "not a song for the sound board's chip (SN76489)";
    case UPLOAD_DAMAGED: return "a damaged .vgz";
    case UPLOAD_NO_ROOM: return "no room on the sound board";
    default: return "the sound board refused it";
  }
}

// Pads to 52 characters so the comparison with the cached row covers the full width, and draws
// only when the row changed.
void box_row(uint8_t index, uint8_t row, const char* text) {
  char line[53];
  snprintf(line, sizeof line, "%-52s", text);
  if (strcmp(drawn[index], line) == 0) return;
  memcpy(drawn[index], line, sizeof line);
  draw_box_row(standard_style, BOX_X, row, BOX_W, text, strlen(text), UI_TEXT);
}

// A bar of `cells` cells: `full` solid ones, the rest chequered.
void bar(char* out, uint32_t full, uint32_t cells) {
  for (uint32_t i = 0; i < cells; i++) out[i] = char(i < full ? 15 : 127);
}

void refresh() {
  uint8_t playing = 0, id = 0;
  uint32_t ms = 0;
  // When the board answers, its position is taken; a song it reports as stopped is started again
  // from 0, so it plays in a loop. If it does not answer, the previous position_ms stays.
  if (song_position(&playing, &id, &ms)) {
    sp.position_ms = ms;
    if (!playing) {
      song_play(0, 255, 0);
      sp.position_ms = 0;
    }
  }
  if (sp.length_ms) sp.position_ms %= sp.length_ms;

  char line[60];
  memset(line, ' ', 52);
  line[52] = 0;
  char t[12];
  // 75,500 ms gives " 1:15" at column 1; the bar fills columns 8..41 and the length starts at
  // column 44.
  snprintf(t, sizeof t, "%2lu:%02lu", (unsigned long)(sp.position_ms / 60000),
           (unsigned long)(sp.position_ms / 1000 % 60));
  memcpy(line + 1, t, strlen(t));
  // a song without a length has no place to show: the bar stays all chequered
  uint32_t full = sp.length_ms ? uint32_t(uint64_t(sp.position_ms) * 34 / sp.length_ms) : 0;
  bar(line + 8, full, 34);
  snprintf(t, sizeof t, "%2lu:%02lu", (unsigned long)(sp.length_ms / 60000),
           (unsigned long)(sp.length_ms / 1000 % 60));
  memcpy(line + 44, t, strlen(t));
  box_row(0, 9, line);

  uint8_t source = 0;
  VoiceStatus records[4];
  uint8_t n = voices_status(&source, records, 4);
  if (n > 0 && source == 1) {
    memcpy(channels, records, sizeof records);
    channel_count = n;
  }
  memset(line, ' ', 52);
  static const char labels[4] = {'1', '2', '3', 'N'};
  // Meters start at columns 1, 13, 25 and 37, each with its label and an 8-cell bar two columns
  // on; a voice counts only with flag bit 0 set, and gain 255 fills 8 cells while 128 fills 4.
  for (uint8_t c = 0; c < 4; c++) {
    uint8_t col = uint8_t(1 + 12 * c);
    line[col] = labels[c];
    bool on = c < channel_count && (channels[c].flags & 1);
    bar(line + col + 2, on ? channels[c].gain * 8u / 255 : 0, 8);
  }
  box_row(1, 11, line);

  memset(line, ' ', 52);
  memcpy(line + 1, "Volume", 6);
  // Volume 128 gives 128*34/255 = 17 cells and " 50%".
  bar(line + 8, sp.volume * 34u / 255, 34);
  snprintf(t, sizeof t, " %3u%%", unsigned(sp.volume * 100u / 255));
  memcpy(line + 43, t, strlen(t));
  box_row(2, 13, line);
}

void draw_player_box(const char* name) {
  char title[60];
  snprintf(title, sizeof title, "Playing %.40s", name);
  box_title_row(standard_style[4], BOX_X, 7, BOX_W, 145, 133, title);
  for (uint8_t row = 8; row <= 14; row++) box_text_row(standard_style, BOX_X, row, BOX_W, "", 0, UI_TEXT);
  box_title_row(standard_style[4], BOX_X, 15, BOX_W, 129, 132, nullptr);
  const char* help = " \236\237 Seek  \234\235 Volume  BREAK or ESC Stop";
  box_text_row(standard_style, BOX_X, 16, BOX_W, help, strlen(help), UI_HINT);
  box_title_row(standard_style[4], BOX_X, 17, BOX_W, 154, 131, nullptr);
  // The rows were just blanked, so emptying the cache makes the next refresh draw all three again.
  memset(drawn, 0, sizeof drawn);
}

// Only chooses the refusal wording: ROM entries check their bytes in memory, others open the file
// on HANDLE_GENERAL and read two bytes for the zip signature "PK".
bool first_bytes_are_zip(const FilesPanel& p, const char* name, const uint8_t* rom_data,
                         uint32_t rom_size) {
  if (rom_data) return rom_size >= 2 && rom_data[0] == 'P' && rom_data[1] == 'K';
  char path[220];
  if (!files_entry_path(p, name, path, sizeof path)) return false;
  if (file_open(HANDLE_GENERAL, path, FILE_MODE_READ) != FILE_OK) return false;
  uint8_t b[2] = {0, 0}, got = 0;
  file_read(HANDLE_GENERAL, b, 2, &got);
  file_close(HANDLE_GENERAL);
  return got == 2 && b[0] == 'P' && b[1] == 'K';
}

}  // namespace

void song_player(FilesPanel& p, const char* name) {
  // Reset before anything else, so a failed upload leaves zero status and length behind.
  sp = SongPlayerState{};
  sp.volume = 255;
  channel_count = 0;
  files_set_message("Loading the song...");
  // Whatever is playing is stopped and song 0 deleted before the new upload takes its place.
  song_stop();
  song_delete(0);
  uint8_t answered = 0;
  const uint8_t* rom_data = nullptr;
  uint32_t size = 0;
  if (p.drive == FILES_DRIVE_ROM) {
    if (!romfs_find_file(p.folder, name, &rom_data, &size)) {
      files_set_message("");
      not_played("not found");
      return;
    }
    song_reserve(0, size);
    // answered stays 0 when the data cannot be sent, which leads to the "did not answer" message.
    if (song_send_data(rom_data, size)) answered = song_wait_result(&sp.status, &sp.length_ms, &sp.loop_ms);
    files_set_message("");
  } else {
    char path[220];
    FileResult r = FILE_BAD_NAME;
    // A path over the Files limit never reaches the board and is reported as too long.
    if (files_entry_path(p, name, path, sizeof path))
      r = song_play_file(0, path, &answered, &sp.status, &sp.length_ms, &sp.loop_ms);
    files_set_message("");
    if (r != FILE_OK) {
      not_played(r == FILE_BAD_NAME ? "the name or path is too long" : file_error_text(r));
      return;
    }
  }
  if (!answered) {
    not_played("the sound board did not answer");
    return;
  }
  if (sp.status != UPLOAD_OK) {
    not_played(refusal_words(sp.status, sp.status == UPLOAD_NOT_A_SONG &&
                                            first_bytes_are_zip(p, name, rom_data, size)));
    // A refused upload is deleted so no song 0 stays on the board.
    song_delete(0);
    return;
  }
  draw_player_box(name);
  song_play(0, 255, 0);
  uint32_t next_refresh = 0;
  // Forces a refresh on the first pass, so the rows appear at once.
  bool refresh_now = true;
  for (;;) {
    idle_tasks();
    console_poll_keys();
    uint8_t key = get_key();
    if (key == KEY_BREAK || key == KEY_ESC || key == KEY_AC_Z) break;
    uint32_t ms = 0;
    switch (key) {
      case KEY_LEFT: case '+':
        song_position(nullptr, nullptr, &ms);
        // Back 5 s, stopping at 0: a position of 3,200 ms seeks to 0.
        song_seek(ms >= 5000 ? ms - 5000 : 0);
        refresh_now = true;
        break;
      case KEY_RIGHT: case '*':
        song_position(nullptr, nullptr, &ms);
        // Forward 5 s, wrapping: at 58,000 ms of 60,000 it seeks to 63,000 % 60,000 = 3,000; with
        // no known length it seeks to 0.
        song_seek(sp.length_ms ? (ms + 5000) % sp.length_ms : 0);
        refresh_now = true;
        break;
      case KEY_UP: case '-':
        // Up in steps of 16, held at 255: 250 becomes 255.
        sp.volume = uint8_t(sp.volume + 16 > 255 ? 255 : sp.volume + 16);
        snd_master_volume(sp.volume);
        refresh_now = true;
        break;
      case KEY_DOWN: case '=':
        // Down in steps of 16, held at 0: 10 becomes 0.
        sp.volume = uint8_t(sp.volume < 16 ? 0 : sp.volume - 16);
        snd_master_volume(sp.volume);
        refresh_now = true;
        break;
      default:
        break;
    }
    // The signed difference keeps the 150 ms timing right when EmuMillis wraps round.
    if (refresh_now || int32_t(EmuMillis() - next_refresh) >= 0) {
      next_refresh = EmuMillis() + 150;
      refresh();
      refresh_now = false;
    }
  }
  // The master volume goes back to 255, since the keys above changed it.
  song_stop();
  song_delete(0);
  snd_master_volume(255);
}
