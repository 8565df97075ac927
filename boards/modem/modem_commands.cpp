// The modem's AT command interpreter: one command line at a time, commands
// carried out left to right, answers written as result texts.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "boards/modem/modem_internal.h"
#include "emulator/host.h"

namespace {

// Short name for the shared modem_state that every command below reads and changes.
ModemState& S() { return modem_state; }

// Commands are matched on this upper-cased copy, while host names, passwords and the terminal type
// are cut from the original line at the same positions; toupper keeps the length, so indexes agree
// between the two.
std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Decimal digits at pos (saturating at 0xFFFFFFFF); has_digits tells whether
// there were any.
uint32_t Number(const std::string& up, size_t& pos, bool* has_digits = nullptr) {
  // The value is built in 64 bits so the clamp can be checked before the cast: "4294967296" passes
  // 0xFFFFFFFF on its last digit and comes back as 0xFFFFFFFF. With no digits, pos stays put and 0
  // comes back, so only has_digits tells "0" from nothing.
  uint64_t v = 0;
  bool any = false;
  while (pos < up.size() && std::isdigit(static_cast<unsigned char>(up[pos]))) {
    v = v * 10 + static_cast<uint64_t>(up[pos] - '0');
    if (v > 0xFFFFFFFFULL) v = 0xFFFFFFFFULL;
    any = true;
    ++pos;
  }
  if (has_digits) *has_digits = any;
  return static_cast<uint32_t>(v);
}

// Removes every double quote anywhere in the text, not only at the ends.
std::string StripQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out.push_back(c);
  return out;
}

std::string Trim(const std::string& text) {
  // Only spaces are trimmed; an empty or all-space text gives "".
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

// Always at least one part: "" gives one empty part, "a,,b" gives three with an empty middle, and
// a trailing comma adds an empty last part.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// Four groups of one to three digits with a dot between each: the form the
// firmware gives a join's fixed addresses in.
bool DottedAddress(const std::string& text) {
  int dots = 0, digits = 0;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (++digits > 3) return false;
    } else if (c == '.' && digits > 0 && dots < 3) {
      ++dots;
      digits = 0;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0;
}

// A whole decimal number from 1 to 65535; leading zeros are part of the
// number, so only its value is bounded (checked as the digits are read).
bool ParsePort(const std::string& text, uint16_t& port) {
  // "00080" gives 80; "65536" fails on its last digit, "0" on the zero check, and "8a" on the
  // letter.
  if (text.empty()) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > 65535) return false;
  }
  if (v == 0) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

// Information texts lose their trailing CR LF pairs before they are framed.
void PushInfo(std::string text) {
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  // Only trailing pairs go; CR LF inside the text, as in the network lines of case 9, stays.
  EmuModemPushText(text);
}

// Reads the probe address under the lock, then releases it for the socket calls and takes it back
// before returning, so the state may have changed meanwhile. If the socket, the address parse, the
// connect or getsockname fails, the answer stays 127.0.0.1.
std::string LocalAddress(std::unique_lock<std::mutex>& lock) {
  std::string probe = S().settings.probe_address;
  lock.unlock();
  std::string result = "127.0.0.1";
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    if (inet_pton(AF_INET, probe.c_str(), &to.sin_addr) == 1 &&
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      sockaddr_in own{};
      socklen_t length = sizeof own;
      char text[INET_ADDRSTRLEN];
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
          inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) {
        result = text;
      }
    }
    close(fd);
  }
  lock.lock();
  return result;
}

std::string ClockText() {
  time_t now;
  // With clock_unset, the time is EmuNowNs less EmuClockEpochNs in whole seconds; otherwise it is
  // the host's wall clock. Both are shown as UTC.
  if (S().clock_unset) now = static_cast<time_t>((EmuNowNs() - EmuClockEpochNs()) / 1000000000LL);
  else now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  // Twelve-hour form: hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm.
  int hour = t.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d%s utc", t.tm_mon + 1, t.tm_mday,
                t.tm_year + 1900, hour, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "am" : "pm");
  return text;
}

// Any number other than 2, 3, 6, 7 and 9, including 0 or no number, gives the banner. Case 2 may
// release the lock for a while.
void Information(std::unique_lock<std::mutex>& lock, uint32_t n) {
  switch (n) {
    case 2: PushInfo(LocalAddress(lock)); break;
    case 3: PushInfo("host network"); break;
    case 6: PushInfo("02:4E:77:00:00:01"); break;
    case 7: PushInfo(ClockText()); break;
    case 9: PushInfo("host network\r\n" + S().network_lines); break;
    default: PushInfo(kModemBanner); break;
  }
}

