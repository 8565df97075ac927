// The modem's data side: the bytes the firmware writes to port 1, the TCP
// connections, and the socket thread that reads them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "boards/modem/modem_internal.h"
#include "emulator/host.h"

// The one modem state instance; every access goes through S() and is meant to happen under
// modem_lock.
ModemState modem_state;

namespace {

constexpr int64_t kSecondNs = 1000000000LL;
constexpr int kConnectWaitMs = 8000;
constexpr int kPollMs = 20;
// WILL, WONT, DO and DONT are the four values from 251 up, so TelnetFilter recognises all four
// option commands with a single b >= kWill test.
constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253,
                  kDont = 254;
constexpr uint8_t kOptEcho = 1, kOptSga = 3, kOptTerminalType = 24;

ModemState& S() { return modem_state; }

// Returns the Telnet parser to plain data with no subnegotiation in progress, so a new call never
// continues a sequence half parsed on the previous one.
void ResetTelnet() {
  S().telnet_state = 0;
  S().telnet_command = 0;
  S().sub_option = -1;
  S().sub_send = false;
  S().sub_bytes = 0;
}

// Finishes an ATT packet and answers OK or ERROR. The payload is swapped out and packet_pending
// zeroed first, so the state is already clean if EmuModemSend drops the lock while waiting. With
// no socket the answer is ERROR and nothing is sent; with s42 >= 0 the packet's CRC-8 must equal
// s42, so s42 = 300 always gives ERROR.
void SendPacket(std::unique_lock<std::mutex>& lock) {
  ModemState& s = S();
  std::vector<uint8_t> packet;
  packet.swap(s.packet);
  s.packet_pending = 0;
  bool ok = s.socket != nullptr;
  if (ok && s.s42 >= 0) {
    // An expected CRC above 255 can never match: refused like a mismatch.
    ok = s.s42 <= 255 && EmuModemCrc8(packet.data(), packet.size()) == s.s42;
  }
  if (ok) {
    // A local reference keeps the socket alive while EmuModemSend releases the lock, even if a
    // hang-up resets s.socket meanwhile.
    ModemSocketRef socket = s.socket;
    EmuModemSend(lock, socket, packet.data(), packet.size());
  }
  EmuModemPushText(ok ? "OK" : "ERROR");
}

// One command line per log line, flushed at once so the file is current while the machine runs.
void Log(const std::string& line) {
  if (!S().log) return;
  std::fprintf(S().log, "%s\n", EmuModemLogText(line).c_str());
  std::fflush(S().log);
}

// Takes the typed line, leaving S().line empty for the next one, and skips leading spaces. A blank
// line is ignored silently; anything not starting with AT in either case answers ERROR. For "
// atz" the log gets "atz" and the command executed is "z".
void EndOfLine(std::unique_lock<std::mutex>& lock) {
  std::string line;
  line.swap(S().line);
  size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return;
  if (a + 1 >= line.size() || (line[a] != 'A' && line[a] != 'a') ||
      (line[a + 1] != 'T' && line[a + 1] != 't')) {
    EmuModemPushText("ERROR");
    return;
  }
  Log(line.substr(a));
  EmuModemExecuteCommand(lock, line.substr(a + 2));
}

// One byte in command mode (after the dial guard and the online path).
void CommandByte(std::unique_lock<std::mutex>& lock, uint8_t b) {
  ModemState& s = S();
  s.last_byte_ns = EmuNowNs();
  // The first byte after a reboot makes the boot banner appear, followed by a 0xFF byte and a 500
  // ms hold; output pushed after it waits in held_queue until EmuModemDeliver releases it.
  if (s.reboot) {
    s.reboot = false;
    EmuModemPushRaw(std::string(kModemBanner) + "\r\nINITIALIZED\r\nREADY.\r\n");
    EmuModemPushByte(0xFF);
    modem_port.holding = true;
    modem_port.hold_due_ms = EmuMillisNoThrottle() + 500;
  }
  // With flow setting 3, byte 0x11 is a packet request, not command text: it is neither echoed nor
  // added to the line.
  if (b == 0x11 && modem_port.flow == 3) {
    EmuModemPacketRequest();
    return;
  }
  if (s.echo) EmuModemPushByte(b);
  switch (b) {
    case 13: EndOfLine(lock); break;
    case 10: break;
    case 8:
    case 127:
      if (!s.line.empty()) s.line.pop_back();
      break;
    default:
      // The line keeps at most 255 characters; later ones are still echoed but dropped.
      if (s.line.size() <= 254) s.line.push_back(static_cast<char>(b));
      break;
  }
}

// Online bytes gather here and go out together at the end of the write (or
// before the next byte that is not online data).
struct OnlineOut {
  std::vector<uint8_t> bytes;
  // Reads the current socket only at flush time, so bytes gathered for a call that was hung up
  // meanwhile are discarded.
  void Flush(std::unique_lock<std::mutex>& lock) {
    if (bytes.empty()) return;
    ModemSocketRef socket = S().socket;
    if (socket) EmuModemSend(lock, socket, bytes.data(), bytes.size());
    bytes.clear();
  }
};

// Counts the escape sequence: a first '+' counts only after more than a second without bytes, the
// second and third add to it, a fourth resets to 0, and any other byte resets it. The socket
// thread completes the escape after a further second of silence; every '+' is still sent as data.
// In Telnet mode 0xFF is doubled so the peer reads it as data, not IAC.
void OnlineByte(OnlineOut& out, uint8_t b) {
  ModemState& s = S();
  int64_t now = EmuNowNs();
  if (b == '+') {
    if (s.plus_count == 0) {
      if (now - s.last_byte_ns > kSecondNs) s.plus_count = 1;
    } else if (s.plus_count < 3) {
      ++s.plus_count;
    } else {
      s.plus_count = 0;
    }
    if (s.plus_count > 0) s.last_plus_ns = now;
  } else {
    s.plus_count = 0;
  }
  out.bytes.push_back(b);
  if (s.telnet && b == 0xFF) out.bytes.push_back(b);
  s.last_byte_ns = now;
}

// Replies IAC command option; EmuModemSend may release the lock while sending.
void Answer(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket, uint8_t command,
            uint8_t option) {
  uint8_t reply[3] = {kIac, command, option};
  EmuModemSend(lock, socket, reply, 3);
}

// Telnet negotiation in received data: the data bytes go to the firmware, the
// negotiation is answered here. Stops when the connection changes meanwhile.
void TelnetFilter(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket,
                  const uint8_t* data, size_t n) {
  ModemState& s = S();
  // The socket is compared on every byte because Answer and EmuModemSend can drop the lock; once
  // the call changes, the rest of the data is discarded.
  for (size_t i = 0; i < n && s.socket == socket; ++i) {
    uint8_t b = data[i];
    switch (s.telnet_state) {
      case 0:
        if (b == kIac) s.telnet_state = 1;
        else EmuModemPushByte(b);
        break;
      case 1:
        // IAC IAC is a literal 255 byte; SB starts a subnegotiation; other two-byte commands are
        // ignored.
        if (b == kIac) {
          EmuModemPushByte(kIac);
          s.telnet_state = 0;
        } else if (b >= kWill) {
          s.telnet_command = b;
          s.telnet_state = 2;
        } else if (b == kSb) {
          s.telnet_state = 3;
          s.sub_option = -1;
          s.sub_send = false;
          s.sub_bytes = 0;
        } else {
          s.telnet_state = 0;
        }
        break;
      case 2:
        s.telnet_state = 0;
        // Agrees to the remote's ECHO and SGA and refuses other WILLs; agrees to DO terminal type
        // only when a type is configured. WONT and DONT get no answer.
        if (s.telnet_command == kWill) {
          Answer(lock, socket, b == kOptEcho || b == kOptSga ? kDo : kDont, b);
        } else if (s.telnet_command == kDo) {
          bool will = b == kOptTerminalType && !s.terminal_type.empty();
          Answer(lock, socket, will ? kWill : kWont, b);
        }
        break;
      case 3:
        if (b == kIac) {
          s.telnet_state = 4;
        } else {
          // The first subnegotiation byte is the option and a second byte of 1 sets sub_send;
          // later bytes are only counted.
          if (s.sub_bytes == 0) s.sub_option = b;
          else if (s.sub_bytes == 1) s.sub_send = b == 1;
          ++s.sub_bytes;
        }
        break;
      case 4:
        // IAC SE ends the subnegotiation; any other byte after IAC returns to it, so an escaped
        // IAC inside it is skipped.
        if (b == kSe) {
          s.telnet_state = 0;
          if (s.sub_option == kOptTerminalType && s.sub_send && !s.terminal_type.empty()) {
            // Reply layout: IAC SB option 0, the terminal type text, then IAC SE.
            std::vector<uint8_t> reply = {kIac, kSb, kOptTerminalType, 0};
            reply.insert(reply.end(), s.terminal_type.begin(), s.terminal_type.end());
            reply.push_back(kIac);
            reply.push_back(kSe);
            EmuModemSend(lock, socket, reply.data(), reply.size());
          }
        } else {
          s.telnet_state = 3;
        }
        break;
    }
  }
}

// Changes only O_NONBLOCK, keeping the other status flags; false when either fcntl call fails.
bool SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for events on fd up to ms milliseconds, restarting after signals.
int PollFor(int fd, short events, int ms) {
  int64_t end = EmuNowNs() + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    pollfd p{fd, events, 0};
    int left = static_cast<int>((end - EmuNowNs()) / 1000000);
    if (left < 0) left = 0;
    int r = poll(&p, 1, left);
    if (r >= 0 || errno != EINTR) return r > 0 ? p.revents : r;
  }
}

