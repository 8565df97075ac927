// velka.I2C: the I2C bus of the expansion connector. The bus is emulated in the
// firmware with one device, a 256-byte memory at address 0x50 whose 8-bit
// pointer is set by the first byte of every write.
#include <cstdio>
#include <cstring>

#include "python/py_errno.h"
#include "python/velka_module.h"

namespace {

// The only address that answers; a transfer to any other address fails with -1.
constexpr uint8_t MEMORY_ADDRESS = 0x50;
uint8_t memory[256];  // kept for the life of the process
// The device's 8-bit pointer. As a uint8_t it wraps, so reading 3 bytes from pointer 254 reads
// memory[254], memory[255] and memory[0].
uint8_t pointer = 0;

// The one bus object's settings (printed; they change no timing).
uint32_t bus_freq = 400000;
uint32_t bus_timeout = 50000;

}  // namespace

// Emulates one bus transfer, returning -1 for an absent device, 0 for a zero-length probe, and
// otherwise the whole length. A write's first byte sets the pointer and the remaining bytes are
// stored from there, so a one-byte write only moves the pointer ahead of a later read.
int i2c_transfer(uint8_t address, uint8_t* buffer, size_t length, bool read) {
  if (address != MEMORY_ADDRESS) return -1;
  if (length == 0) return 0;  // a probe
  if (read) {
    for (size_t i = 0; i < length; i++) buffer[i] = memory[pointer++];
  } else {
    pointer = buffer[0];
    for (size_t i = 1; i < length; i++) memory[pointer++] = buffer[i];
  }
  return static_cast<int>(length);
}

void i2c_memory_clear() {
  memset(memory, 0, sizeof memory);
  pointer = 0;
}

