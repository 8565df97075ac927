// Card files: host streams behind the card's open files and folders.
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"

// "xb" adds O_EXCL, so the open fails with EEXIST when the name is already taken. It is handed to
// fdopen as "wb". Any other mode fails with EINVAL.
FILE* EmuOpenShared(const std::string& host_path, const char* mode) {
  int flags;
  if (strcmp(mode, "rb") == 0) {
    flags = O_RDONLY;
  } else if (strcmp(mode, "wb") == 0) {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else if (strcmp(mode, "ab") == 0) {
    flags = O_WRONLY | O_CREAT | O_APPEND;
  } else if (strcmp(mode, "xb") == 0) {
    flags = O_WRONLY | O_CREAT | O_EXCL;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  // Non-blocking for the open alone, so that a FIFO cannot hang the machine;
  // anything but a regular file is then turned away.
  int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // ENOENT makes a FIFO or a device look absent to callers.
    errno = ENOENT;
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  // Blocking is restored once the file is known to be regular, so later reads and writes wait as
  // usual.
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  FILE* file = fdopen(fd, mode[0] == 'x' ? "wb" : mode);
  if (file == nullptr) {
    // close may overwrite errno, so fdopen's reason is saved first.
    int reason = errno;
    close(fd);
    errno = reason;
  }
  return file;
}

// A 5 GiB file reports 4294967295.
static uint32_t size32(off_t size) {
  return size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(size);
}

// Opens what the host path holds as flags ask; on failure f.error keeps why.
static void open_host(CardFile& f, const std::string& host, uint32_t flags) {
  // Any nonzero access bits count as writing.
  bool write = (flags & 3) != 0;
  bool append = (flags & CARD_APPEND) != 0;
  bool exclusive = write && (flags & CARD_CREATE) && (flags & CARD_EXCLUSIVE);
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      f.is_folder = true;
      // Writing to a folder fails with EEXIST when exclusive, else with EISDIR, and is_folder
      // stays true.
      if (!write) f.folder = opendir(host.c_str());
      else errno = exclusive ? EEXIST : EISDIR;
    } else if (exclusive) {
      errno = EEXIST;
    } else if (S_ISREG(st.st_mode)) {
      if (!write) {
        f.file = EmuOpenShared(host, "rb");
        f.size = size32(st.st_size);
      } else {
        f.file = EmuOpenShared(host, append ? "ab" : "wb");
        // Append keeps the current length as the size; plain write truncates, so the size starts
        // at 0.
        f.size = append ? size32(st.st_size) : 0;
      }
    } else {
      // Anything else (FIFO, socket, device) is not a card file: nothing opens.
      errno = ENOENT;
    }
    if (f.file == nullptr && f.folder == nullptr) f.error = errno;
    return;
  }
  // The stat reason (for example ENOENT) remains the error when no create is asked for.
  f.error = errno;
  if (write && (flags & CARD_CREATE)) {
    // Exclusive uses "xb", so a name made after the stat is not emptied.
    f.file = EmuOpenShared(host, exclusive ? "xb" : append ? "ab" : "wb");
    f.size = 0;
    if (f.file == nullptr) f.error = errno;
  }
}

CardFile EmuCardFileOpen(const std::string& card_path, uint32_t flags) {
  CardFile f;
  f.card_path = card_path;
  std::string host;
  // A path that leads out of the card folder opens nothing, and error stays 0.
  if (EmuCardMapPath(card_path, &host)) open_host(f, host, flags);
  return f;
}

void EmuCardFileClose(CardFile& file) {
  if (file.file != nullptr) fclose(file.file);
  if (file.folder != nullptr) closedir(file.folder);
  // The reset lets the handle be reused and makes a second close harmless.
  file = CardFile();
}

bool EmuCardIsFolder(const std::string& card_path) {
  std::string host;
  struct stat st;
  return EmuCardMapPath(card_path, &host) && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EmuCardReadLine(CardFile& file, char* buffer, size_t size) {
  size_t kept = 0;
  bool any = false;
  if (file.file != nullptr) {
    int c;
    while ((c = getc(file.file)) != EOF) {
      any = true;
      if (c == '\n') break;
      // Bytes beyond size - 1 are still consumed, so the next call starts on the next line.
      if (kept + 1 < size) buffer[kept++] = char(c);
    }
  }
  while (kept > 0 && buffer[kept - 1] == '\r') --kept;
  if (size > 0) buffer[kept] = 0;
  // A blank line still returns false, since its LF counts as a byte.
  return !any;
}

FileResult EmuCardOpenForWriting(const std::string& card_path, uint8_t overwrite, CardFile* out) {
  std::string host;
  if (!EmuCardMapPath(card_path, &host)) return FILE_BAD_NAME;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (!overwrite) return FILE_EXISTS;
    // A folder fails even when overwrite is set.
    if (S_ISDIR(st.st_mode)) return FILE_FAILED;
  }
  *out = EmuCardFileOpen(card_path, CARD_OPEN_WRITE);
  if (out->file == nullptr) {
    // The error is read before the close, which resets it.
    FileResult r = EmuCardRefusal(out->error, FILE_FAILED);
    EmuCardFileClose(*out);
    return r;
  }
  return FILE_OK;
}

FileResult EmuCardRefusal(int host_errno, FileResult otherwise) {
  switch (host_errno) {
    case EACCES:
    case EPERM:
    case EROFS:
      return FILE_DENIED;
    default:
      return otherwise;
  }
}
