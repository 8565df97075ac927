// What every drive of the file layer offers: the result codes, the listing
// entry and the table of 21 operations, in slot order.
#pragma once
#include <cstddef>
#include <cstdint>

// Every drive operation and every file-layer wrapper answers with one of these
// (the exists operation alone answers true or false).
typedef uint8_t FileResult;
enum : uint8_t {
  FILE_OK = 0,             // done
  FILE_END = 1,            // end of file, nothing read
  FILE_NOT_FOUND = 2,      // no such file (or a folder where a file was wanted)
  FILE_EXISTS = 3,         // the target already exists
  FILE_NO_FOLDER = 4,      // no such folder
  FILE_FOLDER_EXISTS = 5,  // a folder is in the way
  FILE_NO_CARD = 6,        // the card is not usable
  FILE_BAD_NAME = 7,       // bad or empty name, path too long, bad handle, drives differ
  FILE_FAILED = 8,         // the host or server refused
  FILE_NO_ANSWER = 9,      // the server did not answer
  FILE_STOPPED = 10,       // BREAK during a network wait
  FILE_DENIED = 11,        // the host does not allow it (permissions, a read-only card)
};

// The words the applications show for a result: "it could not be done" for any
// code without words of its own; empty for FILE_OK.
const char* file_error_text(FileResult result);

// Handles shared by all users of the layer: 0..11 the Python environment,
// 12 the applications' whole-file work, 13 song streaming.
constexpr uint8_t FILE_HANDLES = 14;
constexpr uint8_t HANDLE_GENERAL = 12;
constexpr uint8_t HANDLE_STREAM = 13;

// Drive numbers kept in file_drive and current_drive.
constexpr uint8_t DRIVE_SD = 0;
constexpr uint8_t DRIVE_NET = 1;

// Open modes.
constexpr uint8_t FILE_MODE_READ = 0;
constexpr uint8_t FILE_MODE_WRITE = 1;   // create or empty
constexpr uint8_t FILE_MODE_APPEND = 2;  // create or add at the end

// One entry of a listing, valid only during the callback.
struct DirEntry {
  const char* name;   // at most 63 characters
  uint8_t is_folder;  // 1 for a folder
  uint32_t size;      // bytes
};

constexpr size_t DIR_NAME_MAX = 63;

// Callbacks and producers of the whole-file operations.
typedef bool (*LineCallback)(const char* line, void* user);                  // true: go on
typedef bool (*LineProducer)(char* buffer, size_t size, void* user);         // true: buffer holds a line
typedef bool (*GlyphCallback)(uint8_t glyph, const uint8_t* rows, void* user);  // true: go on
typedef void (*GlyphProducer)(uint8_t glyph, uint8_t* rows, void* user);     // fills 8 bytes
typedef void (*DirCallback)(const DirEntry* entry, void* user);

// One drive: 21 operations in this slot order, then the replace and the
// exclusive create that the saves use.
struct DriveOps {
  FileResult (*open)(uint8_t handle, const char* path, uint8_t mode);                 // 0
  FileResult (*close)(uint8_t handle, uint8_t wait);                                  // 1
  FileResult (*read)(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got);   // 2
  FileResult (*readline)(uint8_t handle, char* buffer, size_t size);                  // 3
  FileResult (*write)(uint8_t handle, const uint8_t* data, uint8_t count);            // 4
  FileResult (*println)(uint8_t handle, const char* text);                            // 5
  FileResult (*seek)(uint8_t handle, int32_t offset);                                 // 6
  FileResult (*rewind)(uint8_t handle);                                               // 7
  FileResult (*available)(uint8_t handle, uint32_t* count);                          // 8
  FileResult (*for_each_line)(const char* path, LineCallback callback, void* user);   // 9
  FileResult (*write_lines)(const char* path, uint8_t overwrite, LineProducer producer,
                            void* user);                                              // 10
  FileResult (*read_font)(const char* path, uint8_t first, GlyphCallback callback,
                          void* user);                                                // 11
  FileResult (*write_font)(const char* path, uint8_t overwrite, uint8_t first,
                           GlyphProducer producer, void* user);                       // 12
  FileResult (*list)(const char* path, DirCallback callback, void* user, char* out_path,
                     size_t out_size, uint8_t show_hidden);                           // 13
  FileResult (*chdir)(const char* path);                                              // 14
  FileResult (*mkdir)(const char* path);                                              // 15
  FileResult (*remove)(const char* path);                                             // 16 delete
  FileResult (*rmdir)(const char* path);                                              // 17
  FileResult (*rename)(const char* from, const char* to);                             // 18
  FileResult (*copy)(const char* from, const char* to);                               // 19
  bool (*exists)(const char* path);                                                   // 20
  // `from` (a file) takes the place of `to` in one step, whether `to` exists or
  // not, so that at every instant `to` is either the old file or the new one.
  // With `copy` set, `from` is a new copy of `to` and takes its permission bits.
  // None on a drive that cannot do that; file_replace then deletes and renames.
  FileResult (*replace)(const char* from, const char* to, uint8_t copy);              // 21
  // A new file opened for writing on the handle, made only when nothing has
  // that name yet (FILE_EXISTS otherwise): no file of anyone's is emptied.
  FileResult (*create)(uint8_t handle, const char* path);                             // 22
};

// Names hidden from a listing unless the show-hidden flag is given.
inline bool file_name_hidden(const char* name) { return name[0] == '_' || name[0] == '.'; }
