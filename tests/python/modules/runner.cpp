// pykit_modtest: the host runner for the module tests. It runs a program as
// build/pykit does, with the file-system layer booted and the host's file
// system mounted at "/", so programs can open files and import modules and
// packages from their own folder. `-c IN.py OUT.mpy` compiles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "python/kit/kit.h"
#include "python/kit/vfs.h"

static void out_write(const char* s, size_t n) { fwrite(s, 1, n, stdout); }
static void err_write(const char* s, size_t n) {
  fflush(stdout);
  fwrite(s, 1, n, stderr);
}

int main(int argc, char** argv) {
  int here = 0;
  const size_t heap = 4u << 20;
  void* block = malloc(heap);
  if (!block) return 2;
  pykit::Hooks h;
  h.stdout_write = out_write;
  pykit::set_hooks(h);
  pykit::init(block, heap, &here);
  pykit::set_stack(&here, 6u << 20);
  if (argc == 4 && strcmp(argv[1], "-c") == 0) return pykit::mpy_compile_file(argv[2], argv[3]);
  if (argc != 2) {
    fprintf(stderr, "usage: pykit_modtest FILE.py | -c IN.py OUT.mpy\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "pykit_modtest: cannot open %s\n", argv[1]);
    return 2;
  }
  std::string src;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) src.append(buf, n);
  fclose(f);
  try {
    pykit::vfs_boot();
    pykit::vfs_mount_host("/");
  } catch (pykit::PyError& e) {
    pykit::print_exception(e.exc, err_write);
    return 2;
  }
  int rc = pykit::run_file_text(src.c_str(), argv[1], err_write);
  fflush(stdout);
  free(block);
  return rc;
}
