// The WiFi modem driver: reply lines, command exchanges, reset, the packet-mode
// connection, the byte stream and RTS/CTS flow control.
#include "firmware/net/modem_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "firmware/input/keyboard.h"
#include "firmware/net/packet_mode.h"

// The modem's serial port; every command exchange and the unconnected byte stream read and write
// it directly.
SerialPort& serial_modem = Serial1;

// Set only by a successful net_connect; modem_read_line clears it on any NO CARRIER line, and
// restart, init and hang-up clear it too.
uint8_t net_is_connected = 0;
// Set when net_connect fails and cleared by a successful connect or a hang-up; net_connect_failed
// reports it.
uint8_t net_last_failed = 0;
uint8_t net_conn_count = 0;
// Never wraps in practice: what was opened on an earlier connection stays stale.
static uint32_t net_connect_generation = 0;
uint8_t net_conn_id = 0;

// Atomics because flow_control_tick reads and writes them on the scan thread while the firmware
// thread switches flow control on and off.
std::atomic<uint8_t> flow_control_on{0};
std::atomic<uint8_t> rts_held{0};

namespace {

constexpr uint32_t kSettleMs = 20;       // before every exchange
constexpr uint32_t kReplyMs = 3000;      // ordinary "OK" answers
constexpr uint32_t kDialMs = 10000;      // "CONNECT" after a dial
constexpr uint32_t kEscapeQuietMs = 1100;
constexpr uint32_t kResetPulseMs = 10;
// One buffer serves both the set-up command and the dial command in net_connect, so a dial line
// needing this many bytes or more is refused rather than cut.
constexpr size_t kDialSize = 128;

// The rate last given to serial_modem.begin, which modem_baud reports.
uint32_t modem_baud_rate = MODEM_BAUD;

// Compares by signed difference so the test stays right when EmuMillis wraps: with a deadline of
// 0xFFFFFFF0 and a clock of 0x10 the difference is 0x20, so the deadline has passed.
bool deadline_passed(uint32_t deadline) {
  return static_cast<int32_t>(EmuMillis() - deadline) >= 0;
}

void send_command(const char* command) {
  serial_modem.print(command);
  serial_modem.write(static_cast<uint8_t>('\r'));
}

// The wait and the drop that begin every exchange: whatever the modem said
// before belongs to no one now.
void settle_and_send(const char* command) {
  EmuDelay(kSettleMs);
  modem_drop_input();
  send_command(command);
}

// Any reply line beginning AT, in either case, is taken for the modem echoing the command.
bool begins_with_at(const char* line) {
  return (line[0] == 'A' || line[0] == 'a') && (line[1] == 'T' || line[1] == 't');
}

// Only ASCII letters are folded to upper case; the strings match only when both end together, so a
// mere prefix does not count.
bool equal_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

bool printable(uint8_t c) { return c >= 32 && c < 127; }

// Text that goes inside a quoted AT argument: a quote or a control byte would
// end the argument or the command line early and let the text run commands of
// its own.
bool safe_argument(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    if (*p == '"' || *p < 32 || *p == 127) return false;
  return true;
}

void flow_control_local_off() {
  flow_control_on.store(0);
  rts_held.store(0);
  pinMode(PIN_MODEM_RTS, INPUT);
}

bool expect_ok(const char* command) { return modem_command_expect(command, "OK", kReplyMs, nullptr, 0); }

}  // namespace

void modem_drop_input() {
  while (serial_modem.available() > 0) serial_modem.read();
}

// ---- Reply lines ----------------------------------------------------------------

