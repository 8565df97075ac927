// Home folder, default card folder, "~" expansion and file replacement.
#include "emulator/host_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Strips one separator per pass, so "a//" becomes "a"; "/" is left as it is because a single
// character is never stripped, and "C:/" stops at its drive root.
std::string EmuStripTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) {
    if (p.size() == 3 && p[1] == ':') break;  // a drive root such as "C:/"
    p.pop_back();
  }
  return p;
}

std::string EmuHomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder;
  // HOME wins when set and non-empty; otherwise the password entry of the real user is read, with
  // a 16384-byte buffer when sysconf gives no size. If both fail the result is empty.
  if (home && *home) {
    folder = home;
  } else {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      folder = found->pw_dir;
  }
  return EmuStripTrailingSeparators(folder);
}

std::string EmuDefaultCardFolder() {
  std::string home = EmuHomeFolder();
  if (home.empty()) return "";
  return home + "/Velka/SD";
}

std::string EmuExpandHome(const std::string& path) {
  std::string p = path;
  // Only a leading "~" alone or "~/" is expanded, so "~/x" becomes home + "/x" and "~user" stays
  // as written.
  if (p == "~" || p.rfind("~/", 0) == 0) p = EmuHomeFolder() + p.substr(1);
  return EmuStripTrailingSeparators(p);
}

unsigned EmuStatFolder(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  unsigned bits = st.st_mode & S_IFMT;
  if (S_ISDIR(st.st_mode)) bits |= 1;
  return bits;
}

namespace {

// True only when both the open and the fsync succeed.
bool SyncPath(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// "a" gives ".", "/a" gives "/", "x/y/z" gives "x/y".
std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool EmuSyncParentFolder(const std::string& path) {
  return SyncPath(ParentFolder(path), O_RDONLY | O_DIRECTORY);
}

bool EmuReplaceFile(const std::string& from, const std::string& to, bool as_copy) {
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  struct stat old;
  // When replacing an existing regular file, the new file first takes its owner, group and
  // permission bits.
  if (as_copy && stat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Only an owner of its own (or the host's super-user) may give the file
    // away; the group alone, or neither, is what is left then.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      errno = 0;
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  // Contents reach the disk before the rename makes the new name point at them.
  ok = ok && fsync(fd) == 0;
  // Saved so that close cannot overwrite the failure reason the caller reads from errno.
  int reason = errno;
  close(fd);
  errno = reason;
  if (!ok) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // The rename itself reaches the disk with the folder's entry.
  EmuSyncParentFolder(to);
  return true;
}
