// The modem's state and the calls its two halves (command interpreter and
// connection side) share. Everything here is guarded by modem_lock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boards/modem/modem.h"
#include "boards/modem/modem_port.h"

// One TCP connection. The descriptor closes when the last holder lets go, so
// the socket thread, which reads without the lock, never reads a descriptor
// number that was closed and handed to someone else meanwhile.
class ModemSocket {
 public:
  explicit ModemSocket(int fd) : fd_(fd) {}
  ~ModemSocket();
  ModemSocket(const ModemSocket&) = delete;
  ModemSocket& operator=(const ModemSocket&) = delete;
  int fd() const { return fd_; }
  void Shutdown();  // wakes a reader waiting on it; the descriptor stays open

 private:
  int fd_;
};
using ModemSocketRef = std::shared_ptr<ModemSocket>;

struct ModemState {
  ModemSocketRef socket;  // null: no connection
  bool online = false;
  bool packet_connection = false;
  bool remote_closed = false;
  int32_t connection_number = 0;
  int32_t connection_counter = 1;

  bool telnet = false;
  uint8_t telnet_state = 0;  // 0 data, 1 IAC, 2 option, 3 subnegotiation, 4 IAC in it
  uint8_t telnet_command = 0;
  int32_t sub_option = -1;
  bool sub_send = false;
  int32_t sub_bytes = 0;

  int32_t plus_count = 0;
  int64_t last_plus_ns = 0;
  int64_t last_byte_ns = 0;

  std::string line;  // the command line being typed
  bool echo = true;
  uint32_t s40 = 127;
  int64_t s42 = -1;

  uint32_t packet_pending = 0;  // bytes of an ATT packet still to come
  std::vector<uint8_t> packet;
  std::vector<uint8_t> last_packet;
  int32_t last_packet_number = 0;
  std::deque<uint8_t> socket_buffer;  // packet-mode data not yet requested

  bool reboot = false;
  std::string terminal_type;
  std::string network_lines;

  uint32_t corrupt_interval = 0;
  uint32_t packet_counter = 0;
  bool clock_unset = false;
  std::FILE* log = nullptr;

  ModemSettings settings;
};
extern ModemState modem_state;

// The socket thread stops reading while this much waits for the firmware, so a
// fast sender is held back by TCP instead of filling memory.
inline constexpr size_t kModemBufferLimit = 65536;

inline constexpr const char* kModemBanner = "Zimodem ESP8266 Firmware v4.0.2";

// Callers hold modem_lock through `lock`; the calls that wait on the network
// release it meanwhile and take it again before they return.
void EmuModemPushByte(uint8_t byte);
// A call was connected: the socket thread, resting while there is none, reads it.
void EmuModemSocketWake();
void EmuModemPushText(const std::string& text);
void EmuModemPushRaw(const std::string& bytes);
void EmuModemHangUp();
void EmuModemReportClosed();
void EmuModemClearQueues();
// Sends every byte or gives up (peer gone, or no room for 5 s: then the
// connection is shut down, and the socket thread reports it). False when not
// everything was sent.
bool EmuModemSend(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket,
                  const uint8_t* bytes, size_t n);
void EmuModemExecuteCommand(std::unique_lock<std::mutex>& lock, const std::string& line);
void EmuModemPacketRequest();
// What the socket thread does with bytes read from the current call's socket:
// kept for packet requests, handed to the firmware, or through the Telnet
// filter (whose answers go back on `socket`); and with the remote's close.
void EmuModemRemoteBytes(std::unique_lock<std::mutex>& lock, const ModemSocketRef& socket,
                         const uint8_t* data, size_t n);
void EmuModemRemoteClosed();
// The log text of a command line: a WiFi join's password is left out.
std::string EmuModemLogText(const std::string& line);