namespace velka {
namespace {

// Returns the keyword's value, or 0 when no keyword dict was passed.
Value kw_arg(Value kw, const char* name) { return kw ? pykit::dict_get(kw, pykit::from_str(name)) : 0; }

// Raises TypeError naming the first keyword that matches neither allowed name; a null allowed name
// matches nothing.
void no_other_keywords(Value kw, const char* allowed1, const char* allowed2) {
  if (!kw) return;
  Value keys = pykit::call(pykit::get_attr(pykit::import("builtins"), "list"), 1, &kw);
  Value items[8];
  int n = sequence_items(keys, items, 8);
  for (int i = 0; i < n && i < 8; i++) {
    const char* k = pykit::is_str(items[i]) ? pykit::str_data(items[i], nullptr) : "";
    if ((allowed1 && strcmp(k, allowed1) == 0) || (allowed2 && strcmp(k, allowed2) == 0)) continue;
    char text[80];
    snprintf(text, sizeof text, "unexpected keyword argument '%s'", k);
    pykit::raise_type_error(text);
  }
}

uint8_t address_arg(Value v) {
  int32_t a = arg_to_int32(v);
  // Accepts addresses 0 to 127 only; 128 or -1 raise ValueError.
  if (a < 0 || a >= 128) value_error("7-bit addresses");
  return static_cast<uint8_t>(a);
}

// Turns a failed transfer into OSError ENODEV, so a wrong address reads as "no such device".
int transfer(uint8_t address, uint8_t* buffer, size_t length, bool read) {
  int r = i2c_transfer(address, buffer, length, read);
  if (r < 0) pykit::raise_os_error(PY_ENODEV);
  return r;
}

// Returns a zero-filled bytearray of n bytes plus a writable pointer into it; the caller keeps the
// returned Value for as long as it writes through the pointer.
Value bytearray_of(size_t n, uint8_t** p) {
  Value size = pykit::from_int(static_cast<int64_t>(n));
  Value b = pykit::call(pykit::get_attr(pykit::import("builtins"), "bytearray"), 1, &size);
  void* q = nullptr;
  size_t got = 0;
  pykit::get_buffer(b, &q, &got, true);
  *p = static_cast<uint8_t*>(q);
  return b;
}

Value i2c_init(int argc, Value* argv, Value kw) {
  // argv[0] is self and argv[1] the optional id, so a third positional argument is refused; freq
  // and timeout may come only by keyword.
  if (argc > 2) pykit::raise_type_error("freq and timeout are keyword arguments");
  no_other_keywords(kw, "freq", "timeout");
  Value id = argc > 1 ? argv[1] : kw_arg(kw, "id");
  // Only bus 1 exists: a missing id is accepted, and any id other than 1 raises ValueError.
  if (id && arg_to_int32(id) != 1) value_error("I2C(1) is the expansion connector");
  Value freq = kw_arg(kw, "freq"), timeout = kw_arg(kw, "timeout");
  int32_t f = freq ? arg_to_int32(freq) : 400000;
  if (f < 1 || f > 1000000) value_error("freq up to 1000000");
  int32_t t = timeout ? arg_to_int32(timeout) : 50000;
  bus_freq = static_cast<uint32_t>(f);
  // freq must be 1 to 1000000; a negative timeout is stored as 0.
  bus_timeout = static_cast<uint32_t>(t < 0 ? 0 : t);
  return pykit::none();
}

Value i2c_repr(int, Value*, Value) {
  char text[96];
  snprintf(text, sizeof text, "I2C(1, freq=%u, scl=27, sda=26, timeout=%u)", static_cast<unsigned>(bus_freq),
           static_cast<unsigned>(bus_timeout));
  return pykit::from_str(text);
}

Value i2c_scan(int, Value*, Value) {
  Value list = pykit::new_list();
  // Probes addresses 8 to 119 with zero-length transfers; only 0x50 answers, so the list is [80].
  for (uint8_t a = 8; a <= 119; a++)
    if (i2c_transfer(a, nullptr, 0, false) == 0) pykit::list_append(list, pykit::from_int(a));
  return list;
}

size_t count_arg(Value v) {
  // Negative counts raise ValueError; 0 gives an empty transfer.
  int32_t n = arg_to_int32(v);
  if (n < 0) value_error("negative count");
  return static_cast<size_t>(n);
}

Value i2c_readfrom(int, Value* argv, Value) {
  uint8_t address = address_arg(argv[1]);
  size_t n = count_arg(argv[2]);
  uint8_t* p = nullptr;
  Value b = bytearray_of(n, &p);
  transfer(address, p, n, true);
  // The filled bytearray is returned as an immutable bytes copy.
  return pykit::call(pykit::get_attr(pykit::import("builtins"), "bytes"), 1, &b);
}

uint8_t* writable(Value buf, size_t* n) {
  void* p = nullptr;
  if (!pykit::get_buffer(buf, &p, n, true)) pykit::raise_type_error("a writable buffer");
  return static_cast<uint8_t*>(p);
}

Value i2c_readfrom_into(int, Value* argv, Value) {
  uint8_t address = address_arg(argv[1]);
  size_t n = 0;
  uint8_t* p = writable(argv[2], &n);
  // Fills the whole buffer, so its length sets the read count.
  transfer(address, p, n, true);
  return pykit::none();
}

Value i2c_writeto(int, Value* argv, Value) {
  uint8_t address = address_arg(argv[1]);
  void* p = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[2], &p, &n, false)) pykit::raise_type_error("a bytes-like buffer");
  // The device takes byte 0 as its pointer; the caller's buffer stays as it was.
  uint8_t* copy = nullptr;
  Value keep = bytearray_of(n, &copy);
  if (n) memcpy(copy, p, n);
  // The count returned includes the pointer byte: writing b"\x10AB" returns 3 and stores A and B
  // at 0x10 and 0x11.
  int r = transfer(address, copy, n, false);
  (void)keep;
  return pykit::from_int(r);
}

