// Zorbel, the machine's Python: the port between the interpreter kit and
// VelkaOS. Start-up and the prompt (repl.cpp), the hooks the kit calls for
// output, time, delays and the periodic poll (hooks.cpp), and the drives through
// which Python sees SD: and NET: (drive.cpp). Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"
#include "python/kit/kit.h"

// ---- Start-up, prompt and runner ----------------------------------------------
constexpr size_t STATEMENT_SIZE = 2048;
constexpr size_t PROMPT_LINE_SIZE = 255;
constexpr size_t PYTHON_STACK_LIMIT = 32768 * pykit::kNativeFrameScale;
constexpr uint32_t PYTHON_LOW_MEMORY = 16384;
constexpr uint32_t PYTHON_RESERVE = 8192;  // left to the firmware when Python starts
// The smallest host heap the interpreter kit starts on: its types, names and
// built-in modules live outside the heap, and the interpreter with this
// port's own start-up takes about 10 KB of it before any program runs, so this
// leaves a program about 20 KB.
constexpr size_t PYTHON_MIN_HOST_HEAP = 32 * 1024;

// Fills the firmware's Python table (python_links: the prompt's entry points,
// the screen reset and the editor's program queue). Called once by main,
// before firmware_setup.
void python_port_install();

void repl_start(const char* message);  // nullptr: no message
void repl_restart();
bool python_alive();                   // the interpreter started and holds its heap
void python_prompt();
void repl_feed_line(const char* line);
void repl_queue_statement(const char* text);
void repl_control_key(uint8_t key);
void repl_console_input();
void repl_overwrite_mode();
void python_end();
void python_stop();  // python_end when running, and both heap blocks freed

// The size of the counted heap block for a free-memory figure (0: too little).
uint32_t python_heap_size(uint32_t free_bytes);
// Counted and host heap blocks while Python runs (null otherwise).
void* python_counted_block();
size_t python_host_block_size();

// The REPL's continuation test: true while the text needs more lines.
bool repl_needs_more(const char* text);

// Where the prompt stands, for inspection.
size_t repl_statement_length();
uint8_t python_run_depth();
void python_run_depth_enter();  // velka.run's depth counting
void python_run_depth_leave();
// velka.run: a program file run in __main__'s globals (what it defines stays);
// its exception passes on to the caller. Gives None.
pykit::Value velka_run(pykit::Value path);

// Flags read after every run (set by the velka module).
void python_request_menu();
void python_request_rom_install(const char* card_path);

// vfs.rom_ioctl: op 1 gives 1 (one segment), op 2 a read-only view of the
// /rom image area, any other op -EINVAL.
pykit::Value python_rom_ioctl(int argc, pykit::Value* argv, pykit::Value kw);

// Import a module afresh from /rom (also velka.rom_import).
pykit::Value rom_import(const char* name);

// ---- Port hooks ------------------------------------------------------------------
void python_poll_hook();
void python_break();
void python_stdout_write(const char* data, size_t length);
void python_delay_ms(uint32_t ms);
void python_delay_us(uint32_t us);
void python_time_fields(int* year, int* month, int* day, int* hour, int* minute, int* second);
int64_t python_time_seconds();  // the clock as if it were UTC, seconds since 1970
void python_install_hooks();    // the kit's hook table
// Takes BREAK (24) out of the ring for a file operation that BREAK stopped, or
// else waits out an AC+RETURN pause.
void python_take_stop_key();

// Timer slots behind velka.timer.
struct TimerSlot {
  uint8_t in_use;
  uint32_t interval;  // ms
  uint32_t due;       // EmuMillis ms
};
constexpr int TIMER_SLOTS = 4;
extern TimerSlot timer_slots[TIMER_SLOTS];
void timer_set(int n, uint32_t ms);
void timer_stop(int n);
void timers_stop_all();
bool timers_any();
int timer_due(uint32_t now);
void velka_timer_tick();
void timer_set_callback(int n, pykit::Value fn);  // velka.timer's function
void timers_clear();                              // stopped, callbacks forgotten, nothing pending
void timers_register_roots();                     // after every interpreter start

// ---- Drives and paths ------------------------------------------------------------
constexpr size_t DRIVE_PATH_MAX = 127;
constexpr uint8_t PY_FILE_HANDLES = 12;

// The Python errno number (or -1 for KeyboardInterrupt, 0 for nothing) of a
// file-layer result.
int drive_errno(FileResult r);
void drive_error_raise(FileResult r);
inline void file_error_raise(FileResult r) { drive_error_raise(r); }

pykit::Value new_velka_drive(uint8_t drive);
bool to_firmware_path(const char* python_path, char* out, size_t size);
void python_files_close();  // every handle 0..11 Python holds
// velka._save: `data` and then `tail` saved whole as the file `firmware_path`
// through a scratch file named after `scratch_name` beside it (file_save_whole)
// on a handle Python does not hold; raises as drive_error_raise (EMFILE with no
// handle).
void python_save_whole(const char* firmware_path, const char* scratch_name, const uint8_t* data,
                       size_t n, const uint8_t* tail = nullptr, size_t tail_n = 0);
bool python_handle_taken(uint8_t handle);
void drives_reset();        // class objects forgotten (a fresh interpreter)
pykit::Value python_drive(uint8_t drive);  // the mounted drive object, or 0

// Set while a Python socket owns the modem connection (the network interface
// fills it in); the NET: drive refuses then.
extern bool (*python_net_busy)();
