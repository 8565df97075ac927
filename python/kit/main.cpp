// build/pykit: runs a Python program with the kit, or compiles one.
//   pykit FILE.py [--heap BYTES]
//   pykit -c IN.py OUT.mpy
// A program runs with the kit's file-system layer booted and the host's file
// system mounted at "/", so it can open files and import modules and
// packages (.py or compiled .mpy) from its own folder. Output goes to
// standard output, sys.stderr to standard error; an uncaught exception's
// traceback goes to standard error and the exit status is 1 (130 for a
// KeyboardInterrupt, as python3's).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>

#include "python/kit/kit.h"
#include "python/kit/vfs.h"

static void out_write(const char* s, size_t n) { fwrite(s, 1, n, stdout); }
static void err_write(const char* s, size_t n) {
  fflush(stdout);
  fwrite(s, 1, n, stderr);
}

static int usage() {
  fprintf(stderr, "usage: pykit FILE.py [--heap BYTES] | pykit -c IN.py OUT.mpy\n");
  return 2;
}

int main(int argc, char** argv) {
  int here = 0;
  const char* file = nullptr;
  const char* compile_out = nullptr;
  size_t heap = 1 << 20;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--heap") == 0 && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long v = strtoull(argv[++i], &end, 10);
      if (!end || *end || v < 16384) {
        fprintf(stderr, "pykit: --heap needs a size of at least 16384 bytes\n");
        return 2;
      }
      heap = size_t(v);
    } else if (strcmp(argv[i], "-c") == 0 && !file && i + 2 < argc) {
      file = argv[++i];
      compile_out = argv[++i];
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (!file) return usage();
  // The compiler works on the heap too (the source's syntax tree and code
  // objects); a large module needs more than a small program's heap.
  if (compile_out && heap < (8u << 20)) heap = 8u << 20;
  std::string src;
  if (!compile_out) {
    FILE* f = fopen(file, "rb");
    if (!f) {
      fprintf(stderr, "pykit: cannot open %s\n", file);
      return 2;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) src.append(buf, n);
    fclose(f);
  }
  // The heap as its own mapping, backed by huge pages where the system
  // offers them: a growing program then takes a page fault per 2 MiB rather
  // than per 4 KiB (untouched parts still cost nothing).
  void* block = mmap(nullptr, heap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) block = nullptr;
#ifdef MADV_HUGEPAGE
  if (block) madvise(block, heap, MADV_HUGEPAGE);
#endif
  if (!block) {
    fprintf(stderr, "pykit: no memory for a heap of %zu bytes\n", heap);
    return 2;
  }
  static char outbuf[1 << 16];
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  pykit::Hooks h;
  h.stdout_write = out_write;
  h.stderr_write = err_write;
  pykit::set_hooks(h);
  if (!pykit::init(block, heap, &here)) {
    fprintf(stderr, "pykit: a heap of %zu bytes is too small\n", heap);
    munmap(block, heap);
    return 2;
  }
  // Native recursion (repr of nested data, callbacks from built-ins) is
  // checked against most of the main thread's 8 MiB stack.
  pykit::set_stack(&here, 6u << 20);
  int rc;
  if (compile_out) {
    rc = pykit::mpy_compile_file(file, compile_out);
  } else {
    try {
      pykit::vfs_boot();
      pykit::vfs_mount_host("/");
      rc = 0;
    } catch (pykit::PyError& e) {
      pykit::print_exception(e.exc, err_write);
      rc = 2;
    }
    if (rc == 0) rc = pykit::run_file_text(src.c_str(), file, err_write);
  }
  fflush(stdout);
  munmap(block, heap);
  return rc;
}