// Dials host:port (D, DT and C): hang up, connect without the lock, then take
// the call. False when the connect failed.
bool Dial(std::unique_lock<std::mutex>& lock, const std::string& host, uint16_t port) {
  // The first hang-up drops the old call before the connect, which runs without the lock (up to 8
  // s per address). The second hang-up drops any call made while the lock was free, so only the
  // new socket is kept.
  EmuModemHangUp();
  lock.unlock();
  int fd = EmuTcpConnect(host, port);
  lock.lock();
  if (fd < 0) return false;
  EmuModemHangUp();  // someone may have connected meanwhile
  S().socket = std::make_shared<ModemSocket>(fd);
  EmuModemSocketWake();
  return true;
}

// Dials host:port when the address parsed, saying why not otherwise: ERROR
// for an address it could not read, NO CARRIER when nothing answered.
bool DialOrSay(std::unique_lock<std::mutex>& lock, bool parsed, const std::string& host, uint16_t port) {
  // A failed dial has already hung up the previous call.
  if (!parsed) {
    EmuModemPushText("ERROR");
    return false;
  }
  if (!Dial(lock, host, port)) {
    EmuModemPushText("NO CARRIER");
    return false;
  }
  return true;
}

void DialCommand(std::unique_lock<std::mutex>& lock, const std::string& arg, bool telnet) {
  std::string host;
  uint16_t port = 0;
  // Only DT has a default port (23), so a plain D with a host but no port answers ERROR.
  bool parsed = EmuModemSplitAddress(arg, host, port, telnet ? 23 : 0);
  if (!DialOrSay(lock, parsed, host, port)) return;
  ModemState& s = S();
  s.telnet = telnet;
  s.online = true;
  EmuModemPushText("CONNECT 1");
  // must_read is set to the queue length right after CONNECT 1 is pushed, so it counts that text
  // too.
  modem_port.must_read = static_cast<uint32_t>(modem_port.queued());
}

void PacketConnect(std::unique_lock<std::mutex>& lock, const std::string& arg) {
  std::string host;
  uint16_t port = 0;
  // The quote must come straight after C, as in C"host:80"; a space or an unquoted address answers
  // ERROR.
  bool parsed = !arg.empty() && arg[0] == '"' && EmuModemSplitAddress(arg, host, port, 0);
  if (!DialOrSay(lock, parsed, host, port)) return;
  ModemState& s = S();
  s.packet_connection = true;
  // Each C takes the next number from connection_counter and reports it, while D always says
  // CONNECT 1. C does not set online.
  s.connection_number = s.connection_counter++;
  s.telnet = false;
  EmuModemPushText("CONNECT " + std::to_string(s.connection_number));
}

void Join(const std::string& arg) {
  std::vector<std::string> parts = SplitCommas(StripQuotes(arg));
  ModemState& s = S();
  // Quotes are stripped before splitting, so a password's commas split it. No password, or the
  // test password, answers ERROR and keeps the old network lines. Exactly six fields store fields
  // 2 to 5 as lines; any other count clears them.
  if (parts.size() < 2 || parts[1] == s.settings.test_password) {
    EmuModemPushText("ERROR");
    return;
  }
  s.network_lines.clear();
  if (parts.size() == 6)
    for (size_t i = 2; i < 6; ++i) s.network_lines += parts[i] + "\r\n";
  EmuModemPushText("OK");
}

void Ping(std::unique_lock<std::mutex>& lock, const std::string& arg) {
  // The host runs from the first quote to the next one, or to the end of the line. An empty host
  // answers ERROR without a lookup. Only name resolution is tried, with the lock released.
  size_t open = arg.find('"');
  if (open == std::string::npos) {
    EmuModemPushText("ERROR");
    return;
  }
  size_t close = arg.find('"', open + 1);
  std::string host = arg.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  bool found = false;
  if (!host.empty()) {
    lock.unlock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* list = nullptr;
    found = getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0;
    if (list) freeaddrinfo(list);
    lock.lock();
  }
  EmuModemPushText(found ? "OK" : "ERROR");
}

