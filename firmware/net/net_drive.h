// The NET: drive: the file layer's second drive, its files kept on a TNFS
// server reached over the modem's connection. The drive has its own current
// folder, its own table of the 14 handles with the server's descriptors, and a
// 512-byte read-ahead buffer per handle so small reads do not each cost a
// network exchange. A handle belongs to the connection it was opened on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/file_layer.h"

constexpr size_t NET_PATH_SIZE = 128;
constexpr uint16_t NET_READAHEAD_SIZE = 512;

extern char net_folder[NET_PATH_SIZE];
extern uint8_t net_handle_fd[FILE_HANDLES];
extern uint8_t net_handle_mode[FILE_HANDLES];
extern uint32_t net_handle_generation[FILE_HANDLES];
extern uint32_t net_handle_hash[FILE_HANDLES];
extern uint8_t* net_readahead[FILE_HANDLES];
extern uint16_t net_readahead_fill[FILE_HANDLES];
extern uint16_t net_readahead_pos[FILE_HANDLES];

// FNV-1a of a resolved path.
uint32_t net_path_hash(const char* path);
// Resolves a path against net_folder ("." and ".." handled); false when it is
// too long.
bool net_path_join(const char* path, char out[NET_PATH_SIZE]);
FileResult net_open_read(const char* path, uint8_t* descriptor);
FileResult net_open_write(const char* path, uint8_t overwrite, uint8_t* descriptor);
// Gives back the unread read-ahead of every current handle on the same file
// and empties the buffers of all of them, so readers see what is written.
FileResult net_drop_readahead(uint32_t hash);

// The drive's operations (net_op_open, ...) are reached through net_drive_ops
// (file_layer.h), in DriveOps slot order.

// Forgets every handle and its buffer without telling the server (a fresh machine).
void net_drive_reset();
