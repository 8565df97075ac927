// The kit's compiled format inside the kit: loading a module image, the
// bytecode check every loaded code object passes, and the container's three
// streams for tests and the fuzz target. (Compiling is in vfs.h.)
#pragma once
#include <cstdint>
#include <string>

#include "python/kit/pk.h"

namespace pykit {

// Loads a module image made by mpy_compile; the code object's file name is
// `filename`. Anything that is not such an image, or whose bytecode fails the
// check, raises ImportError. The work done (bytes decoded and bytecode-check
// steps; everything else the loader does is proportional to the bytes
// decoded) is added to *work when given: whatever the image holds, it is at
// most MPY_WORK_PER_BYTE times the image's size plus MPY_WORK_FLOOR.
Value mpy_load(const std::string& data, const char* filename, uint64_t* work = nullptr);
constexpr uint64_t MPY_WORK_PER_BYTE = 200, MPY_WORK_FLOOR = 8192;

// mpy_load for a module of the ROM drive: loaded once per process into the
// static area, as a machine runs its ROM's code where it lies, so its code
// objects, names and constants take no heap; a later import of the same
// image under the same name (a demo run again, an interpreter started
// again) finds the code made, and one that failed fails the same way again.
Value mpy_load_rom(const std::string& data, const char* filename);

// A module image of a code object (what mpy_compile writes for the code it
// compiles); raises ValueError for what the format cannot hold.
std::string mpy_write(Value code);

// The bytecode check of one code object whose constants (nested code objects
// included) are checked already; `module` for the code a module runs. Raises
// ImportError naming `filename`. *work grows by the steps taken; the code is
// refused as too complex to check when it would pass `limit`.
void mpy_verify(Code* c, bool module, const char* filename, uint64_t* work, uint64_t limit);

// The container holds three streams: strings, structure and instructions.
// mpy_split gives them as the loader reads them (false for anything that is
// not a well-formed container; the streams are not checked), mpy_join makes a
// container of any three streams.
bool mpy_split(const std::string& image, std::string streams[3]);
std::string mpy_join(const std::string streams[3]);
// Makes the checksum at the end of an image right for the bytes before it.
void mpy_reseal(std::string* image);
// String indexes below this stand for names every module has (not stored).
extern const uint32_t MPY_FIXED_NAMES;

}  // namespace pykit