int modem_read_line(char* line, uint32_t deadline, bool allow_break) {
  // Characters past MODEM_LINE_SIZE - 1 are read and dropped, so a long line still ends at its LF
  // and the next call starts on a fresh line.
  size_t kept = 0;
  while (!deadline_passed(deadline)) {
    if (serial_modem.available() > 0) {
      int b = serial_modem.read();
      if (b < 0 || b == '\r') continue;
      if (b == '\n') {
        // An LF with nothing kept, such as a blank line, is skipped rather than returned as an
        // empty line.
        if (kept == 0) continue;
        line[kept] = 0;
        // Any NO CARRIER line read here, whichever caller asked for it, marks the connection gone.
        if (net_is_connected && std::strncmp(line, "NO CARRIER", 10) == 0) net_is_connected = 0;
        return static_cast<int>(kept);
      }
      if (kept < MODEM_LINE_SIZE - 1) line[kept++] = static_cast<char>(b);
    } else if (allow_break && take_key(KEY_BREAK)) {
      line[kept] = 0;
      return -2;
    }
  }
  line[kept] = 0;
  return -1;
}

// A line with stray control bytes before CONNECT 3 still matches CONNECT, while CONNECTED does
// not, because the character after the word must be a space or the end.
bool modem_reply_is(const char* line, const char* word) {
  while (*line && !printable(static_cast<uint8_t>(*line))) ++line;
  size_t n = std::strlen(word);
  if (std::strncmp(line, word, n) != 0) return false;
  return line[n] == 0 || line[n] == ' ';
}

bool modem_command_expect(const char* command, const char* word, uint32_t timeout_ms, char* out,
                          size_t out_size) {
  settle_and_send(command);
  uint32_t deadline = EmuMillis() + timeout_ms;
  char line[MODEM_LINE_SIZE];
  for (;;) {
    // A time-out and BREAK both give false; lines other than the echo, the wanted word, ERROR and
    // NO CARRIER are read past until the deadline.
    if (modem_read_line(line, deadline, true) < 0) return false;
    if (begins_with_at(line)) continue;  // the modem's echo
    if (modem_reply_is(line, word)) {
      if (out && out_size > 0) {
        std::strncpy(out, line, out_size - 1);
        out[out_size - 1] = 0;
      }
      return true;
    }
    // ERROR must be the whole line, while NO CARRIER may carry text after a space.
    if (std::strcmp(line, "ERROR") == 0 || modem_reply_is(line, "NO CARRIER")) return false;
  }
}

// Unlike modem_command_expect, the echo is recognised as a case-insensitive copy of the whole
// command, and NO CARRIER lines are skipped instead of ending the exchange.
bool modem_query(const char* command, uint32_t timeout_ms, ModemLineCallback callback, void* user) {
  settle_and_send(command);
  uint32_t deadline = EmuMillis() + timeout_ms;
  char line[MODEM_LINE_SIZE];
  for (;;) {
    if (modem_read_line(line, deadline, true) < 0) return false;
    if (equal_ignoring_case(line, command)) continue;  // the modem's echo
    if (std::strncmp(line, "NO CARRIER", 10) == 0) continue;
    if (std::strcmp(line, "OK") == 0) return true;
    if (std::strcmp(line, "ERROR") == 0) return false;
    if (callback) callback(line, user);
  }
}

// ---- Modem control --------------------------------------------------------------

bool modem_escape() {
  // Two quiet times with the +++ between them: 1.1 s of silence, the three characters, then
  // another 1.1 s; a BREAK key in either quiet time abandons the escape.
  for (int quiet = 0; quiet < 2; ++quiet) {
    uint32_t start = EmuMillis();
    while (EmuMillis() - start < kEscapeQuietMs) {
      if (take_key(KEY_BREAK)) return false;
      EmuDelay(1);
    }
    if (quiet == 0) serial_modem.print("+++");
  }
  return true;
}

uint8_t modem_restart(uint32_t timeout_ms) {
  // Flow control and connection state are dropped before the wait, so a time-out or BREAK still
  // leaves the driver unconnected with RTS no longer driven.
  flow_control_local_off();
  digitalWrite(PIN_MODEM_RESET, LOW);
  EmuDelay(kResetPulseMs);
  digitalWrite(PIN_MODEM_RESET, HIGH);
  net_is_connected = 0;
  packet_reset();
  uint32_t deadline = EmuMillis() + timeout_ms;
  char line[MODEM_LINE_SIZE];
  for (;;) {
    // Lines before READY. are read past; the deadline covers the whole wait, not each line.
    int n = modem_read_line(line, deadline, true);
    if (n == -1) return 1;
    if (n == -2) return 2;
    if (modem_reply_is(line, "READY.")) return 0;
  }
}

