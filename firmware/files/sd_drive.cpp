// The SD: drive's 21 operations over the card folder.
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"

CardFile sd_handles[FILE_HANDLES];
uint8_t sd_handle_mode[FILE_HANDLES] = {};

// The card path and host path of a firmware path, after the checks every path
// operation makes first: 6 for a card that is not usable, 7 for a path that is
// too long or would lead out of the card folder.
static FileResult card_paths(const char* path, std::string* card, std::string* host) {
  if (card_state != CARD_USABLE) return FILE_NO_CARD;
  char resolved[128];
  if (path == nullptr || !EmuCardResolvePath(path, resolved)) return FILE_BAD_NAME;
  *card = resolved;
  if (!EmuCardMapPath(*card, host)) return FILE_BAD_NAME;
  return FILE_OK;
}

// card_paths of both sides of a rename, replace or copy.
static FileResult two_card_paths(const char* from, const char* to, std::string* from_card,
                                 std::string* from_host, std::string* to_card, std::string* to_host) {
  FileResult r = card_paths(from, from_card, from_host);
  return r != FILE_OK ? r : card_paths(to, to_card, to_host);
}

static CardFile* handle_file(uint8_t handle) {
  if (handle >= FILE_HANDLES || sd_handles[handle].file == nullptr) return nullptr;
  return &sd_handles[handle];
}

static bool opened_for_reading(uint8_t handle) {
  return handle_file(handle) != nullptr && sd_handle_mode[handle] == FILE_MODE_READ;
}

static bool opened_for_writing(uint8_t handle) {
  return handle_file(handle) != nullptr && sd_handle_mode[handle] != FILE_MODE_READ;
}

static bool host_exists(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0;
}

// A name longer than a listing can hold would make a file or folder that no
// listing shows and no lookup finds, so nothing new is made under one; an
// existing one (made on the host) still opens by its path.
static bool unlisted_new_name(const std::string& card, const std::string& host) {
  return card.size() - card.rfind('/') - 1 > DIR_NAME_MAX && !host_exists(host);
}

// ---- Handle operations -------------------------------------------------------------

FileResult EmuSdOpen(uint8_t handle, const char* path, uint8_t mode) {
  if (handle >= FILE_HANDLES || mode > FILE_MODE_APPEND) return FILE_BAD_NAME;
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  EmuCardFileClose(sd_handles[handle]);
  if (mode != FILE_MODE_READ && unlisted_new_name(card, host)) return FILE_BAD_NAME;
  uint32_t flags = mode == FILE_MODE_READ    ? CARD_OPEN_READ
                   : mode == FILE_MODE_WRITE ? CARD_OPEN_WRITE
                                             : CARD_OPEN_APPEND;
  CardFile f = EmuCardFileOpen(card, flags);
  if (f.file != nullptr) {
    sd_handles[handle] = f;
    sd_handle_mode[handle] = mode == FILE_MODE_READ ? 0 : mode == FILE_MODE_WRITE ? 1 : 2;
    return FILE_OK;
  }
  bool folder = f.folder != nullptr;
  int reason = f.error;
  EmuCardFileClose(f);
  if (folder) return FILE_NOT_FOUND;
  return EmuCardRefusal(reason, FileResult(mode == FILE_MODE_READ ? FILE_NOT_FOUND : FILE_FAILED));
}

FileResult EmuSdCreate(uint8_t handle, const char* path) {
  if (handle >= FILE_HANDLES) return FILE_BAD_NAME;
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  EmuCardFileClose(sd_handles[handle]);
  if (unlisted_new_name(card, host)) return FILE_BAD_NAME;
  CardFile f = EmuCardFileOpen(card, CARD_OPEN_WRITE | CARD_EXCLUSIVE);
  if (f.file != nullptr) {
    sd_handles[handle] = f;
    sd_handle_mode[handle] = FILE_MODE_WRITE;
    return FILE_OK;
  }
  int reason = f.error;
  EmuCardFileClose(f);
  return reason == EEXIST ? FileResult(FILE_EXISTS) : EmuCardRefusal(reason, FILE_FAILED);
}

