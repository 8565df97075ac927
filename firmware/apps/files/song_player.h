// The song player of Files: a .vgm or .vgz file uploaded to the sound board as
// kept song 0, played in a loop, shown with its time, a progress bar, four
// channel meters and the volume; the cursor keys seek and change the volume.
#pragma once
#include <cstdint>

struct FilesPanel;

// Plays the panel's song `name`; failures leave their message in the Files
// message row. The caller redraws Files afterwards.
void song_player(FilesPanel& panel, const char* name);

// The player's state, for tests.
struct SongPlayerState {
  uint8_t status;
  uint32_t length_ms, loop_ms;
  uint32_t position_ms;
  uint8_t volume;
};
extern SongPlayerState song_player_state;
