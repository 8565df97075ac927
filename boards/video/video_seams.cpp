// Entry point of the board's part still to be built: block pixels. Each
// command is checked exactly as the command set requires, so refusals are
// counted in link_refused today; the drawing is filled in here when that part
// is built. The sprites live in sprites.cpp, the 80-column commands in
// eighty.cpp.
#include "boards/video/video_internal.h"

// ---- Block pixels ------------------------------------------------------------------

VideoResult EmuBlockCommand(uint8_t code, const uint8_t* p, uint8_t) {
  switch (code) {
    case VID_PLOT:
      return (p[0] > 79 || p[1] > 49) ? VideoResult::kIgnored : VideoResult::kTaken;
    case VID_FLOOD_FILL:
      // The fill works in the double buffer's store, so an open region is shown
      // and closed first, whatever the coordinates.
      if (vb.db_on) {
        EmuVideoShowDoubleBuffer();
        vb.db_on = 0;
      }
      return (p[0] > 79 || p[1] > 49) ? VideoResult::kIgnored : VideoResult::kTaken;
    default:
      return VideoResult::kTaken;
  }
}
