// The SD: drive: the machine's card as a folder of the host (card_folder).
// Card paths are absolute, '/'-separated, hold no "." or ".." and have at most
// 127 characters; existing names match in any letter case. Every operation runs
// on the firmware thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <dirent.h>

#include "firmware/files/drive_ops.h"

constexpr size_t CARD_PATH_MAX = 127;

// Card state: 0 usable, 1 the self-test failed, 2 no card.
constexpr int32_t CARD_USABLE = 0;
constexpr int32_t CARD_TEST_FAILED = 1;
constexpr int32_t CARD_MISSING = 2;

// Open flags of a CardFile: the low two bits the access (0 read, 1 write).
constexpr uint32_t CARD_WRITE = 0x01;
constexpr uint32_t CARD_APPEND = 0x08;
constexpr uint32_t CARD_CREATE = 0x100;
constexpr uint32_t CARD_TRUNCATE = 0x200;
constexpr uint32_t CARD_EXCLUSIVE = 0x400;  // with create: only a name nothing holds
constexpr uint32_t CARD_OPEN_READ = 0;
constexpr uint32_t CARD_OPEN_WRITE = 0x301;   // write, create, truncate
constexpr uint32_t CARD_OPEN_APPEND = 0x109;  // write, append, create

// An open card file or folder.
struct CardFile {
  FILE* file = nullptr;  // an open file
  DIR* folder = nullptr;  // a folder opened for reading
  uint32_t size = 0;     // bytes at open, raised by writes beyond it
  bool is_folder = false;
  std::string card_path;
  std::string name;      // set for entries taken from a folder
  int error = 0;         // the host's reason when nothing opened (its errno)
};

extern int32_t card_state;
extern char card_cwd[128];
extern CardFile sd_handles[FILE_HANDLES];
extern uint8_t sd_handle_mode[FILE_HANDLES];

// ---- Paths -----------------------------------------------------------------------
// The card path of a firmware path (joined to card_cwd unless it begins with
// '/'; "." skipped, ".." climbs but never above the top); false when too long.
bool EmuCardResolvePath(const char* path, char out[128]);
// The host path of a card path inside folder: the exact spelling when it exists,
// else each existing component in the spelling the host has for it.
std::string EmuCardHostPath(const std::string& folder, const std::string& card_path);
// The host path of a card path inside card_folder, or false when it would lead
// out of the card folder (through a symbolic link).
bool EmuCardMapPath(const std::string& card_path, std::string* host_path);

// ---- Files -----------------------------------------------------------------------
// A host file that never blocks renames or deletes of itself; mode "rb", "wb" or
// "ab". Only regular files are opened (never a FIFO or a device).
FILE* EmuOpenShared(const std::string& host_path, const char* mode);
CardFile EmuCardFileOpen(const std::string& card_path, uint32_t flags);
void EmuCardFileClose(CardFile& file);
bool EmuCardIsFolder(const std::string& card_path);
// Reads one line (up to LF or the end); keeps at most size - 1 bytes without the
// LF and trailing CRs; true only when the end came before any byte.
bool EmuCardReadLine(CardFile& file, char* buffer, size_t size);
FileResult EmuCardOpenForWriting(const std::string& card_path, uint8_t overwrite, CardFile* out);
// The result of a host call that failed with host_errno: FILE_DENIED when the
// host does not allow it (permissions, a read-only file system), else otherwise.
FileResult EmuCardRefusal(int host_errno, FileResult otherwise);

// ---- Card state ------------------------------------------------------------------
bool EmuCardBegin();
void EmuCardRemount();
int32_t EmuCardState();
bool EmuCardSelfTest();
bool EmuCardFormat();
bool EmuCardErase();
// True when the erase must leave path alone: empty, relative, not a folder, the
// root, /tmp, or the user's home folder or any folder that holds it. Removes
// nothing, so it can be asked about any folder.
bool EmuCardFolderProtected(const std::string& path);
// Closes every card file of sd_handles (the format does, before it erases).
void EmuCardCloseAll();

// ---- The drive -------------------------------------------------------------------
FileResult EmuSdOpen(uint8_t handle, const char* path, uint8_t mode);
FileResult EmuSdClose(uint8_t handle, uint8_t wait);
FileResult EmuSdRead(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got);
FileResult EmuSdReadLine(uint8_t handle, char* buffer, size_t size);
FileResult EmuSdWrite(uint8_t handle, const uint8_t* data, uint8_t count);
FileResult EmuSdPrintln(uint8_t handle, const char* text);
FileResult EmuSdSeek(uint8_t handle, int32_t offset);
FileResult EmuSdRewind(uint8_t handle);
FileResult EmuSdAvailable(uint8_t handle, uint32_t* count);
FileResult EmuSdForEachLine(const char* path, LineCallback callback, void* user);
FileResult EmuSdWriteFrom(const char* path, uint8_t overwrite, LineProducer producer, void* user);
FileResult EmuSdReadFont(const char* path, uint8_t first, GlyphCallback callback, void* user);
FileResult EmuSdWriteFont(const char* path, uint8_t overwrite, uint8_t first,
                          GlyphProducer producer, void* user);
FileResult EmuSdList(const char* path, DirCallback callback, void* user, char* out_path,
                     size_t out_size, uint8_t show_hidden);
FileResult EmuSdChdir(const char* path);
FileResult EmuSdMkdir(const char* path);
FileResult EmuSdDelete(const char* path);
FileResult EmuSdRmdir(const char* path);
FileResult EmuSdRename(const char* from, const char* to);
FileResult EmuSdCopy(const char* from, const char* to);
bool EmuSdExists(const char* path);
// One rename(2) over the target: a folder in the way gives 5, a source that is
// no file 2. With copy set, the source first takes the permission bits (and,
// where the host allows, the owner) of the file it replaces.
FileResult EmuSdReplace(const char* from, const char* to, uint8_t copy);
// A new file opened for writing on the handle; 3 when anything has the name.
FileResult EmuSdCreate(uint8_t handle, const char* path);

extern const DriveOps sd_drive_ops;
