// The file layer: drive choice by prefix, the 14 shared handles and the
// dispatch to each drive's operation table.
#include "firmware/files/file_layer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "firmware/files/card_drive.h"
#include "firmware/video/charsets.h"

uint16_t file_open_mask = 0;
uint8_t file_drive[FILE_HANDLES] = {};
uint8_t current_drive = DRIVE_SD;

const char* file_error_text(FileResult result) {
  switch (result) {
    case FILE_OK: return "";
    case FILE_NOT_FOUND: return "not found";
    case FILE_EXISTS: return "already there";
    case FILE_NO_FOLDER: return "no such folder";
    case FILE_FOLDER_EXISTS: return "a folder is already there";
    case FILE_NO_CARD: return "no card";
    case FILE_BAD_NAME: return "not a name it takes";
    case FILE_NO_ANSWER: return "no answer";
    case FILE_STOPPED: return "stopped";
    case FILE_DENIED: return "not allowed";
    default: return "it could not be done";
  }
}

const DriveOps* file_drives[2] = {&sd_drive_ops, &net_drive_ops};

const DriveOps* file_drive_ops(uint8_t drive) { return file_drives[drive == DRIVE_NET ? 1 : 0]; }

static char fold_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

static bool has_prefix(const char* path, const char* prefix) {
  for (; *prefix; ++prefix, ++path) {
    if (fold_upper(*path) != *prefix) return false;
  }
  return true;
}

// The drive a path names, with *rest pointing behind its prefix (or at the
// whole path when it has none).
static uint8_t choose_drive(const char* path, const char** rest) {
  if (has_prefix(path, "SD:")) {
    *rest = path + 3;
    return DRIVE_SD;
  }
  if (has_prefix(path, "NET:")) {
    *rest = path + 4;
    return DRIVE_NET;
  }
  *rest = path;
  return current_drive;
}

static bool has_any_prefix(const char* path) {
  return has_prefix(path, "SD:") || has_prefix(path, "NET:");
}

static bool handle_open(uint8_t handle) {
  return handle < FILE_HANDLES && (file_open_mask & (1u << handle)) != 0;
}

static const DriveOps* handle_ops(uint8_t handle) { return file_drive_ops(file_drive[handle]); }

// ---- Handle operations ----------------------------------------------------------

FileResult file_open(uint8_t handle, const char* path, uint8_t mode) {
  if (handle >= FILE_HANDLES) return FILE_BAD_NAME;
  if (handle_open(handle)) file_close(handle);
  if (path == nullptr) return FILE_BAD_NAME;
  const char* rest;
  uint8_t drive = choose_drive(path, &rest);
  if (*rest == 0) return FILE_BAD_NAME;
  FileResult r = file_drive_ops(drive)->open(handle, rest, mode);
  if (r != FILE_OK) return r;
  file_drive[handle] = drive;
  file_open_mask |= uint16_t(1u << handle);
  return FILE_OK;
}

FileResult file_close(uint8_t handle) {
  if (!handle_open(handle)) return FILE_OK;
  file_open_mask &= uint16_t(~(1u << handle));
  return handle_ops(handle)->close(handle, 1);
}

void file_close_all() {
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) {
    if (handle_open(h)) handle_ops(h)->close(h, 0);
  }
  file_open_mask = 0;
}

FileResult file_read(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got) {
  *got = 0;
  if (!handle_open(handle)) return FILE_END;
  return handle_ops(handle)->read(handle, buffer, count, got);
}

FileResult file_read_line(uint8_t handle, char* buffer, size_t size) {
  if (size > 0) buffer[0] = 0;
  if (!handle_open(handle)) return FILE_END;
  return handle_ops(handle)->readline(handle, buffer, size);
}

FileResult file_write(uint8_t handle, const uint8_t* data, uint8_t count) {
  if (!handle_open(handle)) return FILE_FAILED;
  return handle_ops(handle)->write(handle, data, count);
}

FileResult file_println(uint8_t handle, const char* text) {
  if (!handle_open(handle)) return FILE_FAILED;
  return handle_ops(handle)->println(handle, text);
}

FileResult file_seek(uint8_t handle, int32_t offset) {
  if (!handle_open(handle)) return FILE_FAILED;
  return handle_ops(handle)->seek(handle, offset);
}

FileResult file_rewind(uint8_t handle) {
  if (!handle_open(handle)) return FILE_FAILED;
  return handle_ops(handle)->rewind(handle);
}

