// File transfers: the engine against a second engine (or a hand-written peer)
// in the same thread on virtual time, through byte queues a test can damage;
// and against the independent lrzsz programs over pipes, both directions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/screen_shadow.h"
#include "tests/support/card_fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/net_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// ---- Two parties on virtual time ------------------------------------------------------
//
// Each party runs as a coroutine. A read that finds its queue empty gives up the
// thread until a byte arrives or its time-out passes; when every party waits, the
// clock jumps to the earliest time-out. So a 60-second wait takes no real time.

struct Sim;
Sim* running_sim = nullptr;  // the simulation whose party is being started

struct Party {
  Sim* sim = nullptr;
  Party* peer = nullptr;
  std::function<void(Party&)> body;
  ucontext_t context{};
  std::vector<char> stack;
  std::deque<uint8_t> in;
  bool started = false, done = false, waiting = false;
  uint64_t deadline = 0;
  std::string sent;                      // every byte this party wrote
  std::vector<std::string> writes;       // the same, one entry a write
  // Changes (or drops, by emptying) the bytes of a write before they reach the peer.
  std::function<void(std::string& bytes, size_t index)> wire;
  std::function<bool()> abort;           // BREAK on this side
  uint8_t packet[XM_PACKET_BYTES]{};
  TransferLink link{};
  TransferProgress progress{};
  uint8_t result = 255;
};

struct Sim {
  uint64_t now = 0;
  ucontext_t main{};
  Party a, b;
  Party* current = nullptr;

  Sim() {
    a.peer = &b;
    b.peer = &a;
    setup(a, HANDLE_GENERAL);
    setup(b, 11);
  }

  static int Read(uint32_t timeout_ms, void* user) {
    Party& p = *static_cast<Party*>(user);
    if (p.in.empty()) {
      p.waiting = true;
      p.deadline = p.sim->now + timeout_ms;
      swapcontext(&p.context, &p.sim->main);
      p.waiting = false;
    }
    if (p.in.empty()) return -1;
    uint8_t b = p.in.front();
    p.in.pop_front();
    return b;
  }
  static void Write(const uint8_t* data, uint16_t n, void* user) {
    Party& p = *static_cast<Party*>(user);
    std::string bytes(reinterpret_cast<const char*>(data), n);
    p.sent += bytes;
    p.writes.push_back(bytes);
    if (p.wire) p.wire(bytes, p.writes.size() - 1);
    p.peer->in.insert(p.peer->in.end(), bytes.begin(), bytes.end());
  }
  static bool Abort(void* user) {
    Party& p = *static_cast<Party*>(user);
    return p.abort && p.abort();
  }
  static void Start() {
    Party& p = *running_sim->current;
    p.body(p);
    p.done = true;
  }

  void setup(Party& p, uint8_t handle) {
    p.sim = this;
    p.link.read = Read;
    p.link.write = Write;
    p.link.abort = Abort;
    p.link.progress = nullptr;
    p.link.user = &p;
    p.link.packet = p.packet;
    p.link.handle = handle;
  }

  void resume(Party& p) {
    running_sim = this;
    current = &p;
    if (!p.started) {
      p.started = true;
      p.stack.resize(512 * 1024);
      getcontext(&p.context);
      p.context.uc_stack.ss_sp = p.stack.data();
      p.context.uc_stack.ss_size = p.stack.size();
      p.context.uc_link = &main;
      makecontext(&p.context, Start, 0);
    }
    swapcontext(&main, &p.context);
  }

  // Runs both parties to their ends; false when virtual time ran past an hour.
  bool run() {
    for (;;) {
      bool progressed = false;
      for (Party* p : {&a, &b}) {
        if (!p->body || p->done) continue;
        if (!p->started || !p->in.empty() || p->deadline <= now) {
          resume(*p);
          progressed = true;
        }
      }
      if (progressed) continue;
      uint64_t next = UINT64_MAX;
      for (Party* p : {&a, &b}) {
        if (p->body && !p->done) next = std::min(next, p->deadline);
      }
      if (next == UINT64_MAX) return true;
      now = next;
      if (now > 3600 * 1000ull) return false;
    }
  }
};

std::string pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// The packets a party wrote that start with SOH or STX.
std::vector<std::string> packets(const Party& p) {
  std::vector<std::string> out;
  for (const auto& w : p.writes) {
    if (!w.empty() && (w[0] == XM_SOH || w[0] == XM_STX) && w.size() > 100) out.push_back(w);
  }
  return out;
}

class TransferTest : public SdCardTest {
 protected:
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

