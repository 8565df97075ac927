// Card paths: resolving firmware paths against the card's current folder, and
// mapping card paths onto the host folder the way a FAT card matches names
// (existing names in any letter case; new names keep their spelling).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"
#include "firmware/files/path_normalise.h"

char card_cwd[128] = "/";

bool EmuCardResolvePath(const char* path, char out[128]) {
  return path_normalise(card_cwd, path, out, CARD_PATH_MAX);
}

static bool host_has(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

static bool same_name_any_case(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

std::string EmuCardHostPath(const std::string& folder, const std::string& card_path) {
  std::string direct = folder + card_path;
  if (host_has(direct)) return direct;
  std::string built = folder;
  size_t i = 0;
  while (i < card_path.size()) {
    if (card_path[i] == '/') {
      built += '/';
      ++i;
      continue;
    }
    size_t end = card_path.find('/', i);
    if (end == std::string::npos) end = card_path.size();
    std::string component = card_path.substr(i, end - i);
    i = end;
    if (host_has(built + component)) {
      built += component;
      continue;
    }
    std::string spelling = component;
    DIR* dir = opendir(built.empty() ? "." : built.c_str());
    if (dir != nullptr) {
      while (dirent* entry = readdir(dir)) {
        if (same_name_any_case(entry->d_name, component)) {
          spelling = entry->d_name;
          break;
        }
      }
      closedir(dir);
    }
    built += spelling;
  }
  return built;
}

// The card folder's real path, remembered while card_folder stays the same.
static bool real_card_folder(std::string* out) {
  static std::string for_folder;
  static std::string real;
  if (card_folder.empty()) return false;
  if (real.empty() || for_folder != card_folder) {
    char buffer[PATH_MAX];
    if (realpath(card_folder.c_str(), buffer) == nullptr) return false;
    real = buffer;
    for_folder = card_folder;
  }
  *out = real;
  return true;
}

static bool within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

bool EmuCardMapPath(const std::string& card_path, std::string* host_path) {
  std::string root;
  if (!real_card_folder(&root)) return false;
  std::string host = EmuCardHostPath(card_folder, card_path);
  // Card paths hold no "..", so only a symbolic link can lead elsewhere: the
  // deepest existing part of the path must resolve inside the card folder, and
  // a name that exists but does not resolve (a dangling link) is refused, since
  // creating through it would create its target.
  std::string probe = host;
  for (;;) {
    char buffer[PATH_MAX];
    if (realpath(probe.c_str(), buffer) != nullptr) {
      if (!within(buffer, root)) return false;
      break;
    }
    if (host_has(probe)) return false;
    size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash < card_folder.size()) return false;
    probe.resize(slash);
  }
  *host_path = host;
  return true;
}
