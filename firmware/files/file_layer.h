// The file layer: the firmware's one road to files. Paths carry an optional
// drive prefix ("SD:" or "NET:", any letter case); open files are named by one
// of 14 shared handles. Firmware thread only; no buffers, no lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

extern uint16_t file_open_mask;             // bit n set while handle n is open
extern uint8_t file_drive[FILE_HANDLES];    // drive of each open handle
extern uint8_t current_drive;               // drive of paths without a prefix

// The drive tables the layer dispatches to, by drive number (SD:, NET:).
extern const DriveOps net_drive_ops;
extern const DriveOps* file_drives[2];
const DriveOps* file_drive_ops(uint8_t drive);

// Handle operations.
FileResult file_open(uint8_t handle, const char* path, uint8_t mode);
FileResult file_close(uint8_t handle);
void file_close_all();
FileResult file_read(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got);
FileResult file_read_line(uint8_t handle, char* buffer, size_t size);
FileResult file_write(uint8_t handle, const uint8_t* data, uint8_t count);
FileResult file_println(uint8_t handle, const char* text);
FileResult file_seek(uint8_t handle, int32_t offset);
FileResult file_rewind(uint8_t handle);
FileResult file_available(uint8_t handle, uint32_t* count);

// The lowest free handle of 0..11, or 12 when all twelve are open.
uint8_t file_free_handle();
// Current drive := drive, every handle marked free (nothing is closed).
void file_layer_reset(uint8_t drive);

// Saves character set `set` (glyphs first..255, read back from the video board)
// as a character file.
FileResult save_charset_file(const char* path, uint8_t overwrite, uint8_t set, uint8_t first);

// Path operations. The line and glyph writers with overwrite 1 write the new
// file beside the old one first and then put it in its place (file_replace), so
// the old file is never left cut short; a folder in the way gives FILE_FAILED.
FileResult file_for_each_line(const char* path, LineCallback callback, void* user);
FileResult file_write_lines(const char* path, uint8_t overwrite, LineProducer producer, void* user);
FileResult file_read_font(const char* path, uint8_t first, GlyphCallback callback, void* user);
FileResult file_write_font(const char* path, uint8_t overwrite, uint8_t first,
                           GlyphProducer producer, void* user);
FileResult make_folder(const char* path);
FileResult file_delete(const char* path);
FileResult remove_folder(const char* path);

// Listing: out_path receives the drive prefix and the folder's absolute path.
// Bit 0 of flags shows names beginning with '_' or '.'.
FileResult list_folder_ex(const char* path, DirCallback callback, void* user, char* out_path,
                          size_t out_size, uint8_t flags);
FileResult list_folder(const char* path, DirCallback callback, void* user, char* out_path,
                       size_t out_size);
FileResult list_folder_all(const char* path, DirCallback callback, void* user, char* out_path,
                           size_t out_size);
FileResult change_folder(const char* path);

FileResult file_rename(const char* from, const char* to);
// Ends a save: the file `from`, written whole, takes the place of `to` (which
// may be missing), on one drive as for file_rename; it is a new copy of `to`
// and takes its permission bits where the drive keeps them. Where the drive
// replaces in one step, `to` is at every instant the old file or the new one;
// elsewhere the old file is deleted first. On a failure `from` is deleted too,
// unless the old `to` is already gone: then `from` holds the only copy and stays.
FileResult file_replace(const char* from, const char* to);
// The same step for a file that is no scratch copy (a move over another file):
// `from` stays on every failure, and keeps its own permission bits.
FileResult file_rename_over(const char* from, const char* to);

// ---- Saves that replace a file -----------------------------------------------------
// Candidate n of the names a save's scratch file may take: `base` itself for 0,
// else `base` with n + 1 before its extension ("hexsave.tmp", "hexsave2.tmp",
// ...). False when it does not fit in `size`.
bool file_scratch_name(const char* base, unsigned n, char* out, size_t size);
constexpr unsigned FILE_SCRATCH_TRIES = 99;

// Whether a file can be written at `target` as file_open would open it for
// writing there: FILE_OK for a name nothing holds, or for a file the drive
// opens for adding (which leaves it as it was); else that open's refusal (a
// folder gives FILE_NOT_FOUND, a file the host keeps from being written
// FILE_DENIED). Borrows `handle` and leaves it closed.
FileResult file_check_target(uint8_t handle, const char* target);

// Where a save writes before file_replace: first file_check_target, then a new
// file beside `target` (its folder, its drive) under the first scratch name of
// `base` that nothing there holds, made exclusively and left open for writing
// on `handle`; its path goes to `out`. A file or folder of anyone's that bears
// such a name is never written over. FILE_EXISTS when all names are taken.
FileResult file_open_scratch(uint8_t handle, const char* target, const char* base, char* out,
                             size_t size);

// Writes the whole new file through the handle it is given.
typedef FileResult (*ScratchWriter)(uint8_t handle, void* user);
// A whole save over `target`: file_open_scratch on `handle`, `write`, the close,
// then file_replace. On any failure before the replace the scratch file is
// removed and the old file is as it was.
FileResult file_save_whole(const char* target, const char* base, uint8_t handle,
                           ScratchWriter write, void* user);

FileResult file_copy(const char* from, const char* to);
FileResult copy_across_drives(uint8_t source_drive, const char* source, uint8_t target_drive,
                              const char* target);