// The corruption interval takes a decimal number, stays 0 (off) for text without digits or a
// leading '-', and clamps above 32 bits. The clock flag is set only by the exact text "unset". Any
// previous log is closed before reopening, in append mode with close-on-exec.
void Configure() {
  ModemState& s = S();
  const char* corrupt = std::getenv("VELKA_MODEM_CORRUPT");
  s.corrupt_interval = 0;
  if (corrupt) {
    char* end = nullptr;
    unsigned long v = std::strtoul(corrupt, &end, 10);
    if (end != corrupt && *corrupt != '-')
      s.corrupt_interval = v > 0xFFFFFFFFUL ? 0xFFFFFFFFU : static_cast<uint32_t>(v);
  }
  s.packet_counter = 0;
  const char* clock = std::getenv("VELKA_MODEM_CLOCK");
  s.clock_unset = clock && std::strcmp(clock, "unset") == 0;
  if (s.log) {
    std::fclose(s.log);
    s.log = nullptr;
  }
  const char* log = std::getenv("VELKA_MODEM_LOG");
  if (log && *log) s.log = std::fopen(log, "ae");
}

}  // namespace

// ---- Socket handle -------------------------------------------------------------------

ModemSocket::~ModemSocket() {
  // Runs when the last ModemSocketRef is released, so the socket thread's copy keeps the
  // descriptor number valid while it reads without the lock.
  if (fd_ >= 0) close(fd_);
}