// The memory address as addrsize / 8 bytes, most significant first.
size_t memory_address(Value memaddr, Value kw, uint8_t* out) {
  no_other_keywords(kw, "addrsize", nullptr);
  Value size = kw_arg(kw, "addrsize");
  int32_t bits = size ? arg_to_int32(size) : 8;
  // addrsize defaults to 8 and must be a whole number of bytes, at most the 4 that header holds.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) value_error("addrsize 8, 16, 24 or 32");
  uint32_t a = static_cast<uint32_t>(arg_to_int32(memaddr));
  size_t n = static_cast<size_t>(bits / 8);
  // With addrsize 16 and memaddr 0x1234 this gives 0x12, 0x34; bits above the chosen size are
  // dropped, so 0x1234 with addrsize 8 gives 0x34.
  for (size_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>(a >> (8 * (n - 1 - i)));
  return n;
}

Value i2c_readfrom_mem(int, Value* argv, Value kw) {
  uint8_t address = address_arg(argv[1]);
  uint8_t header[4];
  size_t hn = memory_address(argv[2], kw, header);
  size_t n = count_arg(argv[3]);
  // The address goes out as its own write before the read, so with the default 8-bit size the read
  // starts at memaddr.
  transfer(address, header, hn, false);
  uint8_t* p = nullptr;
  Value b = bytearray_of(n, &p);
  transfer(address, p, n, true);
  return pykit::call(pykit::get_attr(pykit::import("builtins"), "bytes"), 1, &b);
}

Value i2c_readfrom_mem_into(int, Value* argv, Value kw) {
  uint8_t address = address_arg(argv[1]);
  uint8_t header[4];
  size_t hn = memory_address(argv[2], kw, header);
  size_t n = 0;
  uint8_t* p = writable(argv[3], &n);
  transfer(address, header, hn, false);
  transfer(address, p, n, true);
  return pykit::none();
}

Value i2c_writeto_mem(int, Value* argv, Value kw) {
  uint8_t address = address_arg(argv[1]);
  uint8_t header[4];
  size_t hn = memory_address(argv[2], kw, header);
  void* data = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[3], &data, &n, false)) pykit::raise_type_error("a bytes-like buffer");
  // Address and data go in one write: small ones from the stack, larger ones
  // through a heap block.
  uint8_t small[68];
  uint8_t* message = small;
  Value keep = 0;
  // The stack buffer holds address and data together up to 68 bytes: a 1-byte address with 67 data
  // bytes fits, while 68 data bytes take a bytearray.
  if (hn + n > sizeof small) keep = bytearray_of(hn + n, &message);
  memcpy(message, header, hn);
  if (n) memcpy(message + hn, data, n);
  // With an 8-bit address, the device takes it as the pointer and stores the data from there.
  transfer(address, message, hn + n, false);
  (void)keep;
  return pykit::none();
}

}  // namespace

void add_i2c(Value m) {
  // Methods get self as argv[0], so the counts include it; readfrom, for example, takes address
  // and count and allows one more argument.
  Value cls = pykit::new_native_class("I2C", 0);
  pykit::class_add_method(cls, "__init__", i2c_init, 1, -1, true);
  // The kit prints instances through Python-level __repr__ methods only.
  Value names = pykit::new_dict();
  pykit::dict_set(names, pykit::from_str("_repr"), pykit::new_native_function("_repr", i2c_repr, 1, 1));
  // The lambda finds _repr in names, which holds the native i2c_repr.
  pykit::set_attr(cls, "__repr__", pykit::exec_source("lambda self: _repr(self)", "velka", 2, names));
  pykit::class_add_method(cls, "scan", i2c_scan, 1, 1);
  pykit::class_add_method(cls, "readfrom", i2c_readfrom, 3, 4);
  pykit::class_add_method(cls, "readfrom_into", i2c_readfrom_into, 3, 4);
  pykit::class_add_method(cls, "writeto", i2c_writeto, 3, 4);
  pykit::class_add_method(cls, "readfrom_mem", i2c_readfrom_mem, 4, 4, true);
  pykit::class_add_method(cls, "readfrom_mem_into", i2c_readfrom_mem_into, 4, 4, true);
  pykit::class_add_method(cls, "writeto_mem", i2c_writeto_mem, 4, 4, true);
  pykit::module_set(m, "I2C", cls);
}

}  // namespace velka