// False once the file written through `f` has no name left on the host (it,
// or a folder above it, was removed): what is written there is lost, and the
// writer must hear it rather than be told all went well.
static bool still_named(const CardFile& f) {
  struct stat st;
  return fstat(fileno(f.file), &st) == 0 && st.st_nlink > 0;
}

// Closes a file that was written, with its data on the host's disk first: a
// file reported saved survives a crash of the host. False when any step failed.
static bool close_synced(CardFile& f) {
  bool synced = fflush(f.file) == 0 && fsync(fileno(f.file)) == 0 && still_named(f);
  bool closed = fclose(f.file) == 0;
  f.file = nullptr;
  return synced && closed;
}

FileResult EmuSdClose(uint8_t handle, uint8_t) {
  if (handle >= FILE_HANDLES) return FILE_OK;
  CardFile& f = sd_handles[handle];
  bool failed = false;
  if (f.file != nullptr) {
    if (sd_handle_mode[handle] != FILE_MODE_READ) {
      failed = !close_synced(f);
    } else {
      failed = fclose(f.file) != 0;
      f.file = nullptr;
    }
  }
  EmuCardFileClose(f);
  return failed ? FILE_FAILED : FILE_OK;
}

FileResult EmuSdRead(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got) {
  *got = 0;
  if (!opened_for_reading(handle)) return FILE_END;
  size_t n = fread(buffer, 1, count, sd_handles[handle].file);
  *got = uint8_t(n);
  return n == 0 ? FILE_END : FILE_OK;
}

FileResult EmuSdReadLine(uint8_t handle, char* buffer, size_t size) {
  if (size > 0) buffer[0] = 0;
  if (!opened_for_reading(handle)) return FILE_END;
  return EmuCardReadLine(sd_handles[handle], buffer, size) ? FILE_END : FILE_OK;
}

// Writes bytes and pushes them to the host at once, so that nothing written is
// lost when the program ends with the file still open.
static bool write_through(CardFile& f, const void* data, size_t n) {
  bool whole = fwrite(data, 1, n, f.file) == n;
  if (fflush(f.file) != 0 || !still_named(f)) whole = false;
  long at = ftell(f.file);
  if (at > 0 && uint64_t(at) > f.size) f.size = at > long(UINT32_MAX) ? UINT32_MAX : uint32_t(at);
  return whole;
}

FileResult EmuSdWrite(uint8_t handle, const uint8_t* data, uint8_t count) {
  if (!opened_for_writing(handle)) return FILE_FAILED;
  return write_through(sd_handles[handle], data, count) ? FILE_OK : FILE_FAILED;
}

FileResult EmuSdPrintln(uint8_t handle, const char* text) {
  if (!opened_for_writing(handle)) return FILE_FAILED;
  CardFile& f = sd_handles[handle];
  bool whole = fwrite(text, 1, strlen(text), f.file) == strlen(text);
  whole = write_through(f, "\n", 1) && whole;
  return whole ? FILE_OK : FILE_FAILED;
}

FileResult EmuSdSeek(uint8_t handle, int32_t offset) {
  CardFile* f = handle_file(handle);
  if (f == nullptr) return FILE_FAILED;
  long at = ftell(f->file);
  if (at < 0) return FILE_FAILED;
  int64_t target = int64_t(at) + offset;
  if (target < 0 || target > int64_t(f->size)) return FILE_FAILED;
  return fseek(f->file, long(target), SEEK_SET) == 0 ? FILE_OK : FILE_FAILED;
}

FileResult EmuSdRewind(uint8_t handle) {
  CardFile* f = handle_file(handle);
  if (f == nullptr) return FILE_FAILED;
  return fseek(f->file, 0, SEEK_SET) == 0 ? FILE_OK : FILE_FAILED;
}