  // a sends "src.bin" with protocol; b receives into target.
  void Transfer(Sim& sim, uint8_t protocol, const char* target = "SD:/dst.bin") {
    sim.a.body = [protocol](Party& p) { p.result = xmodem_send(protocol, "SD:/src.bin", &p.link, &p.progress); };
    std::string t = target;
    sim.b.body = [protocol, t](Party& p) { p.result = xmodem_receive(protocol, t.c_str(), &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
  }
};

// ---- Checks and exact bytes -----------------------------------------------------------------

TEST(TransferChecks, CrcAndChecksumValues) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(xmodem_crc16(check, 9), 0x31C3);
  EXPECT_EQ(xmodem_crc16(check, 0), 0);
  EXPECT_EQ(xmodem_checksum(check, 9), 0xDD);  // 477 mod 256
  EXPECT_STREQ(transfer_result_text(0), "TRANSFER COMPLETE");
  EXPECT_STREQ(transfer_result_text(4), "REMOTE STOPPED ANSWERING");
  EXPECT_STREQ(transfer_result_text(7), "FILE ERROR");
}

TEST_F(TransferTest, FirstPacketBytesInCrcAndChecksumMode) {
  put("src.bin", "ABC");
  for (bool crc : {true, false}) {
    Sim sim;
    std::string got;
    sim.a.body = [](Party& p) { p.result = xmodem_send(PROTO_XMODEM, "SD:/src.bin", &p.link, &p.progress); };
    sim.b.body = [&](Party& p) {
      uint8_t ask = crc ? 'C' : XM_NAK;
      p.link.write(&ask, 1, &p);
      size_t want = 3 + 128 + (crc ? 2 : 1);
      while (got.size() < want) got += static_cast<char>(Sim::Read(5000, &p));
      const uint8_t answers[] = {XM_ACK};
      p.link.write(answers, 1, &p);  // the block
      EXPECT_EQ(Sim::Read(5000, &p), XM_EOT);
      p.link.write(answers, 1, &p);
    };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.a.result, XFER_COMPLETE);
    std::string want = std::string("\x01\x01\xFE" "ABC") + std::string(125, '\x1A');
    want += crc ? std::string("\x41\x4B") : std::string("\x78");
    EXPECT_EQ(got, want) << "crc " << crc;
  }
}

TEST_F(TransferTest, YmodemHeaderAndEndBlocks) {
  put("src.bin", pattern(300));
  Sim sim;
  Transfer(sim, PROTO_YMODEM, "SD:");
  EXPECT_EQ(sim.a.result, XFER_COMPLETE);
  EXPECT_EQ(sim.b.result, XFER_COMPLETE);
  auto sent = packets(sim.a);
  ASSERT_GE(sent.size(), 3u);
  std::string header = sent.front().substr(3, 128);
  EXPECT_EQ(header, std::string("src.bin\0" "300", 11) + std::string(117, '\0'));
  EXPECT_EQ(sent.front().substr(0, 3), std::string("\x01\x00\xFF", 3));
  EXPECT_EQ(sent.back().substr(0, 3), std::string("\x01\x00\xFF", 3));
  EXPECT_EQ(sent.back().substr(3, 128), std::string(128, '\0'));
  // 300 bytes fit in one 1024-byte block; the receiver cut it to the size.
  EXPECT_EQ(sent[1][0], XM_STX);
  EXPECT_EQ(slurp(host("src.bin")), slurp(host("src_1.bin")));
}

// ---- Round trips ----------------------------------------------------------------------------

TEST_F(TransferTest, RoundTripsEveryProtocolAndSize) {
  // 33000 bytes are 258 blocks of 128: the block number wraps past 255.
  for (uint8_t protocol : {PROTO_XMODEM, PROTO_XMODEM_1K, PROTO_YMODEM}) {
    for (size_t size : {size_t(0), size_t(1), size_t(128), size_t(129), size_t(1000), size_t(1100), size_t(33000)}) {
      SCOPED_TRACE(testing::Message() << "protocol " << int(protocol) << " size " << size);
      std::filesystem::remove(host("dst.bin"));
      std::filesystem::remove(host("in/src.bin"));
      std::filesystem::create_directories(host("in"));
      std::string data = pattern(size, static_cast<uint32_t>(size + protocol));
      put("src.bin", data);
      Sim sim;
      Transfer(sim, protocol, protocol == PROTO_YMODEM ? "SD:/in/" : "SD:/dst.bin");
      EXPECT_EQ(sim.a.result, XFER_COMPLETE);
      EXPECT_EQ(sim.b.result, XFER_COMPLETE);
      EXPECT_EQ(sim.a.progress.done, size);
      EXPECT_EQ(sim.b.progress.files, 1);
      if (protocol == PROTO_YMODEM) {
        EXPECT_EQ(slurp(host("in/src.bin")), data);
      } else {
        std::string got = slurp(host("dst.bin"));
        ASSERT_GE(got.size(), size);
        EXPECT_EQ(got.substr(0, size), data);
        EXPECT_EQ(got.substr(size), std::string(got.size() - size, '\x1A'));
        EXPECT_EQ(got.size() % 128, 0u);
      }
      EXPECT_FALSE(exists("_XMODEM.TMP"));
      EXPECT_EQ(sim.a.progress.retries + sim.b.progress.retries, 0);
      if (size == 33000 && protocol == PROTO_XMODEM) {
        auto sent = packets(sim.a);
        ASSERT_EQ(sent.size(), 258u);
        EXPECT_EQ(uint8_t(sent[254][1]), 255);
        EXPECT_EQ(uint8_t(sent[255][1]), 0);
        EXPECT_EQ(uint8_t(sent[255][2]), 255);
        EXPECT_EQ(uint8_t(sent[257][1]), 2);
      }
    }
  }
}

