// libFuzzer target for the XMODEM / XMODEM-1K / YMODEM receiver. The first
// byte chooses the protocol (bits 0-1), whether the sender's block checks are
// mended (bit 2), whether the sender uses CRC-16 or a sum (bit 3), and after
// how many answers the user presses BREAK (bits 4-7, 0: never). The rest is what the sender puts on
// the line, handed out as a sender that waits for every answer does: nothing
// before the receiver asks for the sender's kind of check ("C" or NAK), then
// up to and including the next block, EOT or CAN after each byte string the
// receiver writes. Files land on a card folder in /tmp.
// Besides the sanitizers' checks: every result is one the dialog can name; a
// failed XMODEM leaves the old file as it was and no scratch file, a finished
// one holds exactly the bytes it reported; a YMODEM batch writes only into its
// folder, one file with a safe name for every file it reports, none longer
// than its header said.
#include <deque>
#include <filesystem>
#include <map>

#include "firmware/apps/terminal/transfer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Bytes;

fuzz::TempCard& Card() {
  static fuzz::TempCard card;
  return card;
}

struct Sender {
  std::vector<Bytes> turns;  // handed out one per answer of the receiver
  size_t next = 0;
  std::deque<uint8_t> line;
  unsigned answers = 0;
  unsigned break_after = 0;  // 0: never
  uint8_t start = XM_CRC;    // the request the sender waits for
  bool started = false;
  std::map<std::string, uint32_t> totals;  // YMODEM: each file's announced size

  static int Read(uint32_t, void* user) {
    Sender& s = *static_cast<Sender*>(user);
    if (s.line.empty()) return -1;  // the whole wait passed in silence
    uint8_t b = s.line.front();
    s.line.pop_front();
    return b;
  }
  static void Write(const uint8_t* data, uint16_t n, void* user) {
    Sender& s = *static_cast<Sender*>(user);
    ++s.answers;
    // The sender starts at the request for its own kind of check.
    if (!s.started) s.started = std::memchr(data, s.start, n) != nullptr;
    if (s.started && s.next < s.turns.size()) {
      const Bytes& turn = s.turns[s.next++];
      s.line.insert(s.line.end(), turn.begin(), turn.end());
    }
  }
  static bool Abort(void* user) {
    Sender& s = *static_cast<Sender*>(user);
    return s.break_after != 0 && s.answers >= s.break_after;
  }
  static void Progress(const TransferProgress* p, void* user) {
    Sender& s = *static_cast<Sender*>(user);
    if (p->total != 0) s.totals[p->name] = p->total;
  }
};

// The sender's bytes cut into turns; with mend, each whole block gets the check
// a sender in that mode would have computed.
std::vector<Bytes> Turns(const uint8_t* data, size_t size, bool mend, bool crc) {
  std::vector<Bytes> turns;
  Bytes turn;
  size_t at = 0;
  while (at < size) {
    uint8_t b = data[at];
    if (b == XM_SOH || b == XM_STX) {
      size_t block = (b == XM_STX ? 1024u : 128u);
      size_t whole = 3 + block + (crc ? 2 : 1);
      size_t take = std::min(whole, size - at);
      size_t start = turn.size();
      turn.insert(turn.end(), data + at, data + at + take);
      if (mend && take == whole) {
        const uint8_t* payload = &turn[start + 3];
        if (crc) {
          uint16_t c = xmodem_crc16(payload, block);
          turn[start + 3 + block] = static_cast<uint8_t>(c >> 8);
          turn[start + 4 + block] = static_cast<uint8_t>(c);
        } else {
          turn[start + 3 + block] = xmodem_checksum(payload, block);
        }
      }
      at += take;
      turns.push_back(std::move(turn));
      turn.clear();
      continue;
    }
    turn.push_back(b);
    ++at;
    if (b == XM_EOT || b == XM_CAN) {
      turns.push_back(std::move(turn));
      turn.clear();
    }
  }
  if (!turn.empty()) turns.push_back(std::move(turn));
  return turns;
}

bool SafeName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == ' ') return false;
  for (unsigned char c : name) {
    if (c < 33 || c > 126 || std::strchr("\"*<>?|/\\:", c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  fuzz::TempCard& card = Card();
  card.Fresh();
  card.Put("OLD.BIN", "old");
  std::filesystem::create_directory(card.Host("in"));

  const uint8_t options = data[0];
  const uint8_t protocol = (options & 3) == 3 ? PROTO_YMODEM : (options & 3);
  Sender sender;
  sender.turns = Turns(data + 1, size - 1, (options & 4) != 0, (options & 8) != 0);
  sender.break_after = (options >> 4) * 3u;
  sender.start = (options & 8) ? XM_CRC : XM_NAK;

  static uint8_t packet[XM_PACKET_BYTES];
  TransferLink link{Sender::Read, Sender::Write, Sender::Abort, Sender::Progress, &sender, packet, HANDLE_GENERAL};
  TransferProgress progress{};
  const char* target = protocol == PROTO_YMODEM ? "SD:/in/" : "SD:/OLD.BIN";
  uint8_t result = xmodem_receive(protocol, target, &link, &progress);
  EmuCardCloseAll();

  FUZZ_CHECK(result <= XFER_FILE_ERROR);
  // Nothing beside the two things the card began with.
  size_t top = 0;
  for (const auto& entry : std::filesystem::directory_iterator(card.folder())) {
    std::string name = entry.path().filename();
    FUZZ_CHECK(name == "OLD.BIN" || name == "in");
    ++top;
  }
  FUZZ_CHECK(top == 2);
  if (protocol != PROTO_YMODEM) {
    if (result == XFER_COMPLETE) {
      FUZZ_CHECK(std::filesystem::file_size(card.Host("OLD.BIN")) == progress.done);
      FUZZ_CHECK(progress.done % 128 == 0);
    } else {
      FUZZ_CHECK(card.Get("OLD.BIN") == "old");
    }
    FUZZ_CHECK(std::filesystem::is_empty(card.Host("in")));
    return 0;
  }
  FUZZ_CHECK(card.Get("OLD.BIN") == "old");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(card.Host("in"))) {
    FUZZ_CHECK(entry.is_regular_file());
    std::string name = entry.path().filename();
    FUZZ_CHECK(SafeName(name));
    auto announced = sender.totals.find("SD:/in/" + name);
    if (announced != sender.totals.end()) FUZZ_CHECK(entry.file_size() <= announced->second);
    ++files;
  }
  FUZZ_CHECK(files == progress.files);
  return 0;
}