FileResult EmuSdAvailable(uint8_t handle, uint32_t* count) {
  *count = 0;
  if (!opened_for_reading(handle)) return FILE_OK;
  CardFile& f = sd_handles[handle];
  long at = ftell(f.file);
  if (at >= 0 && uint64_t(at) < f.size) *count = f.size - uint32_t(at);
  return FILE_OK;
}

// ---- Whole-file operations -----------------------------------------------------------

// A regular file (a link to one included); stat's own failures count as none.
static bool host_is_file(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A whole file opened for reading: 2 when the path is no regular file, 8 (or
// 11 when the host does not allow it) when it does not open.
static FileResult open_whole_file(const char* path, CardFile* f) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (!host_is_file(host)) return FILE_NOT_FOUND;
  *f = EmuCardFileOpen(card, CARD_OPEN_READ);
  if (f->file == nullptr) {
    r = EmuCardRefusal(f->error, FILE_FAILED);
    EmuCardFileClose(*f);
    return r;
  }
  return FILE_OK;
}

FileResult EmuSdForEachLine(const char* path, LineCallback callback, void* user) {
  CardFile f;
  FileResult r = open_whole_file(path, &f);
  if (r != FILE_OK) return r;
  char line[256];
  while (!EmuCardReadLine(f, line, sizeof line)) {
    if (line[0] == 0) continue;
    if (!callback(line, user)) break;
  }
  EmuCardFileClose(f);
  return FILE_OK;
}

static FileResult open_for_writing(const char* path, uint8_t overwrite, CardFile* f) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (unlisted_new_name(card, host)) return FILE_BAD_NAME;
  return EmuCardOpenForWriting(card, overwrite, f);
}

static FileResult close_written(CardFile& f, bool whole) {
  bool closed = close_synced(f);
  EmuCardFileClose(f);
  return whole && closed ? FILE_OK : FILE_FAILED;
}

FileResult EmuSdWriteFrom(const char* path, uint8_t overwrite, LineProducer producer, void* user) {
  CardFile f;
  FileResult r = open_for_writing(path, overwrite, &f);
  if (r != FILE_OK) return r;
  char line[256];
  bool whole = true;
  for (;;) {
    line[0] = 0;
    if (!producer(line, sizeof line, user)) break;
    line[sizeof line - 1] = 0;
    size_t n = strlen(line);
    if (fwrite(line, 1, n, f.file) != n || fwrite("\r\n", 1, 2, f.file) != 2) {
      whole = false;
      break;
    }
  }
  return close_written(f, whole);
}

FileResult EmuSdReadFont(const char* path, uint8_t first, GlyphCallback callback, void* user) {
  CardFile f;
  FileResult r = open_whole_file(path, &f);
  if (r != FILE_OK) return r;
  for (unsigned glyph = first; glyph <= 255; ++glyph) {
    uint8_t rows[8] = {};
    if (fread(rows, 1, 8, f.file) == 0) break;
    if (!callback(uint8_t(glyph), rows, user)) break;
  }
  EmuCardFileClose(f);
  return FILE_OK;
}

FileResult EmuSdWriteFont(const char* path, uint8_t overwrite, uint8_t first,
                          GlyphProducer producer, void* user) {
  CardFile f;
  FileResult r = open_for_writing(path, overwrite, &f);
  if (r != FILE_OK) return r;
  bool whole = true;
  for (unsigned glyph = first; glyph <= 255; ++glyph) {
    uint8_t rows[8] = {};
    producer(uint8_t(glyph), rows, user);
    if (fwrite(rows, 1, 8, f.file) != 8) {
      whole = false;
      break;
    }
  }
  return close_written(f, whole);
}

// ---- Folders -------------------------------------------------------------------------

