// Video board benchmark: whole board frames (render of all 200 lines, tick,
// reply drain) a second on one core, for
//  - a still 40-column text screen,
//  - a 40-column screen whose 1000 characters all change every frame (the
//    frames that change them are part of the cost),
//  - a still 80-column screen,
// and, as the reference measured in the same run, a plain renderer that draws
// the same 40-column screen one pixel at a time.
// Usage: bench_video [seconds per case]   (default 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boards/video/video_board.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "protocol/wire.h"
#include "rom/charsets/charsets.h"

namespace {

void SendFrame(uint8_t type, const std::vector<uint8_t>& payload) {
  uint8_t f[259];
  EmuVideoBoardWrite(f, frame_build(f, type, payload.data(), static_cast<uint8_t>(payload.size())));
}

// All 1000 cells, in four frames of 250 characters.
void FillScreen(uint8_t seed) {
  for (int part = 0; part < 4; ++part) {
    int cell = part * 250;
    std::vector<uint8_t> p = {static_cast<uint8_t>(cell >> 8), static_cast<uint8_t>(cell)};
    for (int i = 0; i < 250; ++i) p.push_back(static_cast<uint8_t>(32 + (seed + cell + i) % 95));
    SendFrame(0x01, p);
  }
}

void DrainPort() {
  while (EmuSerialRead(Serial2) >= 0) {
  }
}

template <typename F>
double FramesPerSecond(double seconds, F frame) {
  auto t0 = std::chrono::steady_clock::now();
  long frames = 0;
  double elapsed = 0;
  do {
    for (int i = 0; i < 100; ++i) frame(frames++);
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < seconds);
  return frames / elapsed;
}

// The reference: the same text screen drawn a pixel at a time from the font.
uint8_t reference_out[320 * 200];
uint8_t reference_chars[1000];
volatile uint8_t reference_sink;
void ReferenceRender(long n) {
  reference_chars[n % 1000] = static_cast<uint8_t>(32 + n % 95);
  for (int line = 0; line < 200; ++line) {
    for (int x = 0; x < 320; ++x) {
      uint8_t ch = reference_chars[(line / 8) * 40 + x / 8];
      uint8_t row = rom_font[(line % 8) * 256 + ch];
      reference_out[line * 320 + x] = (row & (0x80 >> (x % 8))) ? 1 : 0;
    }
  }
  reference_sink = reference_out[n % 64000];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  EmuPinMode(52, OUTPUT);
  EmuPinWrite(52, 0);
  EmuVideoBoardInit();
  EmuVideoBoardFrame();  // starts the board
  DrainPort();
  FillScreen(0);

  double still = FramesPerSecond(seconds, [](long) { EmuVideoBoardFrame(); });
  double changing = FramesPerSecond(seconds, [](long n) {
    FillScreen(static_cast<uint8_t>(n));
    EmuVideoBoardFrame();
  });
  for (int i = 0; i < 1000; ++i) reference_chars[i] = static_cast<uint8_t>(32 + i % 95);
  double reference = FramesPerSecond(seconds, [](long n) { ReferenceRender(n); });

  SendFrame(0x17, {80});  // the 80-column picture is drawn whole whatever its text
  double wide = FramesPerSecond(seconds, [](long) { EmuVideoBoardFrame(); });
  DrainPort();

  std::printf("40 columns, still text:      %10.0f frames/s (%.1f us a frame)\n", still, 1e6 / still);
  std::printf("40 columns, changing text:   %10.0f frames/s (%.1f us a frame)\n", changing, 1e6 / changing);
  std::printf("80 columns, still text:      %10.0f frames/s (%.1f us a frame)\n", wide, 1e6 / wide);
  std::printf("reference, pixel at a time:  %10.0f frames/s\n", reference);
  std::printf("ratio still / reference: %.2f, changing / reference: %.2f (target: at least 10000 frames/s)\n",
              still / reference, changing / reference);
  return 0;
}