FileResult file_available(uint8_t handle, uint32_t* count) {
  *count = 0;
  if (!handle_open(handle)) return FILE_OK;
  return handle_ops(handle)->available(handle, count);
}

uint8_t file_free_handle() {
  for (uint8_t h = 0; h < HANDLE_GENERAL; ++h) {
    if (!(file_open_mask & (1u << h))) return h;
  }
  return HANDLE_GENERAL;
}

void file_layer_reset(uint8_t drive) {
  current_drive = drive == DRIVE_NET ? DRIVE_NET : DRIVE_SD;
  file_open_mask = 0;
}

FileResult save_charset_file(const char* path, uint8_t overwrite, uint8_t set, uint8_t first) {
  GlyphSaveCache cache;
  glyph_save_cache_init(&cache, set);  // the window starts empty
  return file_write_font(path, overwrite, first, glyph_save_source, &cache);
}

// ---- Path operations -------------------------------------------------------------

// The drive and rest of a path that must name something (an empty rest is refused).
static bool path_rest(const char* path, uint8_t* drive, const char** rest) {
  if (path == nullptr) return false;
  *drive = choose_drive(path, rest);
  return **rest != 0;
}

FileResult file_for_each_line(const char* path, LineCallback callback, void* user) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->for_each_line(rest, callback, user);
}

// A handle nothing holds now (any of the 14), for a step that opens and
// closes it again at once; FILE_HANDLES when all are open.
static uint8_t spare_handle() {
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) {
    if (!handle_open(h)) return h;
  }
  return FILE_HANDLES;
}

// A whole file made by `write` (a drive's line or glyph writer, given the path
// after the prefix and the overwrite flag). With overwrite 1 the writer fills a
// scratch file beside the target, which takes the target's place once it is
// whole: a failure or a stop halfway leaves an existing file as it was.
template <typename Write>
static FileResult write_whole_file(const char* path, uint8_t overwrite, Write write) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  const DriveOps* ops = file_drive_ops(drive);
  if (!overwrite) return write(ops, rest, 0);
  uint8_t handle = spare_handle();
  if (handle == FILE_HANDLES) return FILE_FAILED;
  // '_' keeps a scratch file that a stop left behind out of listings.
  char scratch[300];
  FileResult r = file_open_scratch(handle, path, "_SAVE.TMP", scratch, sizeof scratch);
  if (r == FILE_OK) r = file_close(handle);
  // A folder where the file should be is the writer's own refusal.
  if (r == FILE_NOT_FOUND || r == FILE_FOLDER_EXISTS) return FILE_FAILED;
  if (r != FILE_OK) return r;
  const char* scratch_rest;
  choose_drive(scratch, &scratch_rest);
  r = write(ops, scratch_rest, 1);
  if (r != FILE_OK) {
    ops->remove(scratch_rest);
    return r;
  }
  r = file_replace(scratch, path);
  return r == FILE_FOLDER_EXISTS ? FileResult(FILE_FAILED) : r;
}

FileResult file_write_lines(const char* path, uint8_t overwrite, LineProducer producer, void* user) {
  return write_whole_file(path, overwrite, [&](const DriveOps* ops, const char* rest, uint8_t flag) {
    return ops->write_lines(rest, flag, producer, user);
  });
}

FileResult file_read_font(const char* path, uint8_t first, GlyphCallback callback, void* user) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->read_font(rest, first, callback, user);
}

FileResult file_write_font(const char* path, uint8_t overwrite, uint8_t first,
                           GlyphProducer producer, void* user) {
  return write_whole_file(path, overwrite, [&](const DriveOps* ops, const char* rest, uint8_t flag) {
    return ops->write_font(rest, flag, first, producer, user);
  });
}

FileResult make_folder(const char* path) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->mkdir(rest);
}

FileResult file_delete(const char* path) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->remove(rest);
}

FileResult remove_folder(const char* path) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->rmdir(rest);
}

FileResult list_folder_ex(const char* path, DirCallback callback, void* user, char* out_path,
                          size_t out_size, uint8_t flags) {
  if (path == nullptr || out_path == nullptr) return FILE_BAD_NAME;
  const char* rest;
  uint8_t drive = choose_drive(path, &rest);
  const char* prefix = drive == DRIVE_NET ? "NET:" : "SD:";
  size_t prefix_length = drive == DRIVE_NET ? 4 : 3;
  if (out_size < prefix_length + 1) return FILE_BAD_NAME;
  for (size_t i = 0; i <= prefix_length; ++i) out_path[i] = prefix[i];
  return file_drive_ops(drive)->list(rest, callback, user, out_path + prefix_length,
                                     out_size - prefix_length, flags & 1);
}

