// libFuzzer target for the TNFS client's reply parsing: the NET: drive works
// through a fixed round of operations (chosen by the bits of byte 1: listing,
// reading by blocks and by lines, seeking, stat, writing, the path commands,
// copy, whole-file lines and a character set) while everything the server
// says comes from the fuzzer, after byte 2, in packets of at most byte 0 + 1
// bytes. The replies travel as on the machine: through a modem that answers
// the driver's commands and packet requests (its packets always whole and
// checked), the packet-mode reader and the TNFS exchange. When the server's
// bytes run out the modem reports the carrier lost. The driver's waits take
// no time: its delays move the machine clock on instead of sleeping.
// Besides the sanitizers' checks: listed names fit the entry, reads give no
// more than asked, lines end inside their buffer, and every request the
// client sends is one whole packet the modem takes.
#include <algorithm>
#include <string>

#include "firmware/net/net_drive.h"
#include "firmware/net/packet_mode.h"
#include "firmware/net/tnfs.h"
#include "tests/support/net_fixture.h"
#include "tests/fuzz/fuzz_support.h"

// The driver's pauses (the settle time before a command, TNFS's try-again
// wait, the 1 ms of its polling loops) move the machine clock instead: the
// link wraps EmuDelay(uint32_t), by its mangled name.
extern "C" void __wrap__Z8EmuDelayj(uint32_t ms) { EmuAddClockOffset(ms); }

namespace {

// With VELKA_FUZZ_TRACE naming a file, every request the client sends is
// added to it as a line of hexadecimal digits: seeds/make_seeds.py answers
// them with the TNFS test server to make the seeds.
void Trace(const std::string& request) {
  static const char* path = std::getenv("VELKA_FUZZ_TRACE");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  for (unsigned char c : request) std::fprintf(f, "%02x", c);
  std::fputc('\n', f);
  std::fclose(f);
}

struct Server {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  size_t packet_max = 255;
  std::string last_packet = "[ 0 0 0 ]\r\n";

  std::string Answer(const std::string& command) {
    if (command == "\x11") {
      if (at >= size) return net_test::Reply("NO CARRIER");
      size_t n = std::min(packet_max, size - at);
      const uint8_t* p = data + at;
      at += n;
      last_packet = "[ 1 " + std::to_string(n) + " " + std::to_string(packet_crc8(p, n)) + " ]\r\n" +
                    std::string(reinterpret_cast<const char*>(p), n);
      return last_packet;
    }
    if (command.rfind("ATL", 0) == 0) return last_packet;
    if (command.rfind("ATS42=", 0) == 0) {
      // The request the client sent: one whole packet with its CRC right.
      size_t t = command.rfind('T');
      FUZZ_CHECK(t != std::string::npos);
      unsigned crc = static_cast<unsigned>(std::strtoul(command.c_str() + 6, nullptr, 10));
      const std::string& packet = net_test::scripted->packets.back();
      FUZZ_CHECK(packet.size() == std::strtoul(command.c_str() + t + 1, nullptr, 10));
      FUZZ_CHECK(crc == packet_crc8(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
      FUZZ_CHECK(packet.size() >= 4 && static_cast<uint8_t>(packet[2]) == tnfs_sequence);
      Trace(packet);
      return net_test::Reply("OK");
    }
    if (command.rfind("ATC", 0) == 0) return net_test::Reply("CONNECT 1");
    return net_test::Reply("OK");
  }
};

Server server;
net_test::ScriptedModem modem;

void Listed(const DirEntry* entry, void*) { FUZZ_CHECK(std::strlen(entry->name) <= DIR_NAME_MAX); }
bool Line(const char* line, void*) { return std::strlen(line) < 256; }
bool Glyph(uint8_t, const uint8_t*, void*) { return true; }

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  EmuSetSpeed(false, 1.0);
  net_test::scripted = &modem;
  test_support::WireModem(net_test::ScriptedReceive, nullptr, nullptr);
  modem.answer = [](const std::string& c) { return server.Answer(c); };
}

void ReadBlocks(uint8_t handle) {
  uint8_t buffer[255];
  for (int i = 0; i < 40; ++i) {
    uint8_t got = 0;
    uint8_t want = static_cast<uint8_t>(i % 3 == 0 ? 255 : 7 + i);
    FileResult r = file_read(handle, buffer, want, &got);
    FUZZ_CHECK(got <= want);
    if (r != FILE_OK) break;
  }
}

void ReadLines(uint8_t handle) {
  char line[100];
  for (int i = 0; i < 40; ++i) {
    FileResult r = file_read_line(handle, line, sizeof line);
    FUZZ_CHECK(std::memchr(line, 0, sizeof line) != nullptr);
    if (r != FILE_OK) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  SetUpOnce();
  server = Server{};
  server.packet_max = data[0] + 1u > 255 ? 255 : data[0] + 1u;
  const uint8_t rounds = data[1];
  server.data = data + 2;
  server.size = size - 2;

  net_test::EmptyPortOne();
  net_test::ResetDriver();
  modem.sent.clear();
  modem.commands.clear();
  modem.packets.clear();
  modem.line.clear();
  modem.raw_left = 0;
  net_drive_reset();
  file_layer_reset(DRIVE_NET);
  tnfs_mounted = 0;
  tnfs_drain = 0;
  tnfs_sequence = 0;
  tnfs_session_id = 0;
  tnfs_break_allowed = 1;
  if (!net_connect("server.example", TNFS_DEFAULT_PORT)) std::abort();

  const uint8_t h = HANDLE_GENERAL;
  char where[80];
  if (rounds & 1) list_folder_all("NET:/", Listed, nullptr, where, sizeof where);
  if (rounds & 2) {
    if (file_open(h, "NET:/A.TXT", FILE_MODE_READ) == FILE_OK) {
      ReadBlocks(h);
      uint32_t left = 0;
      file_available(h, &left);
      file_seek(h, 3);
      ReadBlocks(h);
      file_rewind(h);
      ReadLines(h);
    }
    file_close(h);
  }
  if (rounds & 4) {
    file_for_each_line("NET:/B.TXT", Line, nullptr);
    file_read_font("NET:/C.CHR", 32, Glyph, nullptr);
  }
  if (rounds & 8) {
    if (file_open(h, "NET:/D.TXT", FILE_MODE_APPEND) == FILE_OK) {
      uint8_t bytes[255];
      std::memset(bytes, 'x', sizeof bytes);
      file_write(h, bytes, sizeof bytes);
      file_println(h, "a line");
    }
    file_close(h);
  }
  if (rounds & 16) {
    make_folder("NET:/E");
    change_folder("NET:/E");
    list_folder_all(".", Listed, nullptr, where, sizeof where);
    file_rename("NET:/F", "NET:/G");
    file_delete("NET:/G");
    remove_folder("NET:/E");
  }
  if (rounds & 32) file_copy("NET:/A.TXT", "NET:/H.TXT");
  if (rounds & 64) {
    // Two handles on one file: writing through one drops the other's read-ahead.
    if (file_open(h, "NET:/A.TXT", FILE_MODE_READ) == FILE_OK && file_open(11, "NET:/A.TXT", FILE_MODE_WRITE) == FILE_OK) {
      ReadBlocks(h);
      file_println(11, "more");
      ReadLines(h);
    }
    file_close(11);
    file_close(h);
  }
  file_close_all();
  return 0;
}
