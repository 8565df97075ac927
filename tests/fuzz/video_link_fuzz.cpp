// libFuzzer target for the video board's link: any bytes as what the firmware
// writes to port 2, into a started board. The first byte chooses whether the
// checksums of whole frames are mended (bit 0) and how often the board runs a
// frame of its own, drawing the picture, blinking, cycling colours and moving
// sprites (bits 4-7: after every 4k frames; 0: only once, after them all).
// Besides the sanitizers' checks: every reply is one whole frame with its
// checksum, the cursors, the kept rectangles and the reply ring stay inside
// their bounds, and the host views (pictures, snapshot, state text) can be
// taken afterwards.
#include <mutex>

#include "boards/video/video_internal.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Bytes;

// The board's replies as the firmware would read them from port 2.
Bytes TakeReplies() {
  Bytes replies;
  while (Serial2.available() > 0) replies.push_back(static_cast<uint8_t>(Serial2.read()));
  return replies;
}

void CheckBounds() {
  std::lock_guard<std::mutex> hold(video_lock);
  FUZZ_CHECK(vb.xpos < 40 && vb.ypos < 25);
  FUZZ_CHECK(vb.x80 < 80 && vb.y80 < 25);
  FUZZ_CHECK(vb.block_stack_used <= sizeof vb.block_stack);
  FUZZ_CHECK(static_cast<uint16_t>(vb.reply_write - vb.reply_read) <= kReplyRingSize);
  FUZZ_CHECK(vb.rx_fill < sizeof vb.rx_frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static bool started = false;
  if (!started) {
    started = true;
    EmuSetSpeed(false, 1.0);
    EmuSetVideoPortWriter(EmuVideoBoardWrite);
    EmuPinMode(52, OUTPUT);
  }
  // A board reset and started, as the firmware's hello leaves it.
  EmuVideoBoardInit();
  EmuPinWrite(52, HIGH);
  EmuPinWrite(52, LOW);
  EmuVideoBoardFrame();
  TakeReplies();

  const uint8_t options = data[0];
  const unsigned every = 4u * (options >> 4);
  unsigned frames = 0;
  for (const Bytes& piece : fuzz::SplitFrames(data + 1, size - 1, options & 1, 253)) {
    EmuVideoBoardWrite(piece.data(), piece.size());
    if (every != 0 && piece.size() >= 4 && ++frames % every == 0) EmuVideoBoardFrame();
    FUZZ_CHECK(fuzz::WholeReplyFrames(TakeReplies()));
    CheckBounds();
  }
  EmuVideoBoardFrame();
  FUZZ_CHECK(fuzz::WholeReplyFrames(TakeReplies()));
  CheckBounds();

  static uint8_t picture[640 * 200];
  EmuCopyFrame320(picture, false);
  EmuCopyFrame640(picture, false);
  static VideoBoardSnapshot snap;
  EmuVideoBoardSnapshot(&snap);
  FUZZ_CHECK(snap.cursor_column < 80 && snap.cursor_row < 25);
  FUZZ_CHECK(!EmuVideoBoardStateText().empty());
  return 0;
}