bool modem_alive(uint32_t timeout_ms) { return modem_command_expect("AT", "OK", timeout_ms, nullptr, 0); }

void modem_init() {
  flow_control_local_off();
  pinMode(PIN_MODEM_CARRIER, INPUT_PULLUP);
  // The reset pin is set high before it becomes an output, so switching it to output never drives
  // the low level that restarts the modem.
  digitalWrite(PIN_MODEM_RESET, HIGH);
  pinMode(PIN_MODEM_RESET, OUTPUT);
  serial_modem.begin(MODEM_BAUD);
  modem_baud_rate = MODEM_BAUD;
  // A connection the driver opened is ended through net_hang_up, which sends ATE1F4 itself.
  if (net_is_connected) {
    net_hang_up();
  } else {
    // A call the driver did not open (the terminal's) is still up: back to
    // command mode first, so the hang-up is taken as a command.
    if (digitalRead(PIN_MODEM_CARRIER) == LOW) {
      modem_escape();
      serial_modem.write(static_cast<uint8_t>('\r'));
    }
    // These two go out without waiting for answers, so modem_init does not learn whether the modem
    // took them.
    send_command("ATH");
    send_command("ATE1F4");
  }
  net_is_connected = 0;
  packet_reset();
}

void modem_set_baud(uint32_t baud) {
  // flush waits for queued output, so bytes already written go out at the old rate before the port
  // is restarted.
  serial_modem.flush();
  modem_baud_rate = baud;
  serial_modem.begin(baud);
}

uint32_t modem_baud() { return modem_baud_rate; }

bool modem_echo_on() { return expect_ok("ATE1F4"); }

bool modem_set_terminal_type(const char* name) {
  // The name is checked before it is put between quotes; a command that would not fit the 32 bytes
  // is refused, never cut.
  if (!safe_argument(name)) return false;
  char command[32];
  int n = std::snprintf(command, sizeof command, "AT&S\"41=%s\"", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof command) return false;
  return expect_ok(command);
}

bool modem_carrier() { return digitalRead(PIN_MODEM_CARRIER) == LOW; }

// ---- Connection -----------------------------------------------------------------

bool net_connect(const char* host, uint16_t port) {
  // An existing connection is hung up first; if that fails no dial is tried.
  if (net_is_connected && !net_hang_up()) return false;
  char line[kDialSize];
  // Turns the modem's echo off (E0) and sets its other modes before the dial; without an OK
  // nothing is dialled.
  std::snprintf(line, sizeof line, "ATE0V1X1Q0F3S40=%uS45=0", 255u);
  if (!expect_ok(line)) return false;
  // A host that would not fit whole, or would break out of its quotes, is
  // never dialled: a cut address could reach another host or port.
  int n = -1;
  if (host && host[0] && safe_argument(host))
    n = std::snprintf(line, sizeof line, "AT%c\"%s:%u\"", 'C', host, static_cast<unsigned>(port));
  char reply[MODEM_LINE_SIZE];
  if (n > 0 && static_cast<size_t>(n) < sizeof line &&
      modem_command_expect(line, "CONNECT", kDialMs, reply, sizeof reply)) {
    // Leading unprintable bytes are skipped as in modem_reply_is, then strtoul reads the number
    // after the seven letters of CONNECT: CONNECT 3 gives id 3, a reply with no number gives 0.
    const char* p = reply;
    while (*p && !printable(static_cast<uint8_t>(*p))) ++p;
    net_last_failed = 0;
    net_conn_id = static_cast<uint8_t>(std::strtoul(p + 7, nullptr, 10));
    ++net_conn_count;
    // A new generation makes every handle opened on an earlier connection stale.
    ++net_connect_generation;
    // Packet state is cleared before the connection is marked up, so no bytes from before the dial
    // are read as the new stream.
    packet_reset();
    net_is_connected = 1;
    return true;
  }
  // A failed dial also releases flow control locally.
  flow_control_local_off();
  net_last_failed = 1;
  return false;
}

