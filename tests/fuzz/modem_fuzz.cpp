// libFuzzer target for the modem: its AT command interpreter on whatever the
// firmware writes to port 1, and its handling of a call (online data, the
// "+++" count, packet mode, the Telnet filter with its answers) on whatever
// the remote sends. The input is a list of pieces, each a tag byte, a length
// byte and that many bytes: tag bit 0 clear, the firmware writes them; set,
// the remote sends them on the call (tag 255: the remote hangs up); tag bit 1
// set, the firmware first reads everything waiting for it.
// Every dial reaches a listening socket of this program on 127.0.0.1: name
// lookups are answered here, so nothing leaves the machine.
// Besides the sanitizers' checks: the command line, the packet being taken
// and the output for the firmware stay bounded, what the remote sends reaches
// the firmware at most once a byte, and the modem answers the remote with a
// few bytes a byte at most.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "boards/modem/modem_internal.h"
#include "emulator/host.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int listener = -1;
uint16_t listener_port = 0;
std::vector<int> callers;  // our ends of the calls the modem made
size_t to_remote = 0;      // bytes the modem sent on its calls

void Listen() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 64) != 0)
    std::abort();
  socklen_t n = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  listener_port = ntohs(a.sin_port);
}

// Takes the calls that came in and empties what the modem sent on them.
void ServeCalls() {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    callers.push_back(fd);
  }
  uint8_t buffer[4096];
  for (int fd : callers) {
    for (;;) {
      ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) break;
      to_remote += static_cast<size_t>(got);
    }
  }
}

void HangUpCalls() {
  for (int fd : callers) close(fd);
  callers.clear();
}

size_t ForFirmware() { return modem_port.queued(); }

}  // namespace

// Every name is this program's listener on 127.0.0.1.
extern "C" int __wrap_getaddrinfo(const char*, const char*, const addrinfo* hints, addrinfo** res) {
  auto* a = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in)));
  auto* to = reinterpret_cast<sockaddr_in*>(a + 1);
  to->sin_family = AF_INET;
  to->sin_port = htons(listener_port);
  to->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a->ai_family = AF_INET;
  a->ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
  a->ai_addr = reinterpret_cast<sockaddr*>(to);
  a->ai_addrlen = sizeof *to;
  *res = a;
  return 0;
}
extern "C" void __wrap_freeaddrinfo(addrinfo* a) { std::free(a); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  if (listener < 0) {
    Listen();
    ModemSettings settings;
    settings.probe_address = "127.0.0.1";
    settings.send_timeout_ms = 200;
    EmuModemSetSettings(settings);
    EmuSetSpeed(false, 1.0);
  }
  {
    std::lock_guard<std::mutex> guard(modem_lock);
    EmuModemHangUp();
    ModemSettings settings = modem_state.settings;
    modem_state = ModemState{};
    modem_state.settings = settings;
    EmuModemClearQueues();
    modem_port.holding = false;
    modem_port.flow = 4;
    modem_port.must_read = 0;
  }
  HangUpCalls();
  to_remote = 0;

  size_t firmware_bytes = 0, remote_bytes = 0, closes = 0;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t tag = data[at];
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    const uint8_t* bytes = data + at + 2;
    at += 2 + n;
    if (tag & 2) {
      std::lock_guard<std::mutex> guard(modem_lock);
      modem_port.modem_receive_queue.clear();
      modem_port.modem_visible = 0;
      modem_port.must_read = 0;
    }
    if (tag == 255) {
      std::lock_guard<std::mutex> guard(modem_lock);
      if (modem_state.socket) EmuModemRemoteClosed();
      ++closes;
    } else if (tag & 1) {
      std::unique_lock<std::mutex> lock(modem_lock);
      ModemSocketRef socket = modem_state.socket;
      if (!socket) continue;
      const size_t before = ForFirmware();
      const size_t kept = modem_state.socket_buffer.size();
      EmuModemRemoteBytes(lock, socket, bytes, n);
      // Each byte from the remote reaches the firmware at most once.
      FUZZ_CHECK(ForFirmware() + modem_state.socket_buffer.size() <= before + kept + n);
      remote_bytes += n;
    } else {
      EmuModemReceive(bytes, n);
      firmware_bytes += n;
    }
    ServeCalls();
    std::lock_guard<std::mutex> guard(modem_lock);
    FUZZ_CHECK(modem_state.line.size() <= 255);
    FUZZ_CHECK(modem_state.packet_pending <= 255);
    FUZZ_CHECK(modem_state.s40 >= 1 && modem_state.s40 <= 255);
    FUZZ_CHECK(ForFirmware() <= 160 * (firmware_bytes + remote_bytes) + 4096);
  }
  ServeCalls();
  // Online data (255 doubled under Telnet), Telnet answers of at most three
  // bytes a byte, terminal-type replies of at most 261 bytes.
  FUZZ_CHECK(to_remote <= 2 * firmware_bytes + 64 * remote_bytes + 64 * closes + 64);
  return 0;
}
