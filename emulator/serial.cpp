// The four serial ports: console (0), modem (1), video board (2), sound board (3),
// their host-side queues and the pacing of the lines at their baud rates.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "emulator/host.h"

// The number given here is the only thing the Emu* functions below look at: it picks the branch in
// each switch and the slot in ports.link_timing.
SerialPort Serial{0};
SerialPort Serial1{1};
SerialPort Serial2{2};
SerialPort Serial3{3};

namespace {

// Cap on the video and sound input queues. PushCapped drops each byte that arrives while a queue
// already holds this many. The console queue has no cap.
constexpr size_t kReplyQueueCap = 4096;
// Once the console transcript passes 65536 bytes it is cut back to its last 4096, so the cut
// happens once per about 61 KB of output rather than on every write.
constexpr size_t kTranscriptLimit = 65536;
constexpr size_t kTranscriptKeep = 4096;
// Byte time is read under the modem's lock by its port-1 delivery, so it is an
// atomic word of its own and link_timing_lock never nests inside that lock.
struct LinkTiming {
  // Nanoseconds per byte, ten bit times at the set baud; 0 until EmuLinkSetBaud has run for the
  // port, which turns pacing off for it.
  std::atomic<int64_t> byte_time{0};
  // EmuNowNs time at which every byte accounted so far would have left the line. Read and written
  // only under link_timing_lock.
  int64_t busy_until = 0;
};
// What stands behind the four ports on the host's side.
struct HostPorts {
  // Guards busy_until of all four ports; byte_time is also stored under it, though EmuLinkByteTime
  // reads it without the lock.
  std::mutex link_timing_lock;
  LinkTiming link_timing[4];

  // Guards both console_input and console_transcript, so EmuSerialPeek and EmuSerialRead see the
  // same front byte.
  std::mutex console_lock;
  std::deque<uint8_t> console_input;
  std::string console_transcript;
  std::atomic<bool> console_echo{false};

  // Each board's input queue has its own lock, so a push to one never waits on the other.
  std::mutex video_input_lock;
  std::deque<uint8_t> video_input;
  std::mutex sound_input_lock;
  std::deque<uint8_t> sound_input;

  // Set by the host. While one is null, bytes written to its port go nowhere, though
  // EmuSerialWrite still reports them all written.
  std::atomic<PortWriter> video_port_writer{nullptr};
  std::atomic<PortWriter> sound_port_writer{nullptr};
  std::atomic<PortWriter> modem_port_writer{nullptr};
  std::atomic<const PortReader*> modem_port_reader{nullptr};
};
// The one instance behind every function in this file.
HostPorts ports;

// The cast turns a negative port into a large unsigned value, so one test rejects both ends.
bool BadPort(int port) { return static_cast<unsigned>(port) > 3; }

// Returns the byte as 0..255, or -1 when the queue is empty, as a serial read does.
int PopFront(std::mutex& lock, std::deque<uint8_t>& queue) {
  std::lock_guard<std::mutex> guard(lock);
  if (queue.empty()) return -1;
  int b = queue.front();
  queue.pop_front();
  return b;
}

int QueueSize(std::mutex& lock, const std::deque<uint8_t>& queue) {
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<int>(queue.size());
}

// The firmware is woken only after the lock is released, and only when the byte was queued; a
// dropped byte returns early without a wake.
void PushCapped(std::mutex& lock, std::deque<uint8_t>& queue, uint8_t byte) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (queue.size() >= kReplyQueueCap) return;
    queue.push_back(byte);
  }
  EmuWakeFirmware();
}

}  // namespace

// ---- Link pacing -----------------------------------------------------------------------

void EmuLinkSetBaud(int port, uint32_t baud) {
  // A zero baud is ignored, which keeps the previous byte time and avoids dividing by zero.
  if (BadPort(port) || baud == 0) return;
  std::lock_guard<std::mutex> lock(ports.link_timing_lock);
  // Example: 9600 baud gives 10000000000 / 9600 = 1041666 ns, about 1.04 ms per byte.
  ports.link_timing[port].byte_time.store(10000000000LL / baud);
}

// Paces a writer as if the line had a 128-byte buffer. Example at 9600 baud from an idle line: 200
// bytes push busy_until to now + 208.3 ms, ahead is 208.3 - 133.3 = 75 ms, so the caller sleeps 75
// ms.
void EmuLinkAccount(int port, size_t count) {
  if (BadPort(port) || !EmuThrottled()) return;
  int64_t sleep_ns = 0;
  {
    std::lock_guard<std::mutex> lock(ports.link_timing_lock);
    LinkTiming& lt = ports.link_timing[port];
    int64_t t = lt.byte_time.load();
    if (t == 0) return;
    int64_t now = EmuNowNs();
    // An idle line starts counting from now, not from when it last went idle, so past quiet time
    // earns no credit.
    lt.busy_until = std::max(lt.busy_until, now) + static_cast<int64_t>(count) * t;
    int64_t ahead = lt.busy_until - 128 * t - now;
    // Being ahead by 1 ms or less is tolerated without a sleep.
    if (ahead > 1000000) sleep_ns = ahead;
  }
  // The sleep happens outside the lock, so other ports' accounting is not held up meanwhile.
  EmuSleepNs(sleep_ns);
}