FileResult list_folder(const char* path, DirCallback callback, void* user, char* out_path,
                       size_t out_size) {
  return list_folder_ex(path, callback, user, out_path, out_size, 0);
}

FileResult list_folder_all(const char* path, DirCallback callback, void* user, char* out_path,
                           size_t out_size) {
  return list_folder_ex(path, callback, user, out_path, out_size, 1);
}

FileResult change_folder(const char* path) {
  if (path == nullptr) return FILE_BAD_NAME;
  const char* rest;
  uint8_t drive = choose_drive(path, &rest);
  // A card that is not usable is mounted again first (it may have been repaired).
  if (drive == DRIVE_SD && EmuCardState() != 0 && !EmuCardBegin()) return FILE_NO_CARD;
  if (*rest != 0) {
    FileResult r = file_drive_ops(drive)->chdir(rest);
    if (r != FILE_OK) return r;
  }
  current_drive = drive;
  return FILE_OK;
}

// The drive of a rename or replace (the source's) and both rests; false when
// the target names another drive or either rest is empty.
static bool two_paths(const char* from, const char* to, uint8_t* drive, const char** from_rest,
                      const char** to_rest) {
  if (from == nullptr || to == nullptr) return false;
  *drive = choose_drive(from, from_rest);
  *to_rest = to;
  if (has_any_prefix(to) && choose_drive(to, to_rest) != *drive) return false;
  return **from_rest != 0 && **to_rest != 0;
}

FileResult file_rename(const char* from, const char* to) {
  uint8_t drive;
  const char* from_rest;
  const char* to_rest;
  if (!two_paths(from, to, &drive, &from_rest, &to_rest)) return FILE_BAD_NAME;
  return file_drive_ops(drive)->rename(from_rest, to_rest);
}

// file_replace and file_rename_over; `scratch`: `from` is a new copy of `to`,
// which a failure removes unless it holds the only copy left.
static FileResult replace_file(const char* from, const char* to, bool scratch) {
  uint8_t drive;
  const char* from_rest;
  const char* to_rest;
  if (!two_paths(from, to, &drive, &from_rest, &to_rest)) return FILE_BAD_NAME;
  const DriveOps* ops = file_drive_ops(drive);
  if (ops->replace != nullptr) {
    FileResult r = ops->replace(from_rest, to_rest, scratch ? 1 : 0);
    if (r != FILE_OK && scratch) ops->remove(from_rest);
    return r;
  }
  // The old file goes first here, so not for a file that is not there.
  if (!ops->exists(from_rest)) return FILE_NOT_FOUND;
  FileResult gone = ops->remove(to_rest);
  if (gone != FILE_OK && gone != FILE_NOT_FOUND) {
    if (scratch) ops->remove(from_rest);
    return gone;
  }
  FileResult r = ops->rename(from_rest, to_rest);
  if (r != FILE_OK && gone != FILE_OK && scratch) ops->remove(from_rest);
  return r;
}

FileResult file_replace(const char* from, const char* to) { return replace_file(from, to, true); }

FileResult file_rename_over(const char* from, const char* to) {
  return replace_file(from, to, false);
}

// ---- Saves that replace a file -------------------------------------------------------

bool file_scratch_name(const char* base, unsigned n, char* out, size_t size) {
  if (base == nullptr || out == nullptr) return false;
  if (n == 0) return snprintf(out, size, "%s", base) < int(size);
  const char* dot = strrchr(base, '.');
  int stem = int(dot != nullptr && dot != base ? dot - base : strlen(base));
  return snprintf(out, size, "%.*s%u%s", stem, base, n + 1, base + stem) < int(size);
}

// The name part of a path: after its last '/', else after its drive's ':'.
static const char* name_of(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* colon = strchr(path, ':');
  return slash ? slash + 1 : (colon ? colon + 1 : path);
}

// The path of a file called `name` in the folder of `target`, on the same
// drive (its prefix kept); false when it does not fit in `size`.
static bool path_beside(const char* target, const char* name, char* out, size_t size) {
  size_t folder = size_t(name_of(target) - target);
  if (folder + strlen(name) + 1 > size) return false;
  memcpy(out, target, folder);
  strcpy(out + folder, name);
  return true;
}

