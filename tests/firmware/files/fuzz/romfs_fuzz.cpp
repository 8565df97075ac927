// libFuzzer target for the /rom reader: any bytes as the image area. The area
// is exactly the usable size, so a read past it is caught by the sanitizer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/files/rom_image.h"

static uint8_t* area = static_cast<uint8_t*>(malloc(ROM_CAPACITY));

// Gives the reader the fuzz buffer as the /rom image, so every lookup below reads the fuzzer's
// bytes.
uint8_t* rom_image() { return area; }

namespace {

struct Walk {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

void note(const DirEntry* entry, void* user) {
  auto* walk = static_cast<Walk*>(user);
  // An over-long name becomes a crash the fuzzer reports.
  if (strlen(entry->name) > DIR_NAME_MAX) abort();
  (entry->is_folder ? walk->folders : walk->files).push_back(entry->name);
}

// Reads every byte of a found file, so the sanitizer checks the whole span the reader returned.
unsigned touch(const uint8_t* data, uint32_t size) {
  unsigned sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

void visit(const std::string& folder, int depth, unsigned* sum) {
  Walk walk;
  // Stops only when the listing failed and gave nothing; a listing that failed part way still has
  // its entries visited.
  if (!romfs_list(folder.c_str(), note, &walk) && walk.folders.empty() && walk.files.empty()) return;
  for (const std::string& name : walk.files) {
    const uint8_t* data;
    uint32_t size;
    // A lookup can succeed with null data, so data is checked before any read.
    if (romfs_find_file(folder.c_str(), name.c_str(), &data, &size) && data) *sum += touch(data, size);
    std::string path = (folder == "/" ? "" : folder) + "/" + name;
    if (romfs_find_path(path.c_str(), &data, &size) && data) *sum += touch(data, size);
  }
  // Depth 6 bounds the recursion however deeply the image's folders nest.
  if (depth >= 6) return;
  for (const std::string& name : walk.folders) {
    if (name.find('/') != std::string::npos || name.empty()) continue;
    visit((folder == "/" ? "" : folder) + "/" + name, depth + 1, sum);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Longer inputs are cut to the capacity, and the rest of the area is filled with 0xFF.
  size_t n = size < ROM_CAPACITY ? size : ROM_CAPACITY;
  memcpy(area, data, n);
  memset(area + n, 0xFF, ROM_CAPACITY - n);
  unsigned sum = 0;
  if (romfs_image_ok()) visit("/", 0, &sum);
  const uint8_t* found;
  uint32_t length;
  // These run even when the image check fails, so path parsing meets every input.
  romfs_find_path("/lib/x", &found, &length);
  romfs_find_path("//", &found, &length);
  // The volatile store keeps the sums, and so the reads, from being dropped.
  volatile unsigned keep = sum;
  (void)keep;
  return 0;
}