// Sleeps until every byte accounted on the port has left the line; for a line already idle the
// figure passed is zero or negative.
void EmuLinkWaitIdle(int port) {
  if (BadPort(port) || !EmuThrottled()) return;
  int64_t busy;
  {
    std::lock_guard<std::mutex> lock(ports.link_timing_lock);
    busy = ports.link_timing[port].busy_until;
  }
  EmuSleepNs(busy - EmuNowNs());
}

// Gives 0 for a bad port, when unthrottled, or before a baud was set.
int64_t EmuLinkByteTime(int port) {
  if (BadPort(port) || !EmuThrottled()) return 0;
  return ports.link_timing[port].byte_time.load();
}

// ---- Firmware side ---------------------------------------------------------------------------

void EmuSerialBegin(SerialPort& port, uint32_t baud) { EmuLinkSetBaud(port.number, baud); }

// Waits only on the paced line, not on any host-side writer.
void EmuSerialFlush(SerialPort& port) { EmuLinkWaitIdle(port.number); }

// Ports 2 and 3 return directly and so never reach the throttle below.
int EmuSerialAvailable(SerialPort& port) {
  int n = 0;
  switch (port.number) {
    case 0: n = QueueSize(ports.console_lock, ports.console_input); break;
    case 1:
      if (const PortReader* reader = ports.modem_port_reader.load()) n = reader->available();
      break;
    case 2: return QueueSize(ports.video_input_lock, ports.video_input);
    case 3: return QueueSize(ports.sound_input_lock, ports.sound_input);
    default: break;
  }
  // Only ports 0 and 1 (and unknown ports) idle at the machine's speed, and only
  // with their lock released.
  if (n == 0) EmuThrottle();
  return n;
}

// Gives -1 on an empty queue, on port 1 with no reader, and on an unknown port.
int EmuSerialRead(SerialPort& port) {
  switch (port.number) {
    case 0: return PopFront(ports.console_lock, ports.console_input);
    case 1: {
      const PortReader* reader = ports.modem_port_reader.load();
      return reader ? reader->read() : -1;
    }
    case 2: return PopFront(ports.video_input_lock, ports.video_input);
    case 3: return PopFront(ports.sound_input_lock, ports.sound_input);
    default: return -1;
  }
}

// Only the console can be peeked; the other ports give -1 even with bytes waiting.
int EmuSerialPeek(SerialPort& port) {
  if (port.number != 0) return -1;
  std::lock_guard<std::mutex> lock(ports.console_lock);
  return ports.console_input.empty() ? -1 : ports.console_input.front();
}

size_t EmuSerialWrite(SerialPort& port, const uint8_t* bytes, size_t count) {
  int p = port.number;
  // The console is never paced; other ports sleep here before the host call scope opens.
  if (p != 0) EmuLinkAccount(p, count);
  HostCallScope host_call;
  switch (p) {
    case 0: {
      // Echo goes to stderr before the lock is taken, so a slow stderr does not hold up console
      // readers.
      if (ports.console_echo.load() && count) std::fwrite(bytes, 1, count, stderr);
      std::lock_guard<std::mutex> lock(ports.console_lock);
      ports.console_transcript.append(reinterpret_cast<const char*>(bytes), count);
      // Example: at 65537 bytes, 61441 are erased from the front and the last 4096 stay.
      if (ports.console_transcript.size() > kTranscriptLimit)
        ports.console_transcript.erase(0, ports.console_transcript.size() - kTranscriptKeep);
      break;
    }
    case 1:
      if (PortWriter writer = ports.modem_port_writer.load()) writer(bytes, count);
      break;
    case 2:
      if (PortWriter writer = ports.video_port_writer.load()) writer(bytes, count);
      // The shadow_copy hook runs after every video-port write, even with no writer set.
      if (auto shadow = EmuGetHostHooks().shadow_copy) shadow();
      break;
    case 3:
      if (PortWriter writer = ports.sound_port_writer.load()) writer(bytes, count);
      break;
    default:
      break;
  }
  // The full count is returned whatever the port or writer did.
  return count;
}

size_t EmuSerialWriteByte(SerialPort& port, uint8_t byte) { return EmuSerialWrite(port, &byte, 1); }