bool net_hang_up() {
  uint8_t was_connected = net_is_connected;
  net_last_failed = 0;
  // State is cleared before any command is sent, so the driver counts as unconnected even when the
  // modem does not answer.
  net_is_connected = 0;
  packet_reset();
  char line[16];
  std::snprintf(line, sizeof line, "ATH%u", static_cast<unsigned>(net_conn_id));
  bool hung_up = expect_ok(line);
  // Echo is turned back on whatever the hang-up's answer, and this second answer is not counted.
  expect_ok("ATE1F4");
  // Not being connected counts as success; only a refused ATH for a live connection gives false.
  return !was_connected || hung_up;
}

bool net_connected() { return net_is_connected != 0; }
uint32_t net_generation() { return net_connect_generation; }
bool net_connect_failed() { return net_last_failed != 0; }

// ---- Byte stream ----------------------------------------------------------------

bool net_available() {
  // While connected, bytes come from packets: the current packet is drained, then a fresh one
  // fetched; unconnected, leftover packet bytes are drained before raw port bytes.
  if (net_is_connected) {
    if (packet_pos < packet_size) return true;
    packet_reset();
    return packet_fetch();
  }
  if (packet_pos < packet_size) return true;
  return serial_modem.available() > 0;
}

int net_read_byte() {
  if (net_is_connected) {
    if (packet_pos >= packet_size) {
      packet_reset();
      // When no packet can be fetched the call returns 0 rather than -1.
      if (!packet_fetch()) return 0;
    }
    return packet_buffer[packet_pos++];
  }
  if (packet_pos < packet_size) return packet_buffer[packet_pos++];
  return serial_modem.read();
}

void net_write(const uint8_t* data, uint16_t count) {
  if (count == 0) return;
  if (net_is_connected) {
    packet_send(data, count);
  } else {
    serial_modem.write(data, count);
  }
}

void net_send_byte(uint8_t byte) { net_write(&byte, 1); }

// ---- Flow control ---------------------------------------------------------------

void modem_set_flow_control(bool on) {
  if (on) {
    // RTS is written high before and after the pin becomes an output, so enabling it never drives
    // RTS low, and rts_held starts clear to match.
    rts_held.store(0);
    digitalWrite(PIN_MODEM_RTS, HIGH);
    pinMode(PIN_MODEM_RTS, OUTPUT);
    digitalWrite(PIN_MODEM_RTS, HIGH);
    // The flag is set and the scan thread woken before the modem is told, so the tick is already
    // watching the port when the modem starts obeying RTS.
    flow_control_on.store(1);
    EmuWakeScan();  // a resting scan thread runs the flow-control tick again
    expect_ok("ATS49=0S48=1F0");
  } else {
    // Switching off goes the other way round: the modem is told first, then the pin is released
    // locally.
    expect_ok("ATF4");
    flow_control_local_off();
  }
}

void flow_control_release() { flow_control_local_off(); }

bool flow_control_at_rest() { return !flow_control_on.load(); }

// Hysteresis between the two limits: RTS goes low once 3584 or more bytes wait and high again only
// at 1024 or fewer, so with 2000 waiting the line stays as it was.
void flow_control_tick() {
  if (!flow_control_on.load()) return;
  int waiting = EmuSerialAvailable(serial_modem);
  if (!rts_held.load() && waiting >= RTS_HOLD_AT) {
    digitalWrite(PIN_MODEM_RTS, LOW);
    rts_held.store(1);
  } else if (rts_held.load() && waiting <= RTS_RELEASE_AT) {
    digitalWrite(PIN_MODEM_RTS, HIGH);
    rts_held.store(0);
  }
}