void ModemSocket::Shutdown() {
  // Shutdown without close: a waiting reader wakes to end of file, and the number stays owned.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// ---- Queues ------------------------------------------------------------------------------

void EmuModemPushByte(uint8_t byte) {
  // During a reboot hold, bytes go to held_queue so they reach the firmware only after the hold
  // ends.
  if (modem_port.holding) modem_port.held_queue.push_back(byte);
  else modem_port.modem_receive_queue.push_back(byte);
  EmuWakeFirmware();
}

void EmuModemPushRaw(const std::string& bytes) {
  for (char c : bytes) EmuModemPushByte(static_cast<uint8_t>(c));
}

// Responses are framed with CR LF on both sides: "OK" is queued as "\r\nOK\r\n".
void EmuModemPushText(const std::string& text) { EmuModemPushRaw("\r\n" + text + "\r\n"); }

void EmuModemClearQueues() {
  modem_port.modem_receive_queue.clear();
  modem_port.held_queue.clear();
  // The visible count is reset together with the queue it describes.
  modem_port.modem_visible = 0;
}

// ---- Connections --------------------------------------------------------------------------

int EmuTcpConnect(const std::string& host, uint16_t port) {
  // Tries every resolved address of any family until one connects, each with its own 8 s
  // non-blocking connect wait; the winner is switched back to blocking with TCP_NODELAY. Returns
  // -1 when resolution or every address fails; the name lookup itself blocks.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return -1;
  int taken = -1;
  for (addrinfo* a = list; a && taken < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    bool ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && (errno == EINPROGRESS || errno == EINTR)) {
      int events = PollFor(fd, POLLOUT, kConnectWaitMs);
      int error = 0;
      socklen_t length = sizeof error;
      // POLLOUT also reports a failed connect, so SO_ERROR decides whether it succeeded.
      ok = events > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (ok && SetBlocking(fd, true)) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      taken = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(list);
  return taken;
}

bool EmuModemSend(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket,
                  const uint8_t* bytes, size_t n) {
  // The time allowed runs from the last byte the peer made room for: a peer
  // that reads slowly keeps its call however long the whole send takes.
  const int64_t allowed_ns = static_cast<int64_t>(S().settings.send_timeout_ms) * 1000000;
  int64_t give_up = EmuNowNs() + allowed_ns;
  while (n > 0) {
    // Checked on each pass because the lock may have been dropped: a hang-up or redial ends the
    // send with false.
    if (S().socket != socket || !socket) return false;
    // MSG_DONTWAIT keeps the send from blocking under the lock; waiting happens in PollFor with
    // the lock released.
    ssize_t sent = send(socket->fd(), bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      n -= static_cast<size_t>(sent);
      give_up = EmuNowNs() + allowed_ns;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int64_t left_ns = give_up - EmuNowNs();
      if (left_ns <= 0) {
        // A peer that takes nothing for seconds would otherwise stall the
        // machine: drop the call; the socket thread reports it.
        socket->Shutdown();
        return false;
      }
      // Wait without the lock, so the socket thread keeps reading meanwhile.
      lock.unlock();
      // The extra millisecond keeps rounding down from ever polling for 0 while time remains.
      PollFor(socket->fd(), POLLOUT, static_cast<int>(left_ns / 1000000) + 1);
      lock.lock();
      continue;
    }
    return false;  // the peer is gone; the socket thread notices
  }
  return true;
}

// Shutdown wakes the socket thread; resetting the reference lets the descriptor close once the
// thread drops its copy. Per-call state, including a half-received packet and must_read, is
// cleared, but output already queued for the firmware stays.
void EmuModemHangUp() {
  ModemState& s = S();
  if (s.socket) s.socket->Shutdown();
  s.socket.reset();
  s.online = false;
  s.packet_connection = false;
  s.remote_closed = false;
  s.plus_count = 0;
  modem_port.must_read = 0;
  s.socket_buffer.clear();
  s.packet_pending = 0;
  s.packet.clear();
  ResetTelnet();
}

void EmuModemReportClosed() {
  ModemState& s = S();
  // Reports only once the remote has closed a packet connection and every buffered byte has been
  // fetched; clearing both flags makes it report just once.
  if (!s.packet_connection || !s.remote_closed || !s.socket_buffer.empty()) return;
  EmuModemPushText("NO CARRIER " + std::to_string(s.connection_number));
  s.packet_connection = false;
  s.remote_closed = false;
}

uint8_t EmuModemCrc8(const uint8_t* bytes, size_t n) {
  // Bitwise CRC-8 shifting right from 0 with no final inversion; empty input gives 0.
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
  }
  return crc;
}

// Answers a packet request with a header "[ number length crc ]" and up to s40 bytes from
// socket_buffer. The number is 0 when no data is sent; 3 bytes on call 2 give "[ 2 3 crc ]". Then
// a close may be reported if the buffer is now empty.
void EmuModemPacketRequest() {
  ModemState& s = S();
  std::vector<uint8_t> data;
  int32_t number = 0;
  if (s.packet_connection) {
    size_t take = std::min<size_t>(s.s40, s.socket_buffer.size());
    data.assign(s.socket_buffer.begin(), s.socket_buffer.begin() + static_cast<std::ptrdiff_t>(take));
    s.socket_buffer.erase(s.socket_buffer.begin(), s.socket_buffer.begin() + static_cast<std::ptrdiff_t>(take));
    if (!data.empty()) number = s.connection_number;
  }
  uint8_t crc = EmuModemCrc8(data.data(), data.size());
  char header[48];
  std::snprintf(header, sizeof header, "[ %d %d %d ]\r\n", static_cast<int>(number),
                static_cast<int>(data.size()), static_cast<int>(crc));
  EmuModemPushRaw(header);
  s.last_packet = data;
  s.last_packet_number = number;
  // With corruption on, every corrupt_interval-th non-empty packet gets its first byte changed
  // after the CRC was computed and last_packet saved, so the header no longer matches.
  if (!data.empty() && s.corrupt_interval > 0 && ++s.packet_counter % s.corrupt_interval == 0) {
    data[0] ^= 0x55;
  }
  for (uint8_t b : data) EmuModemPushByte(b);
  EmuModemReportClosed();
}

// ---- Entry points ---------------------------------------------------------------------------

void EmuModemReceive(const uint8_t* bytes, size_t n) {
  // The lock is held for the whole write. Each byte goes, in order of priority, to a pending ATT
  // packet, the must_read guard, online data or command mode; gathered online bytes are flushed
  // before any other use, so the peer sees them in order.
  std::unique_lock<std::mutex> lock(modem_lock);
  ModemState& s = S();
  OnlineOut out;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (s.packet_pending > 0) {
      out.Flush(lock);
      s.packet.push_back(b);
      if (--s.packet_pending == 0) SendPacket(lock);
      continue;
    }
    // Writing while must_read bytes are unread drops the call and answers NO CARRIER, discarding
    // the byte; the hang-up zeroes must_read, so the rest of the write goes to command mode.
    if (modem_port.must_read > 0) {
      out.Flush(lock);
      EmuModemHangUp();
      EmuModemClearQueues();
      EmuModemPushText("NO CARRIER");
      continue;
    }
    if (s.online && s.socket) {
      OnlineByte(out, b);
      continue;
    }
    out.Flush(lock);
    CommandByte(lock, b);
  }
  out.Flush(lock);
}