FileResult EmuSdList(const char* path, DirCallback callback, void* user, char* out_path,
                     size_t out_size, uint8_t show_hidden) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (out_size > 0) {
    size_t n = card.size() < out_size - 1 ? card.size() : out_size - 1;
    memcpy(out_path, card.c_str(), n);
    out_path[n] = 0;
  }
  CardFile folder = EmuCardFileOpen(card, CARD_OPEN_READ);
  if (folder.folder == nullptr) {
    EmuCardFileClose(folder);
    return FILE_NO_FOLDER;
  }
  // Folders first, then files, each in the host's order. Type and size come
  // from stat, so nothing is opened: an unreadable file, a dangling link or a
  // FIFO neither hangs the listing nor ends it early. What is neither a file
  // nor a folder is left out, as is a link that leads out of the card, and so
  // is a name that no card path can reach: one longer than a listed name may
  // be, or one that would make the path too long.
  std::string base = host.back() == '/' ? host : host + "/";
  size_t room = CARD_PATH_MAX - (card == "/" ? 1 : card.size() + 1);
  for (int pass = 0; pass < 2; ++pass) {
    rewinddir(folder.folder);
    while (dirent* d = readdir(folder.folder)) {
      if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
      if (!show_hidden && file_name_hidden(d->d_name)) continue;
      size_t length = strlen(d->d_name);
      if (length > DIR_NAME_MAX || length > room) continue;
      std::string entry_host = base + d->d_name;
      struct stat st;
      if (lstat(entry_host.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        std::string entry_card = card == "/" ? "/" : card + "/";
        entry_card += d->d_name;
        std::string mapped;
        if (!EmuCardMapPath(entry_card, &mapped) || stat(entry_host.c_str(), &st) != 0) continue;
      }
      bool is_folder = S_ISDIR(st.st_mode);
      if (!is_folder && !S_ISREG(st.st_mode)) continue;
      if (is_folder != (pass == 0)) continue;
      DirEntry entry{d->d_name, uint8_t(is_folder ? 1 : 0),
                     st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size)};
      callback(&entry, user);
    }
  }
  EmuCardFileClose(folder);
  return FILE_OK;
}

FileResult EmuSdChdir(const char* path) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (!EmuCardIsFolder(card)) return FILE_NO_FOLDER;
  strcpy(card_cwd, card.c_str());
  return FILE_OK;
}

FileResult EmuSdMkdir(const char* path) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (host_exists(host)) return FILE_FOLDER_EXISTS;
  if (unlisted_new_name(card, host)) return FILE_BAD_NAME;
  // Every missing folder along the way first; their failures show in the last.
  for (size_t slash = card.find('/', 1); slash != std::string::npos;
       slash = card.find('/', slash + 1)) {
    std::string step;
    if (EmuCardMapPath(card.substr(0, slash), &step) && !host_exists(step)) {
      mkdir(step.c_str(), 0777);
    }
  }
  if (!EmuCardMapPath(card, &host)) return FILE_BAD_NAME;
  if (mkdir(host.c_str(), 0777) == 0) return FILE_OK;
  return EmuCardRefusal(errno, FILE_FAILED);
}

FileResult EmuSdDelete(const char* path) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (!host_is_file(host)) return FILE_NOT_FOUND;
  if (unlink(host.c_str()) == 0) return FILE_OK;
  return EmuCardRefusal(errno, FILE_FAILED);
}

