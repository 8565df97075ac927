// The velka module: the machine's own Python module. Each function converts
// and checks its arguments, makes one firmware call and converts the result.
// The functions are spread over velka_*.cpp by area; this header holds the
// argument helpers they share and the registration of each area.
#pragma once
#include <cstddef>
#include <cstdint>

#include "python/kit/kit.h"

// Registers the velka module and the network module with the interpreter kit
// (imported like built-in modules). Called once at start-up, before
// firmware_setup.
void install_velka_module();

// The network module and the socket protocol over the modem: installed once
// at start-up (install_velka_module does).
void install_python_network();
// At every interpreter start: a socket left owning the modem is hung up and the
// interface registered with the kit (python_network_init); the editor core
// forgets blocks of the old heap and gets the Python heap's allocator
// (velka_editor_init). python_parts_init runs both.
void python_network_init();
void velka_editor_init();
void python_parts_init();

// Back to the Python screen defaults in both widths (also the main menu's reset).
void reset_screen_for_python();

namespace velka {

using pykit::Value;

// An integer argument: small and big integers clamped to the signed 32-bit
// range, floats truncated when finite and inside it ("number out of range"
// otherwise), anything else through the interpreter's int().
int32_t arg_to_int32(Value v);
// An argument that must lie in 0..max: ValueError "<name> 0 to <max>".
int32_t ranged(Value v, const char* name, int32_t max);
// Optional positional argument i, or dflt (also for None when none_is_default).
inline bool has_arg(int argc, Value* argv, int i) { return i < argc && argv[i] != pykit::none(); }
[[noreturn]] void value_error(const char* message);
[[noreturn]] void range_error(const char* name, int32_t max);
[[noreturn]] void memory_error(const char* message);
// The drawing functions that exist only on the 40-column screen.
bool wide();
void need_40();
// A str or bytes argument as bytes; TypeError otherwise.
const char* text_arg(Value v, size_t* n);
// A file path on /sd or /net as the firmware path; ValueError with the message otherwise.
void firmware_path(Value path, char* out, size_t size, const char* refusal);
// A sequence's items (list, tuple or anything iterable): the count, with up to
// max items stored.
int sequence_items(Value seq, Value* items, int max);

// The areas that add their own functions to the module (the others are in the
// table of velka_module.cpp).
void add_sound_functions(Value m);
void add_dialog_functions(Value m);
void add_i2c(Value m);
void add_editor_functions(Value m);

}  // namespace velka

// The emulated I2C bus of the expansion connector: one device, a 256-byte
// memory at address 0x50 that lives as long as the process. count, or -1 when
// no device answers the address.
int i2c_transfer(uint8_t address, uint8_t* buffer, size_t length, bool read);
void i2c_memory_clear();  // for tests: the device's memory and pointer back to zero