// The text must end in a NUL; the NUL itself is not sent.
size_t EmuSerialPrint(SerialPort& port, const char* text) {
  return EmuSerialWrite(port, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Ends the line with CR LF and returns the bytes of both writes together.
size_t EmuSerialPrintln(SerialPort& port, const char* text) {
  static const uint8_t kLineEnd[2] = {'\r', '\n'};
  size_t n = EmuSerialPrint(port, text);
  return n + EmuSerialWrite(port, kLineEnd, 2);
}

// ---- Host side -------------------------------------------------------------------------------

void EmuSetVideoPortWriter(PortWriter writer) { ports.video_port_writer.store(writer); }
void EmuSetSoundPortWriter(PortWriter writer) { ports.sound_port_writer.store(writer); }
void EmuSetModemPortWriter(PortWriter writer) { ports.modem_port_writer.store(writer); }
void EmuSetModemPortReader(const PortReader* reader) { ports.modem_port_reader.store(reader); }

void EmuVideoPortPush(uint8_t byte) { PushCapped(ports.video_input_lock, ports.video_input, byte); }
void EmuSoundPortPush(uint8_t byte) { PushCapped(ports.sound_input_lock, ports.sound_input, byte); }

// Each byte is pushed on its own, so each one wakes the firmware and any past the cap are dropped
// one by one.
void EmuSoundBoardReply(const uint8_t* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) EmuSoundPortPush(bytes[i]);
}

// Unlike the board queues, console input is never capped, and one wake covers the whole block.
void EmuConsoleInput(const uint8_t* bytes, size_t count) {
  {
    std::lock_guard<std::mutex> lock(ports.console_lock);
    ports.console_input.insert(ports.console_input.end(), bytes, bytes + count);
  }
  EmuWakeFirmware();
}

// Each queue is checked under its own lock in turn, so the answer is not one snapshot across all
// ports.
bool EmuPortsQuiet() {
  if (QueueSize(ports.console_lock, ports.console_input) != 0) return false;
  if (QueueSize(ports.video_input_lock, ports.video_input) != 0) return false;
  if (QueueSize(ports.sound_input_lock, ports.sound_input) != 0) return false;
  const PortReader* reader = ports.modem_port_reader.load();
  return !reader || reader->quiet();
}

void EmuConsoleInput(const std::string& text) {
  EmuConsoleInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string EmuConsoleOutputTail(size_t n) {
  std::lock_guard<std::mutex> lock(ports.console_lock);
  // When n covers the whole transcript, all of it is returned.
  if (n >= ports.console_transcript.size()) return ports.console_transcript;
  return ports.console_transcript.substr(ports.console_transcript.size() - n);
}

void EmuSetConsoleEcho(bool on) { ports.console_echo.store(on); }

void EmuConsoleReaderThread() {
  EmuNameThread("console");
  // Straight from descriptor 0, never through stdin's stream: a reader blocked
  // inside getc holds that stream's lock, and the flush of every stream on the
  // way out (EmuExit) would then wait for a line that may never come.
  // Handed on line by line, at most 511 bytes a piece, counted rather than
  // measured with strlen, so binary input (the console's modem relay) keeps
  // its NUL bytes.
  constexpr size_t kPiece = 511;
  uint8_t buffer[4096];
  size_t held = 0;
  for (;;) {
    // New bytes land after the ones still held from an unfinished line.
    ssize_t got = read(STDIN_FILENO, buffer + held, sizeof buffer - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      // For a non-blocking descriptor, waits without a time limit until input is ready, then reads
      // again.
      poll(&in, 1, -1);
      continue;
    }
    // End of input (0) and any error other than those above both end the thread after the held
    // bytes are passed on.
    bool end = got <= 0;
    if (!end) held += static_cast<size_t>(got);
    size_t start = 0;
    // Example: 1000 held bytes with no newline go out as a 511-byte piece; the other 489 wait
    // unless input has ended. Fewer than 511 bytes stay held after each pass, so the 4096-byte
    // buffer always has room.
    while (start < held) {
      size_t limit = std::min(held - start, kPiece);
      const void* newline = std::memchr(buffer + start, '\n', limit);
      size_t n = newline ? static_cast<const uint8_t*>(newline) - (buffer + start) + 1 : limit;
      if (!newline && n < kPiece && !end) break;  // the rest of the line is still to come
      EmuConsoleInput(buffer + start, n);
      start += n;
    }
    // The unfinished tail moves to the front for the next read.
    std::memmove(buffer, buffer + start, held - start);
    held -= start;
    if (end) return;
  }
}

// Returns true when all six counters are zero or the hook is not set. Otherwise it prints the five
// lettered counts and the sixth as bytes turned away, then returns false.
bool EmuCheckLinkErrors(const char* label) {
  uint32_t c[6] = {0, 0, 0, 0, 0, 0};
  if (auto counters = EmuGetHostHooks().video_link_counters) counters(c);
  if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == 0 && c[5] == 0) return true;
  static const char kLetters[5] = {'B', 'M', 'O', 'D', 'F'};
  std::string text = std::string(label) + ": link errors";
  char piece[32];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(piece, sizeof piece, " %c%u", kLetters[i], c[i]);
    text += piece;
  }
  std::snprintf(piece, sizeof piece, ", %u bytes turned away\n", c[5]);
  text += piece;
  std::fputs(text.c_str(), stderr);
  return false;
}