// A new file at `path` on `handle`, made only where nothing has the name.
static FileResult file_create(uint8_t handle, const char* path) {
  if (handle >= FILE_HANDLES) return FILE_BAD_NAME;
  if (handle_open(handle)) file_close(handle);
  uint8_t drive;
  const char* rest;
  if (!path_rest(path, &drive, &rest)) return FILE_BAD_NAME;
  const DriveOps* ops = file_drive_ops(drive);
  FileResult r;
  if (ops->create != nullptr) {
    r = ops->create(handle, rest);
  } else {
    // A drive that cannot make a file exclusively: asked first, then made.
    r = ops->exists(rest) ? FileResult(FILE_EXISTS) : ops->open(handle, rest, FILE_MODE_WRITE);
  }
  if (r != FILE_OK) return r;
  file_drive[handle] = drive;
  file_open_mask |= uint16_t(1u << handle);
  return FILE_OK;
}

FileResult file_check_target(uint8_t handle, const char* target) {
  uint8_t drive;
  const char* rest;
  if (!path_rest(target, &drive, &rest)) return FILE_BAD_NAME;
  if (!file_drive_ops(drive)->exists(rest)) return FILE_OK;
  FileResult r = file_open(handle, target, FILE_MODE_APPEND);
  if (r != FILE_OK) return r;
  return file_close(handle);
}

FileResult file_open_scratch(uint8_t handle, const char* target, const char* base, char* out,
                             size_t size) {
  FileResult r = file_check_target(handle, target);
  if (r != FILE_OK) return r;
  for (unsigned n = 0; n < FILE_SCRATCH_TRIES; ++n) {
    char name[64];
    if (!file_scratch_name(base, n, name, sizeof name)) return FILE_BAD_NAME;
    if (strcasecmp(name, name_of(target)) == 0) continue;  // never the target itself
    if (!path_beside(target, name, out, size)) return FILE_BAD_NAME;
    r = file_create(handle, out);
    if (r != FILE_EXISTS) return r;
  }
  return FILE_EXISTS;
}

FileResult file_save_whole(const char* target, const char* base, uint8_t handle,
                           ScratchWriter write, void* user) {
  char scratch[300];
  FileResult r = file_open_scratch(handle, target, base, scratch, sizeof scratch);
  if (r != FILE_OK) return r;
  r = write(handle, user);
  FileResult closed = file_close(handle);
  if (r == FILE_OK) r = closed;
  if (r != FILE_OK) {
    file_delete(scratch);
    return r;
  }
  return file_replace(scratch, target);
}

FileResult file_copy(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return FILE_BAD_NAME;
  const char* from_rest;
  const char* to_rest;
  uint8_t from_drive = choose_drive(from, &from_rest);
  uint8_t to_drive = choose_drive(to, &to_rest);
  if (*from_rest == 0 || *to_rest == 0) return FILE_BAD_NAME;
  if (from_drive == to_drive) return file_drive_ops(from_drive)->copy(from_rest, to_rest);
  return copy_across_drives(from_drive, from_rest, to_drive, to_rest);
}

FileResult copy_across_drives(uint8_t source_drive, const char* source, uint8_t target_drive,
                              const char* target) {
  const DriveOps* in = file_drive_ops(source_drive);
  const DriveOps* out = file_drive_ops(target_drive);
  const uint8_t h = HANDLE_GENERAL;
  // The copy borrows handle 12 on both drives; an application holding it would
  // otherwise lose its file without knowing.
  if (file_open_mask & (1u << h)) return FILE_FAILED;
  if (out->exists(target)) return FILE_EXISTS;
  FileResult r = in->open(h, source, FILE_MODE_READ);
  if (r != FILE_OK) return r;
  uint32_t size = 0;
  r = in->available(h, &size);
  if (r != FILE_OK) {
    in->close(h, 1);
    return r;
  }
  r = out->open(h, target, FILE_MODE_WRITE);
  if (r != FILE_OK) {
    in->close(h, 1);
    return r;
  }
  uint32_t written = 0;
  uint8_t buffer[255];
  for (;;) {
    uint8_t got = 0;
    r = in->read(h, buffer, sizeof buffer, &got);
    if (r == FILE_END || (r == FILE_OK && got == 0)) break;
    if (r == FILE_OK) r = out->write(h, buffer, got);
    if (r != FILE_OK) {
      in->close(h, 1);
      out->close(h, 1);
      out->remove(target);
      return r;
    }
    written += got;
  }
  in->close(h, 1);
  r = out->close(h, 1);
  if (written != size) r = FILE_FAILED;
  if (r != FILE_OK) out->remove(target);
  return r;
}