// The header is "[ number length crc ]", with CRC-8 over the data; an empty packet gives "[ 0 0 0
// ]" and no bytes after it.
void RepeatPacket() {
  ModemState& s = S();
  const std::vector<uint8_t>& data = s.last_packet;
  char header[48];
  if (data.empty()) {
    std::snprintf(header, sizeof header, "[ 0 0 0 ]\r\n");
  } else {
    std::snprintf(header, sizeof header, "[ %d %d %d ]\r\n", static_cast<int>(s.last_packet_number),
                  static_cast<int>(data.size()), static_cast<int>(EmuModemCrc8(data.data(), data.size())));
  }
  EmuModemPushRaw(header);
  for (uint8_t b : data) EmuModemPushByte(b);
}

}  // namespace

bool EmuModemSplitAddress(const std::string& text, std::string& host, uint16_t& port,
                          uint16_t default_port) {
  // A colon wins: "host:8080" gives host "host" and port 8080, and "host:" or ":80" fail.
  // Otherwise the text after the last space must be all digits to be a port, as in "host 23". Else
  // the whole text is the host with the default port, so "my host" with default 23 gives host "my
  // host" and port 23.
  std::string t = Trim(StripQuotes(text));
  size_t colon = t.find(':');
  if (colon != std::string::npos) {
    host = t.substr(0, colon);
    return !host.empty() && ParsePort(t.substr(colon + 1), port);
  }
  size_t space = t.rfind(' ');
  if (space != std::string::npos && space + 1 < t.size() &&
      t.find_first_not_of("0123456789", space + 1) == std::string::npos) {
    host = Trim(t.substr(0, space));
    return !host.empty() && ParsePort(t.substr(space + 1), port);
  }
  if (t.empty() || default_port == 0) return false;
  host = t;
  port = default_port;
  return true;
}

std::string EmuModemLogText(const std::string& line) {
  // The first W followed by a double-quoted argument may be a join, and its
  // argument runs to the end of the line. After the network name comes the
  // password, which may hold commas itself: everything after the first comma
  // is left out, but for four trailing addresses. Leaving out too much in an
  // odd line is harmless; logging a password, or a piece of one, is not.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != 'W' && line[i] != 'w') continue;
    size_t q = line.find_first_not_of(' ', i + 1);
    if (q == std::string::npos || line[q] != '"') continue;
    size_t first = line.find(',', q);
    // Without a comma there is no password to leave out.
    if (first == std::string::npos) return line;
    std::vector<std::string> fields = SplitCommas(line.substr(first + 1));
    std::string kept;
    if (fields.size() >= 5 && std::all_of(fields.end() - 4, fields.end(), [](const std::string& field) {
          return DottedAddress(StripQuotes(field));
        })) {
      for (auto field = fields.end() - 4; field != fields.end(); ++field) kept += "," + *field;
    } else if (line.back() == '"') {
      kept = "\"";
    }
    return line.substr(0, first + 1) + kept;
  }
  return line;
}

