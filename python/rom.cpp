// The /rom segment the kit mounts with its VfsRom at every interpreter start.
#include "firmware/files/rom_image.h"
#include "python/port.h"
#include "python/py_errno.h"

pykit::Value python_rom_ioctl(int argc, pykit::Value* argv, pykit::Value) {
  int64_t op = argc > 0 ? pykit::to_int(argv[0]) : 0;
  if (op == 1) return pykit::from_int(1);
  if (op == 2) {
    uint32_t capacity = 0;
    uint8_t* image = rom_image_for_python(&capacity);
    if (image) return pykit::memoryview_raw(image, capacity, false);
  }
  return pykit::from_int(-PY_EINVAL);
}
