// The WiFi modem driver: AT command exchanges on serial port 1 (the modem's
// port), the modem's start and reset on pin 8, the one packet-mode connection
// the firmware opens for itself, the byte stream over it, and RTS/CTS flow
// control on pin 13. Everything runs on the firmware thread except
// flow_control_tick, which the scan thread calls every millisecond.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "emulator/board_layer.h"
#include "protocol/pins.h"

constexpr uint32_t MODEM_BAUD = 115200;
constexpr size_t MODEM_LINE_SIZE = 128;  // a reply line keeps at most 127 characters
constexpr uint32_t MODEM_RESTART_MS = 20000;

// Flow control: the scan thread lowers RTS once this many bytes wait, and
// raises it again once no more than the second number do.
constexpr int RTS_HOLD_AT = 3584;
constexpr int RTS_RELEASE_AT = 1024;

extern SerialPort& serial_modem;

// Connection state (firmware thread).
extern uint8_t net_is_connected;
extern uint8_t net_last_failed;
extern uint8_t net_conn_count;  // grows by one (wrapping) at every successful connect
extern uint8_t net_conn_id;     // the number after "CONNECT", used by the hang-up

// Flow control state, shared with the scan thread.
extern std::atomic<uint8_t> flow_control_on;
extern std::atomic<uint8_t> rts_held;

// ---- Reply lines ----------------------------------------------------------------
// Reads one reply line into `line` (MODEM_LINE_SIZE bytes) until `deadline`
// (an EmuMillis value). CR bytes are dropped, empty lines skipped, characters
// past 127 dropped. Returns the length, -1 at the deadline, -2 for BREAK (only
// when allowed). The partial line is terminated in every case.
int modem_read_line(char* line, uint32_t deadline, bool allow_break);
// True when `line`, after any leading unprintable bytes, begins with `word`
// followed by the line's end or a space.
bool modem_reply_is(const char* line, const char* word);
// Sends `command` and CR, then waits up to `timeout_ms` for a line matching
// `word`; the matching line is copied into `out` (cut to `out_size`) when given.
bool modem_command_expect(const char* command, const char* word, uint32_t timeout_ms, char* out,
                          size_t out_size);
using ModemLineCallback = void (*)(const char* line, void* user);
// Sends `command` and CR and hands every reply line up to "OK" to `callback`.
bool modem_query(const char* command, uint32_t timeout_ms, ModemLineCallback callback, void* user);
// Reads and drops every byte waiting on port 1.
void modem_drop_input();

// ---- Modem control --------------------------------------------------------------
bool modem_escape();                        // "+++" between two quiet times; false on BREAK
uint8_t modem_restart(uint32_t timeout_ms);  // 0 ready, 1 time-out, 2 BREAK
bool modem_alive(uint32_t timeout_ms);
void modem_init();
void modem_set_baud(uint32_t baud);
uint32_t modem_baud();
bool modem_echo_on();
bool modem_set_terminal_type(const char* name);
bool modem_carrier();  // pin 12 low: the modem holds a call

// ---- Connection -----------------------------------------------------------------
bool net_connect(const char* host, uint16_t port);
bool net_hang_up();
bool net_connected();
uint32_t net_generation();  // grows at every connect; 32 bits, so it never comes round
bool net_connect_failed();

// ---- Byte stream: packets while connected, raw port 1 otherwise -----------------
bool net_available();
int net_read_byte();
void net_write(const uint8_t* data, uint16_t count);
void net_send_byte(uint8_t byte);

// ---- Flow control ---------------------------------------------------------------
void modem_set_flow_control(bool on);
void flow_control_release();  // off locally, no command to the modem
void flow_control_tick();     // scan thread, every millisecond (HostHooks::flow_control_tick)
// True while the tick has nothing to watch (flow control off), so the scan
// thread may rest.
bool flow_control_at_rest();
