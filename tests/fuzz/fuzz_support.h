// Shared by the fuzz targets: checks that abort (libFuzzer then keeps the
// input as a crash), the framing of the boards' links with their checksums
// mended, and a fresh card folder in /tmp.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/files/card_drive.h"
#include "emulator/host.h"
#include "firmware/files/file_layer.h"
#include "protocol/wire.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}
#define FUZZ_CHECK(condition) \
  do { if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); } while (0)

using Bytes = std::vector<uint8_t>;

// ---- Board links -------------------------------------------------------------
// A frame on either board's link is as protocol/wire.h builds it.

// The stream cut where a board would cut it: a frame from each start byte
// (lengths from max_length up are cut off after the length byte, as the video
// board does), and every byte outside a frame as a piece of its own. With
// mend, each whole frame's checksum is set right, so that the fuzzer's
// changes reach the commands instead of dying at the check.
inline std::vector<Bytes> SplitFrames(const uint8_t* data, size_t size, bool mend, unsigned max_length = 256) {
  std::vector<Bytes> pieces;
  size_t at = 0;
  while (at < size) {
    if (data[at] != FRAME_START || at + 2 >= size) {
      pieces.emplace_back(data + at, data + at + 1);
      ++at;
      continue;
    }
    if (data[at + 2] >= max_length) {
      pieces.emplace_back(data + at, data + at + 3);
      at += 3;
      continue;
    }
    size_t length = data[at + 2] + 4u;
    size_t take = std::min(length, size - at);
    Bytes frame(data + at, data + at + take);
    if (mend && take == length) frame.back() = frame_checksum(frame.data(), length - 1);
    pieces.push_back(std::move(frame));
    at += take;
  }
  return pieces;
}

// True when bytes hold whole frames one after another, each with a right
// checksum and a type from 128 up (every board reply is so).
inline bool WholeReplyFrames(const Bytes& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4 || bytes[at] != FRAME_START || bytes[at + 1] < 128) return false;
    size_t length = bytes[at + 2] + 4u;
    if (bytes.size() - at < length) return false;
    if (frame_checksum(&bytes[at], length - 1) != bytes[at + length - 1]) return false;
    at += length;
  }
  return true;
}

// ---- Card ------------------------------------------------------------------------
// A usable card on a folder of its own below /tmp, emptied for every input.
class TempCard {
 public:
  TempCard() {
    char pattern[] = "/tmp/velka-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    base_ = pattern;
    folder_ = base_ + "/card";
  }
  ~TempCard() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  // An empty card, every handle closed, paths from the root.
  void Fresh() {
    EmuCardCloseAll();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directory(folder_);
    card_folder = folder_;
    card_present = true;
    card_state = CARD_USABLE;
    std::strcpy(card_cwd, "/");
    file_layer_reset(DRIVE_SD);
  }
  std::string Host(const std::string& name) const { return folder_ + "/" + name; }
  void Put(const std::string& name, const uint8_t* data, size_t size) const {
    std::ofstream(Host(name), std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  void Put(const std::string& name, const std::string& text) const {
    Put(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string& folder() const { return folder_; }
  const std::string& base() const { return base_; }

 private:
  std::string base_;    // holds the card folder and nothing else
  std::string folder_;
};

}  // namespace fuzz
