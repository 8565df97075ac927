// The host audio ring, the device callback and the WAV writer.
#include "front/audio.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "front/window.h"

namespace {

std::vector<float> Ramp(int32_t n, float from) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
  return v;
}

// Put and Read across the end of the slots and across the 32-bit wrap of the
// indices: the samples come back in order.
TEST(AudioRing, WrapsItsSlotsAndItsIndices) {
  for (uint32_t start : {0u, 8000u, 0xFFFFFF00u}) {
    auto ring = std::make_unique<AudioRing>();
    ring->write = start;
    ring->read = start;
    EXPECT_EQ(ring->Room(), 8191);  // one slot stays free
    std::vector<float> in = Ramp(500, 1.0f);
    ring->Put(in.data(), 500);
    EXPECT_EQ(ring->Room(), 8191 - 500);
    std::vector<float> out(500);
    ring->Read(out.data(), 500);
    EXPECT_EQ(out, in) << start;
    EXPECT_EQ(ring->read.load(), start + 500);
  }
}

TEST(AudioRing, EmptyGivesSilenceThenHoldsTheLastSample) {
  auto ring = std::make_unique<AudioRing>();
  std::vector<float> out(4, -9.0f);
  ring->Read(out.data(), 4);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f));
  std::vector<float> in = {0.25f, 0.5f};
  ring->Put(in.data(), 2);
  ring->Read(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ring->read.load(), 2u);  // only what was there is taken
  ring->Read(out.data(), 4);
  EXPECT_EQ(out, std::vector<float>(4, 0.5f));
}

// A reader more than 100 ms behind drops the oldest and keeps 480 samples of latency.
TEST(AudioRing, FarBehindReaderSkipsAhead) {
  auto ring = std::make_unique<AudioRing>();
  std::vector<float> in = Ramp(5000, 0.0f);
  ring->Put(in.data(), 5000);
  std::vector<float> out(100);
  ring->Read(out.data(), 100);  // 5000 > 100 + 4800
  EXPECT_EQ(out[0], 5000.0f - 100 - 480);
  EXPECT_EQ(ring->write.load() - ring->read.load(), 480u);
  ring->Read(out.data(), 100);  // 480 left: no skip now
  EXPECT_EQ(out[0], 5000.0f - 480);
}

int renders = 0;
void CountingRender(float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(renders++);
}

TEST(AudioProducer, RendersWhatIsDueAndSkipsWhenFull) {
  auto ring = std::make_unique<AudioRing>();
  renders = 0;
  EXPECT_EQ(EmuAudioProduce(*ring, 0, 3000, CountingRender), 3000);
  EXPECT_EQ(renders, 3000);
  EXPECT_EQ(ring->write.load(), 3000u);
  // Nobody reads: the ring fills up to 8191, and the rest that is due is skipped.
  EXPECT_EQ(EmuAudioProduce(*ring, 3000, 20000, CountingRender), 20000);
  EXPECT_EQ(renders, 8191);
  EXPECT_EQ(ring->Room(), 0);
}

// The callback takes samples from the shared ring; a fresh process's ring is
// empty, so the device hears silence, and less than one sample's bytes take nothing.
TEST(AudioCallback, FillsWholeSamplesScaledByTheGain) {
  float one[2] = {0.5f, -0.25f};
  audio_ring.Put(one, 2);
  uint8_t stream[12];
  std::memset(stream, 0xAB, sizeof stream);
  EmuAudioCallback(nullptr, stream, 3);
  EXPECT_EQ(audio_ring.read.load(), audio_ring.write.load() - 2);  // nothing taken

  EmuAudioSetGain(0.5f);
  EmuAudioCallback(nullptr, stream, 4);  // one sample
  float got[3];
  std::memcpy(got, stream, 4);
  EXPECT_EQ(got[0], 0.25f);
  EmuAudioCallback(nullptr, stream, 12);  // one left, then held
  std::memcpy(got, stream, 12);
  EXPECT_EQ(got[0], -0.125f);
  EXPECT_EQ(got[1], -0.125f);
  EXPECT_EQ(got[2], -0.125f);
  EmuAudioSetGain(1.0f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

TEST(WavWriter, HeaderAndSamples) {
  std::string path = ::testing::TempDir() + "velka_audio_" + std::to_string(getpid()) + ".wav";
  std::vector<float> samples(48000, 0.0f);
  const float edge[] = {1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, -1.0000001f};
  const int16_t want[] = {32767, -32767, 16383, -16383, 32767, -32767, -32767};
  std::copy(std::begin(edge), std::end(edge), samples.begin());
  ASSERT_TRUE(EmuWriteWav(path.c_str(), samples));
  std::string file = ReadFile(path);
  ASSERT_EQ(file.size(), 96044u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(Le(file, 4, 4), 96036u);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(file, 16, 4), 16u);
  EXPECT_EQ(Le(file, 20, 2), 1u);
  EXPECT_EQ(Le(file, 22, 2), 1u);
  EXPECT_EQ(Le(file, 24, 4), 48000u);
  EXPECT_EQ(Le(file, 28, 4), 96000u);
  EXPECT_EQ(Le(file, 32, 2), 2u);
  EXPECT_EQ(Le(file, 34, 2), 16u);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(Le(file, 40, 4), 96000u);
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(static_cast<int16_t>(Le(file, 44 + 2 * i, 2)), want[i]) << edge[i];
  }
  EXPECT_EQ(Le(file, 44 + 2 * 7, 2), 0u);
  std::remove(path.c_str());
}

TEST(WavWriter, UnwritablePathsFail) {
  EXPECT_FALSE(EmuWriteWav("/nonexistent-folder/x.wav", {0.0f}));
  // A full device: the bytes cannot be written, so the recording is not saved.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    EXPECT_FALSE(EmuWriteWav("/dev/full", std::vector<float>(48000, 0.5f)));
  }
}

}  // namespace