TEST_F(TransferTest, OneKBlocksArePaddedAndShortBlocksStaySmall) {
  struct Case {
    size_t size;
    std::vector<std::pair<uint8_t, size_t>> blocks;  // type and data bytes taken from the file
  } cases[] = {{1000, {{XM_STX, 1000}}}, {1100, {{XM_STX, 1024}, {XM_SOH, 76}}}, {2048, {{XM_STX, 1024}, {XM_STX, 1024}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    put("src.bin", pattern(c.size));
    Sim sim;
    Transfer(sim, PROTO_XMODEM_1K);
    EXPECT_EQ(sim.b.result, XFER_COMPLETE);
    auto sent = packets(sim.a);
    ASSERT_EQ(sent.size(), c.blocks.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      uint16_t data = c.blocks[i].first == XM_STX ? 1024 : 128;
      EXPECT_EQ(uint8_t(sent[i][0]), c.blocks[i].first);
      EXPECT_EQ(sent[i].size(), 3u + data + 2);
      EXPECT_EQ(sent[i].substr(3 + c.blocks[i].second, data - c.blocks[i].second),
                std::string(data - c.blocks[i].second, '\x1A'));
    }
  }
}

TEST_F(TransferTest, SenderDeafToCrcFallsBackToChecksumsAndSmallBlocks) {
  std::string data = pattern(2000);
  put("src.bin", data);
  Sim sim;
  // "C" never reaches the sender: after five the receiver asks with NAK.
  sim.b.wire = [](std::string& bytes, size_t) {
    if (bytes == "C") bytes.clear();
  };
  Transfer(sim, PROTO_XMODEM_1K);
  EXPECT_EQ(sim.a.result, XFER_COMPLETE);
  EXPECT_EQ(sim.b.result, XFER_COMPLETE);
  ASSERT_GE(sim.b.sent.size(), 6u);
  EXPECT_EQ(sim.b.sent.substr(0, 6), std::string("CCCCC\x15"));
  auto sent = packets(sim.a);
  ASSERT_EQ(sent.size(), 16u);  // 2000 bytes in 128-byte blocks
  for (const auto& s : sent) EXPECT_EQ(s.size(), 3u + 128 + 1);
  EXPECT_EQ(slurp(host("dst.bin")).substr(0, 2000), data);
  EXPECT_GE(sim.now, 15000u);  // five tries of three seconds
}

// ---- Damage on the line -------------------------------------------------------------------------

TEST_F(TransferTest, LostCorruptedAndRepeatedBlocksAreRecovered) {
  std::string data = pattern(128 * 6 + 5);
  enum Damage { kLoseBlock, kCorruptData, kCorruptNumber, kLoseAck, kTruncate };
  for (Damage damage : {kLoseBlock, kCorruptData, kCorruptNumber, kLoseAck, kTruncate}) {
    SCOPED_TRACE(damage);
    put("src.bin", data);
    std::filesystem::remove(host("dst.bin"));
    Sim sim;
    bool done = false;
    sim.a.wire = [&](std::string& bytes, size_t) {
      if (done || bytes.size() < 100 || bytes[1] != 3) return;
      done = true;
      if (damage == kLoseBlock) bytes.clear();
      if (damage == kCorruptData) bytes[50] ^= 0x40;
      if (damage == kCorruptNumber) bytes[2] ^= 1;
      if (damage == kTruncate) bytes.resize(60);
    };
    int acks = 0;
    sim.b.wire = [&](std::string& bytes, size_t) {
      if (damage == kLoseAck && bytes == "\x06" && ++acks == 2) bytes.clear();
    };
    Transfer(sim, PROTO_XMODEM);
    EXPECT_EQ(sim.a.result, XFER_COMPLETE);
    EXPECT_EQ(sim.b.result, XFER_COMPLETE);
    std::string got = slurp(host("dst.bin"));
    EXPECT_EQ(got.size(), 128u * 7);
    EXPECT_EQ(got.substr(0, data.size()), data);
    EXPECT_GE(sim.a.progress.retries, 1);
    // A lost block or ACK times out on both sides at once, so who counts the
    // retry depends on who wakes first; damage the receiver sees is its own.
    if (damage != kLoseAck && damage != kLoseBlock) {
      EXPECT_EQ(sim.b.progress.retries, 1);
    }
    // Block 3 went out twice; nothing else did.
    auto sent = packets(sim.a);
    EXPECT_EQ(sent.size(), 8u);
  }
}

TEST_F(TransferTest, TooManyBadBlocksEndTheTransfer) {
  put("src.bin", pattern(1000));
  put("dst.bin", "old");
  Sim sim;
  sim.a.wire = [](std::string& bytes, size_t) {
    if (bytes.size() > 100 && bytes[1] == 2) bytes[10] ^= 1;
  };
  Transfer(sim, PROTO_XMODEM);
  EXPECT_EQ(sim.b.result, XFER_TOO_MANY_ERRORS);
  EXPECT_EQ(sim.a.result, XFER_CANCELLED);  // the receiver's eight CAN
  EXPECT_EQ(sim.b.sent.substr(sim.b.sent.size() - 8), std::string(8, '\x18'));
  EXPECT_EQ(packets(sim.a).size(), 1u + 11);
  EXPECT_EQ(sim.b.progress.retries, 10);
  // The failed download left the old file as it was and no scratch behind.
  EXPECT_EQ(slurp(host("dst.bin")), "old");
  EXPECT_FALSE(exists("_XMODEM.TMP"));
}

// ---- Stops and silence ----------------------------------------------------------------------------

TEST_F(TransferTest, BreakOnEitherSideStopsBothWithCan) {
  put("src.bin", pattern(5000));
  for (bool sender_breaks : {true, false}) {
    SCOPED_TRACE(sender_breaks);
    std::filesystem::remove(host("dst.bin"));
    Sim sim;
    Party& breaker = sender_breaks ? sim.a : sim.b;
    Party& other = sender_breaks ? sim.b : sim.a;
    breaker.abort = [&]() { return packets(sim.a).size() >= 3; };
    Transfer(sim, PROTO_XMODEM_1K);
    EXPECT_EQ(breaker.result, XFER_STOPPED);
    EXPECT_EQ(other.result, XFER_CANCELLED);
    EXPECT_EQ(breaker.sent.substr(breaker.sent.size() - 8), std::string(8, '\x18'));
    EXPECT_EQ(other.sent.find(std::string(2, '\x18')), std::string::npos);  // a cancelled side stays quiet
    EXPECT_FALSE(exists("dst.bin"));
    EXPECT_FALSE(exists("_XMODEM.TMP"));
  }
}

TEST_F(TransferTest, NobodyThere) {
  put("src.bin", "x");
  {
    Sim sim;  // a receiver alone: five "C", fifteen NAK, then no answer
    sim.b.body = [](Party& p) { p.result = xmodem_receive(PROTO_XMODEM, "SD:/dst.bin", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.b.result, XFER_NO_ANSWER);
    EXPECT_EQ(sim.b.sent, "CCCCC" + std::string(15, '\x15') + std::string(8, '\x18'));
    EXPECT_EQ(sim.now, 20u * 3000);
    EXPECT_FALSE(exists("dst.bin"));
  }
  {
    Sim sim;  // a YMODEM receiver alone asks "C" only
    sim.b.body = [](Party& p) { p.result = xmodem_receive(PROTO_YMODEM, "SD:", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.b.result, XFER_NO_ANSWER);
    EXPECT_EQ(sim.b.sent, std::string(20, 'C') + std::string(8, '\x18'));
  }
  {
    Sim sim;  // a sender alone gives up after a minute
    sim.a.body = [](Party& p) { p.result = xmodem_send(PROTO_XMODEM, "SD:/src.bin", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.a.result, XFER_NO_ANSWER);
    EXPECT_EQ(sim.now, 60000u);
    EXPECT_EQ(sim.a.sent, std::string(8, '\x18'));
  }
  {
    Sim sim;  // a file that is not there
    sim.a.body = [](Party& p) { p.result = xmodem_send(PROTO_XMODEM, "SD:/none.bin", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.a.result, XFER_FILE_ERROR);
  }
}

// A hand-written sender: answers the first request with the given blocks, then
// stays silent.
void scripted_sender(Party& p, const std::vector<uint8_t>& numbers, bool then_silent) {
  Sim::Read(10000, &p);
  for (uint8_t n : numbers) {
    uint8_t block[3 + 128 + 2];
    block[0] = XM_SOH;
    block[1] = n;
    block[2] = static_cast<uint8_t>(255 - n);
    std::memset(block + 3, 'a' + n, 128);
    uint16_t c = xmodem_crc16(block + 3, 128);
    block[131] = static_cast<uint8_t>(c >> 8);
    block[132] = static_cast<uint8_t>(c);
    p.link.write(block, sizeof block, &p);
    while (Sim::Read(10000, &p) >= 0 && !p.in.empty()) {
    }
  }
  if (!then_silent) return;
  while (Sim::Read(100000, &p) >= 0) {
  }
}

TEST_F(TransferTest, BlocksOutOfOrderAndSilentSender) {
  {
    Sim sim;
    sim.a.body = [](Party& p) { scripted_sender(p, {1, 3}, false); };
    sim.b.body = [](Party& p) { p.result = xmodem_receive(PROTO_XMODEM, "SD:/dst.bin", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.b.result, XFER_OUT_OF_ORDER);
    EXPECT_FALSE(exists("dst.bin"));
  }
  {
    Sim sim;
    sim.a.body = [](Party& p) { scripted_sender(p, {1, 1, 2}, true); };
    sim.b.body = [](Party& p) { p.result = xmodem_receive(PROTO_XMODEM, "SD:/dst.bin", &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.b.result, XFER_REMOTE_SILENT);
    // C, ACK for 1, ACK for the repeat, ACK for 2, ten NAKs, then CANs.
    EXPECT_EQ(sim.b.sent, "C\x06\x06\x06" + std::string(10, '\x15') + std::string(8, '\x18'));
    EXPECT_EQ(sim.b.progress.done, 256u);  // the repeat was not written again
  }
}

// A download the card could not take ends before the sender is asked for
// anything: eight CAN and nothing else, FILE ERROR, and the card as it was.
TEST_F(TransferTest, ADownloadTheCardRefusesEndsBeforeTheFirstRequest) {
  std::filesystem::permissions(base_, std::filesystem::perms(0755));
  std::filesystem::permissions(card_, std::filesystem::perms(0777));
  std::filesystem::create_directories(host("DIR/inside"));
  put("locked.bin", "kept");
  std::filesystem::permissions(host("locked.bin"), std::filesystem::perms(0444));
  for (const char* target : {"SD:/DIR", "SD:/dir", "SD:/none/x.bin", "SD:/locked.bin"}) {
    SCOPED_TRACE(target);
    OrdinaryUser ordinary;  // so that the locked file is locked to a test run as root too
    Sim sim;
    sim.b.body = [target](Party& p) { p.result = xmodem_receive(PROTO_XMODEM_1K, target, &p.link, &p.progress); };
    ASSERT_TRUE(sim.run());
    EXPECT_EQ(sim.b.result, XFER_FILE_ERROR);
    EXPECT_EQ(sim.b.sent, std::string(8, '\x18'));
    EXPECT_EQ(sim.now, 0u);
    EXPECT_STREQ(transfer_result_text(sim.b.result), "FILE ERROR");
  }
  EXPECT_TRUE(std::filesystem::is_directory(host("DIR/inside")));
  EXPECT_EQ(slurp(host("locked.bin")), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(card_), std::filesystem::directory_iterator()), 2);
}

TEST_F(TransferTest, CancelBeforeTheFirstBlock) {
  put("src.bin", "x");
  Sim sim;
  sim.b.body = [](Party& p) {
    Sim::Read(5000, &p);
    const uint8_t cans[] = {XM_CAN, XM_CAN};
    p.link.write(cans, 2, &p);
  };
  sim.a.body = [](Party& p) { p.result = xmodem_send(PROTO_XMODEM, "SD:/src.bin", &p.link, &p.progress); };
  const uint8_t c = 'C';
  sim.a.in.push_back(c);  // a request first, then CAN CAN in place of an ACK
  ASSERT_TRUE(sim.run());
  EXPECT_EQ(sim.a.result, XFER_CANCELLED);
  EXPECT_EQ(sim.a.sent.find(std::string(8, '\x18')), std::string::npos);
}

// ---- YMODEM names ----------------------------------------------------------------------------------

TEST(YmodemNames, RemoteNamesStayInsideTheFolder) {
  struct Case {
    const char* header;
    size_t prefix;
    const char* want;
  } cases[] = {
      {"A.TXT", 3, "A.TXT"},
      {"../../etc/passwd", 3, "passwd"},
      {"C:\\dir\\..\\evil.exe", 3, "evil.exe"},
      {"dir/..", 3, "DOWNLOAD"},
      {"..", 3, "DOWNLOAD"},
      {"/", 3, "DOWNLOAD"},
      {" . .hidden", 3, "hidden"},
      {"a b*c?d<e>f|g\"h\x7f\x01.txt", 3, "a_b_c_d_e_f_g_h__.txt"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop.txt", 3,
       "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyza.txt"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop.longext", 10,
       "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx"},
  };
  for (const auto& c : cases) {
    char out[128];
    ymodem_safe_name(reinterpret_cast<const uint8_t*>(c.header), std::strlen(c.header) + 1, c.prefix, out,
                     sizeof out);
    EXPECT_STREQ(out, c.want) << c.header;
    EXPECT_LE(std::strlen(out) + c.prefix, 60u);
  }
}

TEST_F(TransferTest, YmodemCollisionsAndBatch) {
  put("src.bin", "new");
  put("in/SRC.BIN", "one");
  put("in/src_1.bin", "two");
  Sim sim;
  Transfer(sim, PROTO_YMODEM, "SD:/in/");
  EXPECT_EQ(sim.b.result, XFER_COMPLETE);
  EXPECT_EQ(slurp(host("in/src_2.bin")), "new");
  EXPECT_EQ(slurp(host("in/SRC.BIN")), "one");

  // Two files from a hand-written batch sender whose first name climbs out.
  Sim batch;
  batch.a.body = [](Party& p) {
    auto block = [&](uint8_t n, const std::string& data) {
      uint8_t b[133];
      b[0] = XM_SOH;
      b[1] = n;
      b[2] = static_cast<uint8_t>(255 - n);
      std::memset(b + 3, 0, 128);
      std::memcpy(b + 3, data.data(), data.size());
      uint16_t c = xmodem_crc16(b + 3, 128);
      b[131] = static_cast<uint8_t>(c >> 8);
      b[132] = static_cast<uint8_t>(c);
      p.link.write(b, sizeof b, &p);
      EXPECT_EQ(Sim::Read(5000, &p), XM_ACK);
    };
    const uint8_t eot = XM_EOT;
    EXPECT_EQ(Sim::Read(5000, &p), 'C');
    block(0, std::string("../../up.txt\0" "5", 14));
    EXPECT_EQ(Sim::Read(5000, &p), 'C');
    block(1, "hello world");
    p.link.write(&eot, 1, &p);
    EXPECT_EQ(Sim::Read(5000, &p), XM_ACK);
    EXPECT_EQ(Sim::Read(5000, &p), 'C');
    block(0, std::string("b.txt\0", 6));  // no size: the padding stays
    EXPECT_EQ(Sim::Read(5000, &p), 'C');
    block(1, "xyz");
    p.link.write(&eot, 1, &p);
    EXPECT_EQ(Sim::Read(5000, &p), XM_ACK);
    EXPECT_EQ(Sim::Read(5000, &p), 'C');
    block(0, "");
  };
  batch.b.body = [](Party& p) { p.result = xmodem_receive(PROTO_YMODEM, "SD:/in/", &p.link, &p.progress); };
  ASSERT_TRUE(batch.run());
  EXPECT_EQ(batch.b.result, XFER_COMPLETE);
  EXPECT_EQ(batch.b.progress.files, 2);
  EXPECT_EQ(slurp(host("in/up.txt")), "hello");
  EXPECT_EQ(slurp(host("in/b.txt")), std::string("xyz") + std::string(125, '\0'));
  EXPECT_FALSE(exists("up.txt"));
}

TEST_F(TransferTest, MenuEntriesAskThePickerFirst) {
  // The terminal's picker opens on the shared path (drawn into the 40-column
  // shadow); ESC backs out of it and nothing is transferred.
  auto shown = [] { return std::string(reinterpret_cast<const char*>(screen_shadow.chars), 1000); };
  transfer_path[0] = 0;
  transfer_protocol = PROTO_XMODEM_1K;
  clear_shadow();
  key_buffer_put(KEY_ESC);
  EXPECT_FALSE(terminal_download());
  std::string download = shown();
  clear_shadow();
  key_buffer_put(KEY_ESC);
  EXPECT_FALSE(terminal_upload());
  std::string upload = shown();
  EXPECT_NE(download.find("Download"), std::string::npos) << download;
  EXPECT_NE(download.find(" Name:"), std::string::npos);  // a name to save under
  EXPECT_NE(download.find("DOWNLOAD.BIN"), std::string::npos);  // the proposal when nothing was remembered
  EXPECT_NE(upload.find("Upload"), std::string::npos) << upload;
  EXPECT_EQ(upload.find(" Name:"), std::string::npos);  // a file to open
  EXPECT_STREQ(transfer_path, "SD:/DOWNLOAD.BIN");  // one path for both directions
  EXPECT_FALSE(exists("DOWNLOAD.BIN"));
  EXPECT_STREQ(transfer_protocol_name(PROTO_XMODEM_1K), "XMODEM-1K");
  transfer_protocol = PROTO_XMODEM;
}

TEST_F(TransferTest, ProgressRowsWithUnknownAndOverrunTotals) {
  term.term_line_cache = nullptr;  // draw every row
  dialog_frame("XMODEM Download", 12);
  TransferLink link = terminal_transfer_link();
  auto screen = [] { return std::string(reinterpret_cast<const char*>(shadow_char), 1000); };
  auto bar = [](int full) {
    return "[" + std::string(full, '\xDB') + std::string(24 - full, '\xFA') + "]";
  };
  struct Case {
    uint32_t done, total;
    const char* count;
    int cells;
  } cases[] = {{5000, 0, "5000 bytes", 0},          // a download without a size: no division
               {50, 100, "50 of 100 bytes", 12},
               {4000000000u, 4100000000u, "4000000000 of 4100000000 bytes", 23},  // no 32-bit overflow
               {150, 100, "150 of 100 bytes", 24}};  // never past the bracket
  uint16_t files = 0;
  for (const auto& c : cases) {
    TransferProgress p{};
    std::snprintf(p.name, sizeof p.name, "%s", "SD:/a/very/long/folder/name/for/the/file.bin");
    p.done = c.done;
    p.total = c.total;
    p.files = ++files;  // a new state text each time forces the redraw
    p.state = c.count;
    link.progress(&p, link.user);
    std::string s = screen();
    EXPECT_NE(s.find(c.count), std::string::npos) << c.count;
    EXPECT_NE(s.find(bar(c.cells)), std::string::npos) << c.count;
    EXPECT_NE(s.find("Files " + std::to_string(files) + "   retries 0"), std::string::npos);
    EXPECT_NE(s.find("folder/name/for/the/file.bin"), std::string::npos);  // the last 28 characters
    EXPECT_EQ(s.find("/folder/name"), std::string::npos);
  }
}

// ---- Against lrzsz ---------------------------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  int to_child = -1, from_child = -1;
};

Child spawn(const std::string& folder, std::vector<std::string> args) {
  int down[2], up[2];
  Child c;
  if (pipe(down) != 0 || pipe(up) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(down[0], 0);
    dup2(up[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(down[0]); close(down[1]); close(up[0]); close(up[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(down[0]);
  close(up[1]);
  c.to_child = down[1];
  c.from_child = up[0];
  return c;
}

int pipe_read(uint32_t timeout_ms, void* user) {
  Child& c = *static_cast<Child*>(user);
  pollfd p{c.from_child, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout_ms)) <= 0) return -1;
  uint8_t b;
  if (read(c.from_child, &b, 1) != 1) {
    usleep(timeout_ms * 1000);  // the peer has gone: silence, as on a dead line
    return -1;
  }
  return b;
}

void pipe_write(const uint8_t* data, uint16_t n, void* user) {
  Child& c = *static_cast<Child*>(user);
  while (n > 0) {
    ssize_t w = write(c.to_child, data, n);
    if (w <= 0) return;
    data += w;
    n = static_cast<uint16_t>(n - w);
  }
}

class LrzszTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (access("/usr/bin/sx", X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
    signal(SIGPIPE, SIG_IGN);
    peer_ = base_ + "/peer";
    std::filesystem::create_directory(peer_);
  }
  // Runs the engine against the program; the program's exit status.
  int Run(std::vector<std::string> args, const std::function<uint8_t(TransferLink*)>& engine, uint8_t* result) {
    Child c = spawn(peer_, std::move(args));
    EXPECT_GT(c.pid, 0);
    TransferLink link{pipe_read, pipe_write, nullptr, nullptr, &c, packet_, HANDLE_GENERAL};
    *result = engine(&link);
    close(c.to_child);
    close(c.from_child);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string peer_;
  uint8_t packet_[XM_PACKET_BYTES];
};

TEST_F(LrzszTest, WeSendTheyReceive) {
  struct Case {
    uint8_t protocol;
    std::vector<std::string> args;
    const char* file;  // what the program writes
  } cases[] = {{PROTO_XMODEM, {"rx", "-q", "-c", "out.bin"}, "out.bin"},
               {PROTO_XMODEM, {"rx", "-q", "out.bin"}, "out.bin"},  // checksums
               {PROTO_XMODEM_1K, {"rx", "-q", "-c", "out.bin"}, "out.bin"},
               {PROTO_YMODEM, {"rb", "-q"}, "src.bin"}};
  std::string data = pattern(5000) + std::string(300, '\xFF');
  put("src.bin", data);
  for (auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    SCOPED_TRACE(int(c.protocol));
    std::filesystem::remove(peer_ + "/" + c.file);
    TransferProgress progress{};
    uint8_t result = 255;
    int status = Run(c.args, [&](TransferLink* link) { return xmodem_send(c.protocol, "SD:/src.bin", link, &progress); },
                     &result);
    EXPECT_EQ(result, XFER_COMPLETE);
    EXPECT_EQ(status, 0);
    std::string got = slurp(peer_ + "/" + c.file);
    if (c.protocol == PROTO_YMODEM) {
      EXPECT_EQ(got, data);
    } else {
      ASSERT_GE(got.size(), data.size());
      EXPECT_EQ(got.substr(0, data.size()), data);
    }
  }
}

TEST_F(LrzszTest, TheySendWeReceive) {
  std::string one = pattern(3000, 7) + std::string(200, '\xFF');
  std::string two = pattern(129, 9);
  std::ofstream(peer_ + "/one.bin", std::ios::binary) << one;
  std::ofstream(peer_ + "/two.bin", std::ios::binary) << two;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    std::filesystem::remove(host("got.bin"));
    std::vector<std::string> args = {"sx", "-q"};
    if (big) args.push_back("-k");
    args.push_back("one.bin");
    TransferProgress progress{};
    uint8_t result = 255;
    int status = Run(args,
                     [&](TransferLink* link) {
                       return xmodem_receive(big ? PROTO_XMODEM_1K : PROTO_XMODEM, "SD:/got.bin", link, &progress);
                     },
                     &result);
    EXPECT_EQ(result, XFER_COMPLETE);
    EXPECT_EQ(status, 0);
    std::string got = slurp(host("got.bin"));
    ASSERT_GE(got.size(), one.size());
    EXPECT_EQ(got.substr(0, one.size()), one);
  }
  // A batch of two, the first named with its full path.
  TransferProgress progress{};
  uint8_t result = 255;
  std::filesystem::create_directories(host("in"));
  int status = Run({"sb", "-q", "-f", peer_ + "/one.bin", "two.bin"},
                   [&](TransferLink* link) { return xmodem_receive(PROTO_YMODEM, "SD:/in/", link, &progress); },
                   &result);
  EXPECT_EQ(result, XFER_COMPLETE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(progress.files, 2);
  EXPECT_EQ(slurp(host("in/one.bin")), one);
  EXPECT_EQ(slurp(host("in/two.bin")), two);
}

}  // namespace

// ---- Inside the terminal: through the emulated modem to lrzsz on a socket -----------------------

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the transfer logged into the capture buffer.
std::string Captured() { return std::string(reinterpret_cast<const char*>(capture_data), capture_length); }

class TerminalTransfer : public net_test::RealModemTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/sx", X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
    net_test::RealModemTest::SetUp();
    signal(SIGPIPE, SIG_IGN);
    base_ = test_support::temp_folder("xfer");
    ASSERT_FALSE(base_.empty());
    std::filesystem::create_directories(base_ + "/card");
    std::filesystem::create_directories(base_ + "/peer");
    card_folder = base_ + "/card";
    card_present = true;
    card_state = CARD_USABLE;
    std::strcpy(card_cwd, "/");
    file_layer_reset(DRIVE_SD);
    term.term_ring = ring_;
    term.rx_head = term.rx_tail = 0;
    term.telnet_state = 0;
    term.term_modem_telnet = 0;
    term.term_capture_on = 0;
    capture_buffer_free();
  }
  void TearDown() override {
    stop_keys_ = true;
    if (keys_.joinable()) keys_.join();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    peer_.CloseClient();
    capture_buffer_free();
    term.term_ring = nullptr;
    term.telnet_state = 0;
    EmuCardCloseAll();
    std::error_code ignored;
    if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
    net_test::RealModemTest::TearDown();
  }
  // Dials the listener (raw TCP) and waits for the call.
  void Dial() {
    PhoneEntry e{};
    std::strcpy(e.name, "Peer");
    std::strcpy(e.host, "127.0.0.1");
    e.port = peer_.port();
    term_dial(&e);
    ASSERT_TRUE(peer_.Accept());
    ASSERT_TRUE(net_test::WaitUntil([] { return modem_carrier(); }));
    // Let the modem's CONNECT line come and go.
    std::string said;
    EXPECT_TRUE(net_test::WaitUntil([&] {
      terminal_pump_receive();
      for (int b; (b = term_ring_take()) >= 0;) said += static_cast<char>(b);
      size_t at = said.find("CONNECT");
      return at != std::string::npos && said.find('\n', at) != std::string::npos;
    })) << said;
  }
  // The program on the far end of the call.
  void Remote(std::vector<std::string> args) {
    pid_ = fork();
    if (pid_ == 0) {
      dup2(peer_.client(), 0);
      dup2(peer_.client(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir((base_ + "/peer").c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (auto& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  int RemoteStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The dialog waits for a key at its end: keep offering one.
  void PressKeysSoon() {
    keys_ = std::thread([this] {
      while (!stop_keys_) {
        if (!key_buffer_has_keys()) key_buffer_put(' ');
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  void StopKeys() {
    stop_keys_ = true;
    keys_.join();
  }

  std::string base_;
  uint8_t ring_[TERM_RING_SIZE] = {};
  test_support::Peer peer_;
  pid_t pid_ = -1;
  std::thread keys_;
  std::atomic<bool> stop_keys_{false};
};

TEST_F(TerminalTransfer, DownloadAndUploadOverARawCall) {
  std::string data = pattern(3000, 5) + std::string(40, '\xFF');
  std::ofstream(base_ + "/peer/remote.bin", std::ios::binary) << data;
  Dial();
  Remote({"sx", "-q", "remote.bin"});
  transfer_protocol = PROTO_XMODEM;
  PressKeysSoon();
  transfer_dialog(true, "SD:/got.bin");
  StopKeys();
  EXPECT_EQ(RemoteStatus(), 0);
  std::string got = ReadFile(base_ + "/card/got.bin");
  ASSERT_GE(got.size(), data.size());
  EXPECT_EQ(got.substr(0, data.size()), data);
  // The log: its head line, the first request, a block and the result line.
  std::string captured = Captured();
  EXPECT_EQ(captured.rfind("VelkaTerm 3.1.56: XMODEM download SD:/got.bin, Telnet not seen\n", 0), 0u) << captured;
  EXPECT_NE(captured.find(" > 43 C\n"), std::string::npos);
  EXPECT_NE(captured.find(" < 01\n"), std::string::npos);
  EXPECT_NE(captured.find(" > 06\n"), std::string::npos);
  EXPECT_NE(captured.find(" TRANSFER COMPLETE, 0 retries\n"), std::string::npos);
  EXPECT_FALSE(capture_buffer_unsaved());  // a log asks for no save of its own

  // And back: YMODEM upload of what came, to rb.
  std::ofstream(base_ + "/card/up.bin", std::ios::binary) << data;
  stop_keys_ = false;
  Remote({"rb", "-q"});
  transfer_protocol = PROTO_YMODEM;
  PressKeysSoon();
  transfer_dialog(false, "SD:/up.bin");
  StopKeys();
  EXPECT_EQ(RemoteStatus(), 0);
  EXPECT_EQ(ReadFile(base_ + "/peer/up.bin"), data);
  captured = Captured();  // the buffer was cleared for the second log
  EXPECT_EQ(captured.rfind("VelkaTerm 3.1.56: YMODEM upload SD:/up.bin", 0), 0u) << captured.substr(0, 400);
  EXPECT_NE(captured.find(" > 1029: 02 01 FE\n"), std::string::npos) << captured.substr(0, 400);
  EXPECT_FALSE(capture_buffer_unsaved());
}

// Real sx sends 20 000 bytes to a name that is a folder on the card: it
// hears eight CAN and nothing before them, and the dialog says FILE ERROR.
TEST_F(TerminalTransfer, ADownloadToAFolderNameIsRefusedAtOnce) {
  std::ofstream(base_ + "/peer/remote.bin", std::ios::binary) << pattern(20000, 3);
  std::filesystem::create_directories(base_ + "/card/DIR");
  Dial();
  Remote({"sx", "-q", "-k", "remote.bin"});
  transfer_protocol = PROTO_XMODEM_1K;
  PressKeysSoon();
  transfer_dialog(true, "SD:/DIR");
  StopKeys();
  EXPECT_NE(RemoteStatus(), 0);  // the sender was cancelled
  std::string shown(reinterpret_cast<const char*>(shadow_char), 1000);
  EXPECT_NE(shown.find("FILE ERROR"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" 0 bytes"), std::string::npos) << shown;  // nothing came
  // Everything sent is in the log: one write, the eight CAN.
  std::string captured = Captured();
  size_t sent = captured.find(" > ");
  ASSERT_NE(sent, std::string::npos) << captured;
  EXPECT_EQ(captured.substr(sent, 15), " > 8: 18 18 18\n") << captured;
  EXPECT_EQ(captured.find(" > ", sent + 1), std::string::npos) << captured;
  EXPECT_NE(captured.find(" FILE ERROR, 0 retries\n"), std::string::npos) << captured;
  EXPECT_TRUE(std::filesystem::is_empty(base_ + "/card/DIR"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base_ + "/card"), std::filesystem::directory_iterator()), 1);
}

TEST_F(TerminalTransfer, TelnetDoublingAndBreak) {
  Dial();
  TransferLink link = terminal_transfer_link();
  EXPECT_EQ(link.handle, HANDLE_GENERAL);
  // Before the remote used Telnet a 255 is plain data both ways.
  const uint8_t out[] = {'a', 255, 'b'};
  link.write(out, 3, link.user);
  std::string far;
  // What the far end has received, once n bytes have come.
  auto far_gets = [&](size_t n) {
    return net_test::WaitUntil([&] {
      char buf[16];
      ssize_t got = recv(peer_.client(), buf, sizeof buf, MSG_DONTWAIT);
      if (got > 0) far.append(buf, got);
      return far.size() >= n;
    });
  };
  ASSERT_TRUE(far_gets(3));
  EXPECT_EQ(far, "a\xff" "b");
  ASSERT_EQ(send(peer_.client(), "x\xff" "y", 3, 0), 3);
  EXPECT_EQ(link.read(2000, link.user), 'x');
  EXPECT_EQ(link.read(2000, link.user), 255);
  EXPECT_EQ(link.read(2000, link.user), 'y');
  // Once it has, the link undoubles what comes and doubles what goes.
  term.telnet_state |= TELNET_SEEN;
  link.write(out, 3, link.user);
  far.clear();
  ASSERT_TRUE(far_gets(4));
  EXPECT_EQ(far, "a\xff\xff" "b");
  ASSERT_EQ(send(peer_.client(), "x\xff\xff" "y\xff\xfb\x01z", 8, 0), 8);
  EXPECT_EQ(link.read(2000, link.user), 'x');
  EXPECT_EQ(link.read(2000, link.user), 255);
  EXPECT_EQ(link.read(2000, link.user), 'y');
  EXPECT_EQ(link.read(2000, link.user), 'z');  // IAC WILL ECHO went to the filter
  EXPECT_EQ(link.read(100, link.user), -1);
  // BREAK in the key ring stops, once.
  key_buffer_put('q');
  EXPECT_FALSE(link.abort(link.user));
  key_buffer_put(KEY_BREAK);
  EXPECT_TRUE(link.abort(link.user));
  EXPECT_FALSE(link.abort(link.user));
  key_buffer_clear();
}

}  // namespace