// Commands run left to right. Reaching the end of the line pushes a single OK. D, C, O, W, +PING,
// T, L and every ERROR return at once, so the rest of the line is ignored: "E0 H" turns echo off,
// hangs up and answers OK.
void EmuModemExecuteCommand(std::unique_lock<std::mutex>& lock, const std::string& line) {
  ModemState& s = S();
  const std::string up = Upper(line);
  size_t pos = 0;
  for (;;) {
    while (pos < up.size() && up[pos] == ' ') ++pos;
    if (pos >= up.size()) {
      EmuModemPushText("OK");
      return;
    }
    char c = up[pos++];
    switch (c) {
      case 'D': {
        bool telnet = pos < up.size() && up[pos] == 'T';
        if (telnet) ++pos;
        // The address is cut from the original line, so the host's case is kept.
        DialCommand(lock, line.substr(pos), telnet);
        return;
      }
      case 'C':
        PacketConnect(lock, line.substr(pos));
        return;
      case 'O':
        // O's number is read and ignored. It goes online only if a socket is still open.
        Number(up, pos);
        if (!s.socket) {
          EmuModemPushText("ERROR");
        } else {
          s.online = true;
          EmuModemPushText("CONNECT 1");
        }
        return;
      case 'H':
        Number(up, pos);
        EmuModemHangUp();
        break;
      case 'E': {
        bool digits = false;
        uint32_t n = Number(up, pos, &digits);
        // E or E1 turns echo on, E0 turns it off, and any other number also turns it on.
        s.echo = !digits || n != 0;
        break;
      }
      case 'F':
        // Values above the int32 range are clamped to 0x7FFFFFFF.
        modem_port.flow = static_cast<int32_t>(std::min<uint32_t>(Number(up, pos), 0x7FFFFFFF));
        break;
      case 'S': {
        uint32_t reg = Number(up, pos);
        if (pos < up.size() && up[pos] == '?') {
          ++pos;
        } else if (pos < up.size() && up[pos] == '=') {
          ++pos;
          bool digits = false;
          uint32_t v = Number(up, pos, &digits);
          // S40 with no value becomes 1, and its value is clamped to 1..255, so S40=0 gives 1 and
          // S40=300 gives 255. S42 with no value becomes 0. Other registers, and S?, are accepted
          // and ignored.
          if (reg == 40) s.s40 = !digits ? 1 : std::min<uint32_t>(std::max<uint32_t>(v, 1), 255);
          if (reg == 42) s.s42 = digits ? static_cast<int64_t>(v) : 0;
        }
        break;
      }
      // These commands accept an optional number and change nothing.
      case 'B': case 'M': case 'Q': case 'R': case 'V': case 'X': case 'Z':
        Number(up, pos);
        break;
      case 'I':
        Information(lock, Number(up, pos));
        break;
      case 'W': {
        size_t q = pos;
        while (q < up.size() && up[q] == ' ') ++q;
        // W alone, or W with a number, lists the one network and then says OK. A quoted argument
        // is passed from the original line as a join.
        if (q >= up.size() || std::isdigit(static_cast<unsigned char>(up[q]))) {
          EmuModemPushRaw("\r\nhost network (-50)*\r\n");
          EmuModemPushText("OK");
        } else if (up[q] == '"') {
          Join(line.substr(q));
        } else {
          EmuModemPushText("ERROR");
        }
        return;
      }
      case '&': {
        if (pos >= up.size() || !std::isalpha(static_cast<unsigned char>(up[pos]))) {
          EmuModemPushText("ERROR");
          return;
        }
        char setting = up[pos++];
        if (setting == 'S' && pos < up.size() && up[pos] == '"') {
          // &S"41=name": register and value inside one pair of quotes, the
          // form the firmware's driver sends; the same setting as &S41="name".
          size_t close = up.find('"', pos + 1);
          size_t end = close == std::string::npos ? up.size() : close;
          size_t at = pos + 1;
          bool digits = false;
          uint32_t n = Number(up, at, &digits);
          // Only register 41 is set, and its text comes from the original line, keeping its case.
          // A missing closing quote runs the value to the end of the line.
          if (digits && n == 41 && at < end && up[at] == '=') s.terminal_type = line.substr(at + 1, end - at - 1);
          pos = close == std::string::npos ? up.size() : close + 1;
          break;
        }
        uint32_t n = Number(up, pos);
        // The &S41="name" form. An unquoted value is read and ignored, and other & letters, such
        // as &F, only consume a number.
        if (setting == 'S' && pos < up.size() && up[pos] == '=') {
          ++pos;
          if (pos < up.size() && up[pos] == '"') {
            size_t close = up.find('"', pos + 1);
            size_t end = close == std::string::npos ? up.size() : close;
            if (n == 41) s.terminal_type = line.substr(pos + 1, end - pos - 1);
            pos = close == std::string::npos ? up.size() : close + 1;
          } else {
            Number(up, pos);
          }
        }
        break;
      }
      case '+':
        // A plus sign followed by anything but PING answers ERROR.
        if (up.compare(pos, 4, "PING") != 0) {
          EmuModemPushText("ERROR");
          return;
        }
        Ping(lock, line.substr(pos + 4));
        return;
      case 'T': {
        bool digits = false;
        uint32_t n = Number(up, pos, &digits);
        // T needs a packet connection made by C and a length of 1 to 255. It stores the length in
        // packet_pending and empties the packet buffer.
        if (!digits || n < 1 || n > 255 || !s.packet_connection) {
          EmuModemPushText("ERROR");
          return;
        }
        s.packet_pending = n;
        s.packet.clear();
        return;
      }
      case 'L':
        // L's number is ignored; the last packet is sent again.
        Number(up, pos);
        RepeatPacket();
        return;
      default:
        EmuModemPushText("ERROR");
        return;
    }
  }
}
