// The kit's file-system layer: the mount table (module vfs), builtins.open,
// import from the mounted file systems along sys.path, and the /rom mount.
#pragma once
#include <string>

#include "python/kit/kit.h"

namespace pykit {

// Installs the layer after init(): builtins.open, the import hook, and /rom
// when the embedder's rom_ioctl offers a ROM segment; also forgets socket
// records of an earlier interpreter. Call once after every init(), before
// anything imports vfs: the mount table is the kit's own, not the heap's.
void vfs_boot();

// The embedder's ROM device: rom_ioctl(op, ...) as vfs.rom_ioctl shows it to
// Python (op 1: number of segments; op 2: a read-only memoryview of the
// segment; other ops: -22). Set before vfs_boot().
void vfs_set_rom_ioctl(NativeFn fn);

// Host runner only: mounts the host's file system at `at` (normally "/") and
// makes the host's current folder the current directory. The machine never
// calls this, so Python on the machine cannot reach host files.
void vfs_mount_host(const char* at);

// Mount a file-system object (the vfs protocol's methods) at a path; change
// the current directory. Both throw PyError.
void vfs_mount(Value fs, const char* path);
void vfs_chdir(const char* path);

// The compiled format: compiles source text to a module image. false with a
// message in *err on a syntax error.
bool mpy_compile(const std::string& src, const char* filename, std::string* out,
                 std::string* err);
// pykit -c IN.py OUT.mpy: 0 on success, else prints the error and returns 1.
int mpy_compile_file(const char* in_path, const char* out_path);

}  // namespace pykit
