// Card state: the self-test with its check file, mounting, and the format.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"

int32_t card_state = CARD_USABLE;

static const char kCheckName[] = "VELKACHK.TMP";
static const char kCheckText[] = "HELLO THERE PLANET EARTH!";
constexpr size_t kCheckLength = 25;

int32_t EmuCardState() { return card_state; }

// The check file is made under a name nothing on the card holds (VELKACHK.TMP,
// else VELKACHK2.TMP, ...), so a file or folder of the user's that bears the
// name is neither written over nor removed. A card the host lets be read but
// not written passes: its files can be read, and every write is refused as
// the host's refusal.
bool EmuCardSelfTest() {
  char path[24] = "/";
  CardFile f;
  for (unsigned n = 0; n < FILE_SCRATCH_TRIES && f.file == nullptr; ++n) {
    EmuCardFileClose(f);
    if (!file_scratch_name(kCheckName, n, path + 1, sizeof path - 1)) break;
    f = EmuCardFileOpen(path, CARD_OPEN_WRITE | CARD_EXCLUSIVE);
    if (f.file == nullptr && f.error != EEXIST) break;
  }
  if (f.file == nullptr) {
    bool read_only = EmuCardRefusal(f.error, FILE_FAILED) == FILE_DENIED;
    EmuCardFileClose(f);
    CardFile top = EmuCardFileOpen("/", CARD_OPEN_READ);
    bool readable = top.folder != nullptr;
    EmuCardFileClose(top);
    return read_only && readable;
  }
  bool written = fwrite(kCheckText, 1, kCheckLength, f.file) == kCheckLength;
  bool closed = fclose(f.file) == 0;
  f.file = nullptr;
  EmuCardFileClose(f);
  bool same = false;
  if (written) {
    CardFile r = EmuCardFileOpen(path, CARD_OPEN_READ);
    if (r.file != nullptr) {
      char back[kCheckLength];
      same = fread(back, 1, kCheckLength, r.file) == kCheckLength &&
             memcmp(back, kCheckText, kCheckLength) == 0;
    }
    EmuCardFileClose(r);
  }
  std::string host;
  bool deleted = EmuCardMapPath(path, &host) && unlink(host.c_str()) == 0;
  return written && closed && same && deleted;
}

bool EmuCardBegin() {
  if (!card_present) {
    card_state = CARD_MISSING;
    return false;
  }
  bool passed = EmuCardSelfTest();
  card_state = passed ? CARD_USABLE : CARD_TEST_FAILED;
  strcpy(card_cwd, "/");
  return passed;
}

void EmuCardRemount() {
  if (card_state != CARD_USABLE) {
    EmuCardBegin();
  } else {
    strcpy(card_cwd, "/");
  }
}

void EmuCardCloseAll() {
  for (CardFile& f : sd_handles) EmuCardFileClose(f);
}

// ---- Erase -----------------------------------------------------------------------

static bool same_object(const struct stat& a, const char* path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when folder is home or any folder above it.
static bool holds_home(const struct stat& folder, const std::string& home) {
  if (home.empty()) return false;
  char buffer[PATH_MAX];
  if (realpath(home.c_str(), buffer) == nullptr) return false;
  std::string p = buffer;
  for (;;) {
    if (same_object(folder, p.c_str())) return true;
    if (p == "/") return false;
    size_t slash = p.rfind('/');
    p.resize(slash == 0 ? 1 : slash);
  }
}

// Removes every entry of the open folder fd, never following a symbolic link
// and never leaving the file system the card folder is on. False when anything
// stays behind.
static bool remove_entries(int fd, dev_t device) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != device) {
        ok = false;
        continue;
      }
      int sub = openat(dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      if (!remove_entries(sub, device)) ok = false;
      if (unlinkat(dirfd(dir), d->d_name, AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(dirfd(dir), d->d_name, 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

bool EmuCardFolderProtected(const std::string& path) {
  struct stat folder;
  if (path.empty() || path[0] != '/' || stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return true;
  // Never the root, /tmp or the user's home folder, nor any folder that holds it.
  if (same_object(folder, "/") || same_object(folder, "/tmp")) return true;
  const char* home = getenv("HOME");
  if (home == nullptr) home = getenv("USERPROFILE");
  if (home != nullptr && holds_home(folder, home)) return true;
  return holds_home(folder, EmuHomeFolder());
}

bool EmuCardErase() {
  if (!card_present || EmuCardFolderProtected(card_folder)) return false;
  struct stat folder;
  if (stat(card_folder.c_str(), &folder) != 0) return false;
  int fd = open(card_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || opened.st_dev != folder.st_dev || opened.st_ino != folder.st_ino) {
    close(fd);
    return false;
  }
  return remove_entries(fd, folder.st_dev);
}

bool EmuCardFormat() {
  EmuCardCloseAll();
  if (!card_present) {
    card_state = CARD_MISSING;
    return false;
  }
  // Any entry left behind makes the format fail, not only the last one.
  bool erased = EmuCardErase();
  bool passed = EmuCardSelfTest();
  card_state = passed ? CARD_USABLE : CARD_TEST_FAILED;
  strcpy(card_cwd, "/");
  return erased && passed;
}
