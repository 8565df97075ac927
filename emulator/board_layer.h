// The board layer: the one header through which firmware code reaches the host.
// Serial ports, pins, the machine clocks and the throttle. Firmware code includes
// this and nothing else of the emulator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Machine clock, speed governor, pause gate ----------------------------
void EmuCountBlock();
void EmuThrottle();
uint32_t EmuMillis();
uint32_t EmuMicros();
void EmuDelay(uint32_t ms);
void EmuSleepNs(int64_t ns);
void EmuHostCallBegin();
void EmuHostCallEnd();
double EmuNsPerBlock();
void EmuKeyPollBackoff();
uint32_t EmuScanCount();
// Rounds of the scan thread's 1 ms period that have passed while scanning was
// on, counting the rounds of a late wake-up that the thread did not run.
uint32_t EmuScanRounds();
void EmuCountScanRounds(uint32_t rounds);
bool EmuScanEnabled();
void EmuSetScanEnabled(bool on);
bool EmuWaitWhilePaused();
// The keyboard matrix, the joystick lines or the scanner's own state changed:
// a resting scan thread takes up its rounds again.
void EmuWakeScan();
// Input for the firmware arrived (a key in the ring, bytes on a port): a
// firmware resting in an empty key wait goes on at once.
void EmuWakeFirmware();
// The firmware's next due time, for its rests in key waits: given the machine
// clock, stores the milliseconds left until it (0 or less: due already) and
// returns false when nothing is due. Installed by the Python port for its
// timers and sleeps.
using FirmwareDueHook = bool (*)(uint32_t now_ms, int32_t* ms_left);
void EmuSetFirmwareDueHook(FirmwareDueHook hook);

// ---- Serial ports ----------------------------------------------------------
// One port number; all behaviour is chosen by the number:
// 0 console, 1 modem, 2 video board, 3 sound board.
struct SerialPort;
void EmuSerialBegin(SerialPort& port, uint32_t baud);
void EmuSerialFlush(SerialPort& port);
int EmuSerialAvailable(SerialPort& port);
int EmuSerialRead(SerialPort& port);
int EmuSerialPeek(SerialPort& port);
size_t EmuSerialWrite(SerialPort& port, const uint8_t* bytes, size_t count);
size_t EmuSerialWriteByte(SerialPort& port, uint8_t byte);
size_t EmuSerialPrint(SerialPort& port, const char* text);
size_t EmuSerialPrintln(SerialPort& port, const char* text);

struct SerialPort {
  int32_t number;
  void begin(uint32_t baud) { EmuSerialBegin(*this, baud); }
  void flush() { EmuSerialFlush(*this); }
  int available() { return EmuSerialAvailable(*this); }
  int read() { return EmuSerialRead(*this); }
  int peek() { return EmuSerialPeek(*this); }
  size_t write(uint8_t b) { return EmuSerialWriteByte(*this, b); }
  size_t write(const uint8_t* bytes, size_t n) { return EmuSerialWrite(*this, bytes, n); }
  size_t print(const char* text) { return EmuSerialPrint(*this, text); }
  size_t println(const char* text) { return EmuSerialPrintln(*this, text); }
};

extern SerialPort Serial;   // 0 console
extern SerialPort Serial1;  // 1 modem
extern SerialPort Serial2;  // 2 video board
extern SerialPort Serial3;  // 3 sound board

// ---- Pins ------------------------------------------------------------------
constexpr int INPUT = 0;
constexpr int OUTPUT = 1;
constexpr int INPUT_PULLUP = 2;
constexpr int LOW = 0;
constexpr int HIGH = 1;

void EmuPinMode(int pin, int mode);
void EmuPinWrite(int pin, uint32_t level);
int EmuPinRead(int pin);
int EmuPinLevel(int pin);
int EmuPinHandle(int pin);
// The expansion connector's SRQ line: true while a device (or a script) holds it low.
bool EmuSrqLow();

// ---- The card folder ---------------------------------------------------------
// The host folder that is the machine's SD card, and whether a card is in.
extern std::string card_folder;
extern bool card_present;
// The user's home folder ($HOME, else the password database), trailing
// separators removed; empty when there is none.
std::string EmuHomeFolder();
// Moves from over to (replacing it in one step), with the data and the rename
// written through to disk. With as_copy, from is a new copy of the file to:
// it takes that file's permission bits first, and its owner and group where
// the host allows.
bool EmuReplaceFile(const std::string& from, const std::string& to, bool as_copy = false);
// Writes the folder holding path through to disk, so that a rename or a new
// name in it survives a crash of the host.
bool EmuSyncParentFolder(const std::string& path);

// ---- Machine-wide requests -------------------------------------------------
void restart_request_set();  // the whole machine restarts (window loop reads it)

// Arduino-style spellings used by firmware code.
inline void pinMode(int pin, int mode) { EmuPinMode(pin, mode); }
inline void digitalWrite(int pin, uint32_t level) { EmuPinWrite(pin, level); }
inline int digitalRead(int pin) { return EmuPinRead(pin); }
inline uint32_t millis() { return EmuMillis(); }
inline uint32_t micros() { return EmuMicros(); }
inline void delay(uint32_t ms) { EmuDelay(ms); }