void EmuModemPowerOn() {
  std::lock_guard<std::mutex> guard(modem_lock);
  ModemState& s = S();
  EmuModemHangUp();
  modem_port.holding = false;
  EmuModemClearQueues();
  s.line.clear();
  s.reboot = false;
  s.echo = true;
  modem_port.flow = 4;
  s.s40 = 127;
  // Unlike a reboot, power-on queues its banner at once with no hold.
  EmuModemPushRaw(std::string(kModemBanner) + "\r\nCONNECTED TO home\r\nREADY.\r\n");
}

void EmuModemReboot() {
  std::lock_guard<std::mutex> guard(modem_lock);
  EmuModemHangUp();
  // The banner waits for the firmware's next byte, in CommandByte.
  S().reboot = true;
}

bool EmuModemHasSocket() {
  std::lock_guard<std::mutex> guard(modem_lock);
  return S().socket != nullptr;
}

void EmuModemConfigureFromEnvironment() {
  std::lock_guard<std::mutex> guard(modem_lock);
  Configure();
}

ModemSettings EmuModemGetSettings() {
  std::lock_guard<std::mutex> guard(modem_lock);
  return S().settings;
}

void EmuModemSetSettings(const ModemSettings& settings) {
  std::lock_guard<std::mutex> guard(modem_lock);
  S().settings = settings;
}

