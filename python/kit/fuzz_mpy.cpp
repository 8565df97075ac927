// libFuzzer target: any bytes as a compiled module. The loader must refuse
// it with ImportError, within the work it promises for the file's size, or
// load it; what loads (and so passed the bytecode check) is run for a while,
// and may raise but not crash.
//
// The mutator works on the container's three streams, so that mutations
// reach the structure and the bytecode past the checksum and the squeezing:
// mostly one instruction changed, then a stream's bytes, then the image's
// own bytes. A Python source among the inputs (the seed corpus is the kit's
// test programs) is loaded as the image it compiles to, and becomes that
// image when first mutated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "python/kit/fuzz_kit.h"
#include "python/kit/mpy_format.h"
#include "python/kit/opcodes.h"
#include "python/kit/vfs.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

std::string mutated(std::string s, size_t room) {
  size_t len = s.size() < room ? s.size() : room;
  s.resize(room);
  s.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(&s[0]), len, room));
  return s;
}

bool get_u(const std::string& s, size_t* at, uint32_t* v) {
  *v = 0;
  for (int sh = 0; *at < s.size() && sh < 32; sh += 7) {
    uint8_t b = uint8_t(s[(*at)++]);
    *v |= uint32_t(b & 0x7f) << sh;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// One instruction of the module changed, the count of them kept, so that the
// structure still reads and the change reaches the bytecode check (and, when
// it passes, the loop). The instruction stream is read as the loader reads it
// (a byte from OPCODE_COUNT up stands for an entry of the instruction table
// at the start of the structure) and written back with every instruction
// spelt out.
bool mutate_instruction(std::string streams[3], std::minstd_rand& rng) {
  std::vector<uint32_t> table, ins;
  size_t at = 0;
  uint32_t n, v;
  if (!get_u(streams[1], &at, &n)) return false;
  for (uint32_t i = 0; i < n && at < streams[1].size(); i++) {
    uint8_t op = uint8_t(streams[1][at++]);
    if (!get_u(streams[1], &at, &v)) return false;
    table.push_back(pykit::INS(op, v));
  }
  const std::string& code = streams[2];
  for (at = 0; at < code.size();) {
    uint8_t b = uint8_t(code[at++]);
    if (b >= pykit::OPCODE_COUNT) {
      if (b - pykit::OPCODE_COUNT >= int(table.size())) return false;
      ins.push_back(table[b - pykit::OPCODE_COUNT]);
    } else {
      if (!get_u(code, &at, &v)) return false;
      ins.push_back(pykit::INS(b, v & 0xffffff));
    }
  }
  if (ins.empty()) return false;
  uint32_t& x = ins[rng() % ins.size()];
  switch (rng() % 4) {
    case 0: x = pykit::INS(int(rng() % pykit::OPCODE_COUNT), rng() % 4); break;  // another opcode
    case 1: x = pykit::INS(pykit::ins_op(x), pykit::ins_arg(x) + 1 - rng() % 3); break;  // argument +-1
    case 2: x = pykit::INS(pykit::ins_op(x), rng() % (1u << (rng() % 24))); break;  // any argument
    default: x = ins[rng() % ins.size()]; break;  // a copy of another
  }
  std::string out;
  for (uint32_t i : ins) {
    out += char(pykit::ins_op(i));
    pykit::put_varint(out, pykit::ins_arg(i) & 0xffffff);
  }
  streams[2] = out;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_kit::fresh(__builtin_frame_address(0));
  std::string image(reinterpret_cast<const char*>(data), size);
  uint64_t work = 0;
  try {
    // a source (a seed) is loaded as the image it compiles to
    if (size && data[0] != 0xD6 && !memchr(data, 0, size) && pykit::mpy_compile(image, "seed.py", &image, nullptr))
      size = image.size();
    pykit::Value code = pykit::mpy_load(image, "fuzz.mpy", &work);
    pykit::run_code(pykit::P<pykit::Code>(code), pykit::main_globals(), 0);
  } catch (pykit::PyError&) {
  } catch (fuzz_kit::OutOfTime&) {
  }
  if (work > pykit::MPY_WORK_PER_BYTE * size + pykit::MPY_WORK_FLOOR) abort();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
  std::minstd_rand rng(seed);
  std::string in(reinterpret_cast<const char*>(data), size), streams[3], out;
  if (pykit::mpy_split(in, streams)) {
    unsigned pick = rng() % 20;
    if (pick < 10) {
      if (mutate_instruction(streams, rng)) out = pykit::mpy_join(streams);
    } else if (pick < 16) {
      // one stream's bytes: the instructions most often, then the structure
      unsigned which = pick < 12 ? 2 : pick < 15 ? 1 : 0;
      size_t room = streams[which].size() + (max_size > size ? max_size - size : 0) / 2 + 1;
      streams[which] = mutated(streams[which], room);
      out = pykit::mpy_join(streams);
    }
  } else if (size > 0 && in.find('\0') == std::string::npos) {
    fuzz_kit::fresh(__builtin_frame_address(0));
    if (!pykit::mpy_compile(in, "seed.py", &out, nullptr)) out.clear();
  }
  if (out.empty() || out.size() > max_size) {
    // the bytes themselves; mostly with the checksum made right again
    out = mutated(in, max_size);
    if (rng() % 4) pykit::mpy_reseal(&out);
  }
  memcpy(data, out.data(), out.size());
  return out.size();
}
