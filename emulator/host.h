// Host-side view of the emulator core: what boards, the window loop and the
// script runner use. Firmware code uses board_layer.h instead.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "emulator/board_layer.h"

// ---- Hook table --------------------------------------------------------------
// The host library sits below the boards and the firmware, so its threads call up
// into them only through these pointers. main fills every slot and installs the
// table once, before any thread starts (a slot left empty stops the program at
// start-up). A unit test that runs the host without some part leaves its slot
// null, and the call does nothing.
struct HostHooks {
  void (*video_frame)() = nullptr;        // one video board frame (tick thread)
  void (*key_scan_step)() = nullptr;      // one keyboard scan step (scan thread)
  void (*flow_control_tick)() = nullptr;  // modem RTS tick (scan thread)
  void (*shadow_copy)() = nullptr;        // after every port-2 write
  void (*modem_power_on)() = nullptr;     // rising edge on pin 8
  bool (*modem_has_socket)() = nullptr;   // carrier (pin 12)
  // True when more scan rounds with the same keys and lines would change
  // nothing but counters (keyboard, joystick and modem flow control settled).
  bool (*scan_at_rest)() = nullptr;
  void (*firmware_setup)() = nullptr;
  void (*firmware_loop)() = nullptr;
  // Video board link counters for EmuCheckLinkErrors: B, M, O, D, F and the
  // count of bytes turned away, in that order.
  void (*video_link_counters)(uint32_t counters[6]) = nullptr;
};
void EmuSetHostHooks(const HostHooks& hooks);
const HostHooks& EmuGetHostHooks();

// ---- Clock, speed, pause -------------------------------------------------------
// Brackets host work on the firmware thread (EmuHostCallBegin/End), also when it
// is left by an exception.
struct HostCallScope {
  HostCallScope() { EmuHostCallBegin(); }
  ~HostCallScope() { EmuHostCallEnd(); }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;
};
int64_t EmuNowNs();              // steady clock, ns
int64_t EmuClockEpochNs();       // steady-clock time of program start
uint32_t EmuMillisNoThrottle();  // the machine's millisecond clock without a throttle point
void EmuProbeSpeed();            // marks the calling thread as the firmware thread
// The slowest speed factor the machine runs at: below it a single firmware
// step would take longer than a person waits for a key's echo, and the
// machine would stand still with no word. The command line refuses a smaller
// factor, velka.ini ignores one, and EmuSetSpeed takes this in its place.
constexpr double kMinSpeed = 0.01;
void EmuSetSpeed(bool throttled, double factor);
bool EmuThrottled();
double EmuSpeedFactor();
void EmuSetTimerResolution();
void EmuAddClockOffset(int64_t ms);
void EmuSubtractClockOffset(int64_t ms);
void EmuSetMillis(uint32_t value);
void EmuSetPaused(bool on);
void EmuSetSrqLow(bool low);  // a device on the expansion connector pulls SRQ low or lets it go
bool EmuPaused();
void EmuSetDisplayDrivesFrames(bool on);
bool EmuDisplayDrivesFrames();
uint64_t EmuBlockCount();
void EmuFrameTickThread();
void EmuScanThread();
void EmuStartScanThread();

// Where a host thread rests while nothing is due, instead of waking every
// millisecond for nothing. Wake ends a rest (work arrived); so does a pause, so
// that the thread can stop at the pause gate. Arm forgets earlier wakes: the
// resting thread arms first, then checks for work, then rests, so work that
// arrives in between is never slept through. Make gates with new and never
// destroy them: a detached thread may still rest on one while the process exits.
class RestGate {
 public:
  RestGate();
  RestGate(const RestGate&) = delete;
  RestGate& operator=(const RestGate&) = delete;
  void Wake();
  void Arm();
  // Rests until woken or until the steady-clock deadline (ns); true when the
  // rest ran to its deadline with nobody waking it.
  bool RestUntil(int64_t deadline_ns);

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::atomic<bool> woken_{false};
};
// True while the input queues of ports 0 to 3 are empty (serial.cpp).
bool EmuPortsQuiet();

// ---- Serial ports, host side ------------------------------------------------------
using PortWriter = void (*)(const uint8_t* bytes, size_t count);
void EmuSetVideoPortWriter(PortWriter writer);
void EmuSetSoundPortWriter(PortWriter writer);
void EmuSetModemPortWriter(PortWriter writer);
// The firmware's side of a port whose board keeps it itself (the modem paces,
// holds back and drops its output by its own rules): what the firmware may
// read now, the next byte (-1 for none), and whether nothing at all is queued.
// Each takes and releases the board's own lock.
struct PortReader {
  int (*available)();
  int (*read)();
  bool (*quiet)();
};
void EmuSetModemPortReader(const PortReader* reader);  // null: port 1 has nothing to read
void EmuVideoPortPush(uint8_t byte);
void EmuSoundPortPush(uint8_t byte);
void EmuSoundBoardReply(const uint8_t* bytes, uint16_t count);
void EmuConsoleInput(const uint8_t* bytes, size_t count);
void EmuConsoleInput(const std::string& text);
std::string EmuConsoleOutputTail(size_t n);
void EmuSetConsoleEcho(bool on);
void EmuConsoleReaderThread();
bool EmuCheckLinkErrors(const char* label);

void EmuLinkSetBaud(int port, uint32_t baud);
void EmuLinkWaitIdle(int port);
void EmuLinkAccount(int port, size_t count);
int64_t EmuLinkByteTime(int port);


// ---- Pins --------------------------------------------------------------------------
using BoardResetHandler = void (*)(int pin, uint32_t level, uint32_t* pin_levels, uint32_t old_level);
void EmuSetBoardResetHandler(BoardResetHandler handler);
// Host state read through pins (1 = pressed / key down), written by the key-event
// worker and the script runner.
extern std::atomic<uint8_t> key_matrix[8][9];
extern std::atomic<uint8_t> joystick_lines[5];  // up, down, left, right, fire

// ---- Process-wide state ----------------------------------------------------------
extern std::atomic<bool> no_script;
bool EmuRestartRequested();
// Names the calling thread (at most 15 characters) so that top -H and
// /proc/PID/task/*/comm show who costs what.
void EmuNameThread(const char* name);