void EmuModemStart() {
  static std::once_flag started;
  // call_once makes repeated starts create only one socket thread.
  std::call_once(started, [] {
    // A peer that closes while we send must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    EmuModemConfigureFromEnvironment();
    std::thread(EmuModemSocketThread).detach();
  });
}

// ---- Socket thread ----------------------------------------------------------------------------

namespace {
// Never destroyed, so the detached socket thread can use it throughout the process's life.
RestGate& modem_socket_gate = *new RestGate;
}  // namespace

void EmuModemSocketWake() { modem_socket_gate.Wake(); }

void EmuModemSocketThread() {
  EmuNameThread("modem");
  uint8_t buffer[1024];
  for (;;) {
    ModemSocketRef socket;
    bool full = false;
    modem_socket_gate.Arm();
    {
      std::lock_guard<std::mutex> guard(modem_lock);
      ModemState& s = S();
      int64_t now = EmuNowNs();
      // Completes the escape: three pluses with over a second since the last plus and since any
      // byte return to command mode with OK, keeping the call.
      if (s.online && s.plus_count == 3 && now - s.last_plus_ns > kSecondNs &&
          now - s.last_byte_ns > kSecondNs) {
        s.online = false;
        s.plus_count = 0;
        EmuModemPushText("OK");
      }
      socket = s.socket;
      // Full when either the packet buffer or the firmware's queue reaches 64 KiB; the thread then
      // sleeps instead of reading.
      full = s.socket_buffer.size() >= kModemBufferLimit || modem_port.queued() >= kModemBufferLimit;
    }
    if (!socket) {
      // No call, nothing to read and no escape to time: rest until one is connected.
      modem_socket_gate.RestUntil(INT64_MAX);
      continue;
    }
    if (full) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    // The 20 ms bound keeps the escape check above running about every 20 ms during a quiet call.
    int events = PollFor(socket->fd(), POLLIN, kPollMs);
    if (events <= 0) continue;
    ssize_t got = recv(socket->fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    // recv runs without the lock; the local reference keeps the descriptor open meanwhile.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;

    std::unique_lock<std::mutex> lock(modem_lock);
    if (S().socket != socket) continue;  // hung up or redialled meanwhile
    // Zero is an orderly close; any other error is treated as a close too.
    if (got <= 0) {
      EmuModemRemoteClosed();
    } else {
      EmuModemRemoteBytes(lock, socket, buffer, static_cast<size_t>(got));
    }
  }
}

void EmuModemRemoteBytes(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket,
                         const uint8_t* data, size_t n) {
  ModemState& s = S();
  // socket_buffer is checked against the limit only before each read, so it can pass 64 KiB by
  // under one 1024-byte read.
  if (s.packet_connection) {
    s.socket_buffer.insert(s.socket_buffer.end(), data, data + n);
  } else if (!s.telnet) {
    for (size_t i = 0; i < n; ++i) EmuModemPushByte(data[i]);
  } else {
    TelnetFilter(lock, socket, data, n);
  }
}

void EmuModemRemoteClosed() {
  ModemState& s = S();
  // A packet connection drops the socket but keeps packet_connection, so buffered data can still
  // be fetched before NO CARRIER; other calls hang up, reporting only if online, so a close after
  // an escape is silent.
  if (s.packet_connection) {
    s.socket.reset();
    s.remote_closed = true;
    EmuModemReportClosed();
  } else {
    bool was_online = s.online;
    EmuModemHangUp();
    if (was_online) EmuModemPushText("NO CARRIER");
  }
}