FileResult EmuSdRmdir(const char* path) {
  std::string card, host;
  FileResult r = card_paths(path, &card, &host);
  if (r != FILE_OK) return r;
  if (card == "/") return FILE_FAILED;  // the top of the card is no folder to remove
  DIR* dir = opendir(host.c_str());
  if (dir == nullptr) return EmuCardIsFolder(card) ? FILE_FAILED : FILE_NOT_FOUND;
  bool empty = true;
  while (dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  if (!empty) return FILE_FOLDER_EXISTS;
  if (rmdir(host.c_str()) == 0) return FILE_OK;
  return EmuCardRefusal(errno, FILE_FAILED);
}

FileResult EmuSdRename(const char* from, const char* to) {
  std::string from_card, from_host, to_card, to_host;
  FileResult r = two_card_paths(from, to, &from_card, &from_host, &to_card, &to_host);
  if (r != FILE_OK) return r;
  if (!host_exists(from_host)) return FILE_NOT_FOUND;
  if (host_exists(to_host)) return FILE_EXISTS;
  if (from_card == "/") return FILE_FAILED;  // the card folder itself stays where it is
  if (unlisted_new_name(to_card, to_host)) return FILE_BAD_NAME;
  if (rename(from_host.c_str(), to_host.c_str()) != 0) return EmuCardRefusal(errno, FILE_FAILED);
  EmuSyncParentFolder(to_host);
  return FILE_OK;
}

FileResult EmuSdReplace(const char* from, const char* to, uint8_t copy) {
  std::string from_card, from_host, to_card, to_host;
  FileResult r = two_card_paths(from, to, &from_card, &from_host, &to_card, &to_host);
  if (r != FILE_OK) return r;
  if (!host_is_file(from_host)) return FILE_NOT_FOUND;
  struct stat old;
  if (stat(to_host.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) return FILE_FOLDER_EXISTS;
  if (unlisted_new_name(to_card, to_host)) return FILE_BAD_NAME;
  if (EmuReplaceFile(from_host, to_host, copy != 0)) return FILE_OK;
  return EmuCardRefusal(errno, FILE_FAILED);
}

FileResult EmuSdCopy(const char* from, const char* to) {
  std::string from_card, from_host, to_card, to_host;
  FileResult r = two_card_paths(from, to, &from_card, &from_host, &to_card, &to_host);
  if (r != FILE_OK) return r;
  if (!host_is_file(from_host)) return FILE_NOT_FOUND;
  if (host_exists(to_host)) return FILE_EXISTS;
  if (unlisted_new_name(to_card, to_host)) return FILE_BAD_NAME;
  CardFile in = EmuCardFileOpen(from_card, CARD_OPEN_READ);
  if (in.file == nullptr) {
    r = EmuCardRefusal(in.error, FILE_FAILED);
    EmuCardFileClose(in);
    return r;
  }
  CardFile out = EmuCardFileOpen(to_card, CARD_OPEN_WRITE);
  int refused = out.error;
  bool ok = out.file != nullptr;
  if (ok) {
    uint8_t piece[512];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, in.file)) > 0) {
      if (fwrite(piece, 1, n, out.file) != n) {
        ok = false;
        break;
      }
    }
    if (ferror(in.file)) ok = false;
  }
  bool made = out.file != nullptr;
  if (made && !close_synced(out)) ok = false;
  EmuCardFileClose(out);
  EmuCardFileClose(in);
  if (!ok) {
    if (made) unlink(to_host.c_str());
    return made ? FileResult(FILE_FAILED) : EmuCardRefusal(refused, FileResult(FILE_FAILED));
  }
  return FILE_OK;
}

bool EmuSdExists(const char* path) {
  std::string card, host;
  if (card_paths(path, &card, &host) != FILE_OK) return false;
  return host_exists(host);
}

const DriveOps sd_drive_ops = {
    EmuSdOpen,       EmuSdClose,     EmuSdRead,       EmuSdReadLine,    EmuSdWrite,
    EmuSdPrintln,    EmuSdSeek,      EmuSdRewind,     EmuSdAvailable,   EmuSdForEachLine,
    EmuSdWriteFrom,  EmuSdReadFont,  EmuSdWriteFont,  EmuSdList,        EmuSdChdir,
    EmuSdMkdir,      EmuSdDelete,    EmuSdRmdir,      EmuSdRename,      EmuSdCopy,
    EmuSdExists,     EmuSdReplace,   EmuSdCreate,
};
