// The board's gzip reader against members written by zlib, and hand-made
// members that are damaged in the ways a crafted VGZ can be.
#include "protocol/crc32.h"
#include "tests/boards/sound/song_tests/song_test_util.h"

namespace {

// Bits written least significant first, as DEFLATE packs them; Huffman codes
// go most significant bit first.
struct BitWriter {
  Bytes bytes;
  int used = 8;
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  void Bit(uint32_t b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() = static_cast<uint8_t>(bytes.back() | b << used++);
  }
};

// A gzip member around raw DEFLATE bytes, with the CRC-32 and size of `data`.
Bytes Member(const Bytes& deflate, const Bytes& data, uint8_t flags = 0, const Bytes& extra_header = {}) {
  Bytes m = {0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3};
  m.insert(m.end(), extra_header.begin(), extra_header.end());
  m.insert(m.end(), deflate.begin(), deflate.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(size >> (8 * i)));
  return m;
}

// Raw DEFLATE of data by zlib (no wrapper).
Bytes RawDeflate(const Bytes& data, int level) { return ZlibDeflate(data, level, -15); }

// Data whose literals, then whose match distances, are skewed (each next one
// about half as likely), so zlib gives them codes of up to 15 bits: longer
// than the tables the reader looks codes up in.
Bytes Skewed(size_t n) {
  uint32_t s = 99;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  auto geometric = [&](int most) {
    int k = 0;
    while (k < most && (next() >> 31)) ++k;
    return k;
  };
  Bytes b;
  while (b.size() < n / 2) b.push_back(static_cast<uint8_t>(geometric(60) * 4 + (next() >> 30)));
  while (b.size() < n) {
    if ((next() >> 28) != 0) {
      b.push_back(static_cast<uint8_t>(next() >> 24));  // random: no matches but the copies
      continue;
    }
    // A copy from a distance whose size class is geometric.
    const int bits = geometric(14);
    const size_t distance = (size_t{1} << bits) + (next() >> 8) % (size_t{1} << bits);
    const size_t length = 8 + (next() >> 28);
    for (size_t i = 0; i < length; ++i) b.push_back(b[b.size() - distance]);
  }
  return b;
}

struct Result {
  uint8_t code;
  Bytes out;
};

// Inflates from an exactly sized copy, so a read past the input is a read
// past its allocation.
Result Inflate(const Bytes& member, size_t room) {
  Bytes in(member);
  Bytes out(room);
  size_t length = 99;
  Result r;
  r.code = EmuGzipInflate(in.data(), in.size(), out.data(), out.size(), &length);
  if (r.code == GZIP_OK) {
    out.resize(length);
    r.out = out;
  } else {
    EXPECT_EQ(length, 0u);
  }
  return r;
}

TEST(SongGzip, InflatesWhatZlibWrites) {
  const Bytes text = Pattern(20000);
  Bytes random(3000);
  uint32_t s = 7;
  for (uint8_t& b : random) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  const Bytes empty;
  const Bytes skewed = Skewed(60000);
  struct Case {
    const char* name;
    Bytes member;
    Bytes data;
  } cases[] = {
      {"level 9", Gzip(text, 9), text},
      {"level 1", Gzip(text, 1), text},
      {"stored blocks", Gzip(text, 0), text},
      {"incompressible", Gzip(random, 9), random},
      {"empty", Gzip(empty, 9), empty},
      {"codes of up to 15 bits", Gzip(skewed, 9), skewed},
      {"name, comment, extra field and header CRC",
       Member(RawDeflate(text, 6), text, 2 | 4 | 8 | 16,
              {3, 0, 'a', 'b', 'c', 's', '.', 'v', 'g', 'm', 0, 'h', 'i', 0, 0x12, 0x34}),
       text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Inflate(c.member, 0x28000);
    EXPECT_EQ(r.code, GZIP_OK);
    EXPECT_EQ(r.out, c.data);
  }
}

TEST(SongGzip, Crc32MatchesZlibAtEveryLengthAndStart) {
  EXPECT_EQ(crc32_update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  // Long runs are worked out in pieces side by side and joined: every length
  // around the piece boundaries, odd starts, and a CRC carried on.
  const Bytes data = Skewed(4000);
  for (size_t n = 0; n + 3 <= data.size(); n += (n < 1000 ? 1 : 37)) {
    for (size_t start : {0, 3}) {
      const uint32_t before = static_cast<uint32_t>(n * 2654435761u);
      const uint32_t want = static_cast<uint32_t>(crc32(before, data.data() + start, static_cast<uInt>(n)));
      ASSERT_EQ(crc32_update(before, data.data() + start, n), want) << n << " from " << start;
    }
  }
}

TEST(SongGzip, DamagedOrForeignDataFailsCleanly) {
  const Bytes text = Pattern(5000);
  const Bytes good = Gzip(text, 9);
  auto with = [&](size_t at, uint8_t value) {
    Bytes m = good;
    m[at] = value;
    return m;
  };
  // Cut inside the DEFLATE data, the true trailer kept.
  auto cut = [&](size_t keep) {
    Bytes m(good.begin(), good.begin() + static_cast<long>(keep));
    m.insert(m.end(), good.end() - 8, good.end());
    return m;
  };

  // Hand-made blocks after a plain header.
  BitWriter block3;  // final block of the reserved type
  block3.Bits(1, 1);
  block3.Bits(3, 2);
  block3.Bits(0, 16);
  BitWriter far;  // fixed block: a match of length 3 at distance 1 before any output
  far.Bits(1, 1);
  far.Bits(1, 2);
  far.Code(1, 7);  // symbol 257
  far.Code(0, 5);  // distance code 0
  far.Code(0, 7);  // end of block
  BitWriter endless;  // fixed block of literals that never ends
  endless.Bits(1, 1);
  endless.Bits(1, 2);
  for (int i = 0; i < 10; ++i) endless.Code(0x30 + 'a', 8);
  BitWriter bad_length;  // fixed block with length symbol 286
  bad_length.Bits(1, 1);
  bad_length.Bits(1, 2);
  bad_length.Code(0xC6, 8);
  bad_length.Bits(0, 16);
  BitWriter bad_distance;  // a literal, then length 3 at distance code 30
  bad_distance.Bits(1, 1);
  bad_distance.Bits(1, 2);
  bad_distance.Code(0x30 + 'a', 8);
  bad_distance.Code(1, 7);
  bad_distance.Code(30, 5);
  bad_distance.Bits(0, 16);
  // Dynamic blocks: 257 literal and 1 distance codes; the code-length code
  // gives lengths to 16, 17, 18 and 0 (in that order) from HCLEN 4.
  auto dynamic = [](BitWriter* w, uint32_t l16, uint32_t l17, uint32_t l18, uint32_t l0) {
    w->Bits(1, 1);
    w->Bits(2, 2);
    w->Bits(0, 5);
    w->Bits(0, 5);
    w->Bits(0, 4);
    for (uint32_t l : {l16, l17, l18, l0}) w->Bits(l, 3);
  };
  BitWriter repeat_first;  // 16 (repeat the previous length) as the first length
  dynamic(&repeat_first, 1, 0, 0, 1);  // 0 -> code 0, 16 -> code 1
  repeat_first.Code(1, 1);
  repeat_first.Bits(0, 16);
  BitWriter overrun;  // 18 repeats zeros past the 258 lengths
  dynamic(&overrun, 0, 0, 1, 1);  // 0 -> code 0, 18 -> code 1
  overrun.Code(1, 1);
  overrun.Bits(127, 7);  // 138
  overrun.Code(1, 1);
  overrun.Bits(127, 7);  // 276 > 258
  overrun.Bits(0, 16);
  BitWriter over_subscribed;  // three code-length codes of 1 bit
  dynamic(&over_subscribed, 1, 1, 1, 0);
  over_subscribed.Bits(0, 16);
  BitWriter no_match;  // only code "0" exists; a run of 1s matches nothing
  dynamic(&no_match, 0, 0, 0, 1);
  no_match.Bits(0xFFFF, 16);
  no_match.Bits(0, 16);
  BitWriter too_many;  // HLIT 30 + 257 = 287 literal codes
  too_many.Bits(1, 1);
  too_many.Bits(2, 2);
  too_many.Bits(30, 5);
  too_many.Bits(0, 20);
  Bytes stored_bad_nlen = {1, 5, 0, 5, 0, 'a', 'b', 'c', 'd', 'e'};
  Bytes stored_short = {1, 50, 0, static_cast<uint8_t>(~50), 0xFF, 'a', 'b'};

  const Bytes abc = {'a', 'b', 'c'};
  struct Case {
    const char* name;
    Bytes member;
    uint8_t code;
  } cases[] = {
      {"not gzip", with(0, 0x1E), GZIP_NOT_GZIP},
      {"too short", Bytes(good.begin(), good.begin() + 17), GZIP_NOT_GZIP},
      {"method 7", with(2, 7), GZIP_DAMAGED},
      {"bad CRC-32", with(good.size() - 8, static_cast<uint8_t>(good[good.size() - 8] ^ 1)), GZIP_DAMAGED},
      {"ISIZE one short", with(good.size() - 4, static_cast<uint8_t>(good[good.size() - 4] - 1)), GZIP_DAMAGED},
      {"cut in half", cut(good.size() / 2), GZIP_DAMAGED},
      {"last bytes of the data missing", cut(good.size() - 11), GZIP_DAMAGED},
      {"header only", cut(10), GZIP_DAMAGED},
      {"name without its end", Member({}, {}, 8, Bytes(12, 'n')), GZIP_DAMAGED},
      {"extra field longer than the data", Member({}, {}, 4, {200, 0, 1, 2, 3, 4, 5, 6, 7, 8}), GZIP_DAMAGED},
      {"block type 3", Member(block3.bytes, abc), GZIP_DAMAGED},
      {"distance before the start", Member(far.bytes, abc), GZIP_DAMAGED},
      {"out of input in a block", Member(endless.bytes, abc), GZIP_DAMAGED},
      {"length symbol 286", Member(bad_length.bytes, abc), GZIP_DAMAGED},
      {"distance symbol 30", Member(bad_distance.bytes, abc), GZIP_DAMAGED},
      {"repeat with nothing before", Member(repeat_first.bytes, abc), GZIP_DAMAGED},
      {"repeat past the code lengths", Member(overrun.bytes, abc), GZIP_DAMAGED},
      {"over-subscribed code", Member(over_subscribed.bytes, abc), GZIP_DAMAGED},
      {"no code matches in 15 bits", Member(no_match.bytes, abc), GZIP_DAMAGED},
      {"287 literal codes", Member(too_many.bytes, abc), GZIP_DAMAGED},
      {"stored length against its complement", Member(stored_bad_nlen, abc), GZIP_DAMAGED},
      {"stored block longer than the data", Member(stored_short, abc), GZIP_DAMAGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Inflate(c.member, 0x28000).code, c.code);
  }
}

TEST(SongGzip, OutputStopsAtTheRoomAndBeforeTheUnreadInput) {
  const Bytes zeros(40000, 0);
  const Bytes member = Gzip(zeros, 9);
  EXPECT_EQ(Inflate(member, 39999).code, GZIP_FULL);  // ISIZE says it will not fit
  EXPECT_EQ(Inflate(member, 40000).code, GZIP_OK);

  // ISIZE lies small: the output still stops at the room.
  Bytes lying = member;
  lying[lying.size() - 4] = 0x10;
  lying[lying.size() - 3] = 0;
  lying[lying.size() - 2] = 0;
  lying[lying.size() - 1] = 0;
  EXPECT_EQ(Inflate(lying, 100).code, GZIP_FULL);

  // Staged at the top of the output area: inflating into the room below works
  // while the output stays under the input, and stops once it would reach it.
  const Bytes text = Pattern(30000);
  const Bytes packed = Gzip(text, 9);
  for (size_t below : {text.size() + 16, text.size() / 2}) {
    SCOPED_TRACE(below);
    Bytes area(below + packed.size());
    std::memcpy(area.data() + below, packed.data(), packed.size());
    size_t length = 0;
    const uint8_t code = EmuGzipInflate(area.data() + below, packed.size(), area.data(), area.size(), &length);
    if (below > text.size()) {
      ASSERT_EQ(code, GZIP_OK);
      EXPECT_EQ(Bytes(area.begin(), area.begin() + static_cast<long>(length)), text);
    } else {
      EXPECT_EQ(code, GZIP_FULL);
    }
  }
}

TEST(SongGzip, MutatedMembersFailOrGiveTheOriginal) {
  const Bytes text = Pattern(3000);
  const Bytes members[] = {Gzip(text, 9), Gzip(text, 1), Gzip(text, 0)};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const Bytes& good : members) {
    for (int round = 0; round < 1500; ++round) {
      Bytes m = good;
      const int flips = 1 + static_cast<int>(next() >> 30);
      for (int i = 0; i < flips; ++i) {
        m[10 + (next() >> 8) % (m.size() - 10)] ^= static_cast<uint8_t>(1u << (next() >> 29));
      }
      if (round % 3 == 0) m.resize(10 + (next() >> 8) % (m.size() - 10));  // and cut short
      Result r = Inflate(m, round % 2 ? 0x28000 : text.size());
      ASSERT_LE(r.code, GZIP_DAMAGED);
      if (r.code == GZIP_OK) {
        EXPECT_EQ(r.out, text) << round;
      }
    }
  }
}

}  // namespace
