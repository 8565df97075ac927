// libFuzzer target for the card's line files: any bytes as netconnect.ini,
// PHONE.TRM or TIMEZONE.TXT (the first byte chooses which, modulo 3), read by
// their readers through the SD: drive on a card folder in /tmp.
// Besides the sanitizers' checks: what a reader takes in is what its writer
// and the rest of the machine can use (a host that fits an AT line between
// quotes, ports 1 to 65535, offsets of at most 14 hours, phone entries with
// their fields inside their bounds), and saving it and reading it back gives
// the same settings (phone books: the same after the first save, which may
// drop what a line held past its end).
#include <vector>

#include "firmware/system/time_zone.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/net/net_settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

fuzz::TempCard& Card() {
  static fuzz::TempCard card;
  return card;
}

void NetConnect() {
  char host[NETCONNECT_HOST_SIZE];
  uint16_t port = 0;
  if (netconnect_load(host, &port) != FILE_OK) return;
  size_t n = strnlen(host, sizeof host);
  FUZZ_CHECK(n > 0 && n < sizeof host);
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(host[i]);
    FUZZ_CHECK(c >= 32 && c != 127 && c != '"');
  }
  FUZZ_CHECK(port != 0);
  FUZZ_CHECK(netconnect_save(host, port));
  char again[NETCONNECT_HOST_SIZE];
  uint16_t port_again = 0;
  FUZZ_CHECK(netconnect_load(again, &port_again) == FILE_OK);
  FUZZ_CHECK(std::strcmp(host, again) == 0 && port == port_again);
}

uint8_t book_count = 0;
PhoneEntry book[TERM_PHONE_MAX];

std::vector<PhoneEntry> LoadBook() {
  phone_book_load();
  FUZZ_CHECK(book_count <= TERM_PHONE_MAX);
  std::vector<PhoneEntry> entries(book, book + book_count);
  for (const PhoneEntry& e : entries) {
    size_t name = strnlen(e.name, sizeof e.name), host = strnlen(e.host, sizeof e.host);
    FUZZ_CHECK(name > 0 && name < sizeof e.name);
    FUZZ_CHECK(host > 0 && host < sizeof e.host);
    for (size_t i = 0; i < host; ++i) {
      uint8_t c = static_cast<uint8_t>(e.host[i]);
      FUZZ_CHECK(c > 32 && c != 127 && !std::strchr(",\":", c));
    }
    FUZZ_CHECK(e.port != 0 && e.telnet <= 1);
  }
  return entries;
}

bool SameBook(const std::vector<PhoneEntry>& a, const std::vector<PhoneEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::strcmp(a[i].name, b[i].name) || std::strcmp(a[i].host, b[i].host) || a[i].port != b[i].port ||
        a[i].telnet != b[i].telnet)
      return false;
  }
  return true;
}

void PhoneBook() {
  term.term_phone_count = &book_count;
  term.term_phone_book = book;
  LoadBook();
  phone_book_save();
  std::vector<PhoneEntry> saved = LoadBook();
  phone_book_save();
  FUZZ_CHECK(SameBook(saved, LoadBook()));
  term.term_phone_count = nullptr;
  term.term_phone_book = nullptr;
}

void TimeZone() {
  zone_minutes = 0;
  zone_dst = 0;
  zone_loaded = 0;
  time_zone_load();
  FUZZ_CHECK(zone_minutes >= -ZONE_MAX_MINUTES && zone_minutes <= ZONE_MAX_MINUTES && zone_dst <= 1);
  char text[16];
  zone_text(text, sizeof text);
  FUZZ_CHECK(std::strlen(text) < sizeof text - 1);
  const int16_t minutes = zone_minutes;
  const uint8_t dst = zone_dst;
  FUZZ_CHECK(time_zone_save(minutes, dst));
  zone_loaded = 0;
  zone_minutes = 0;
  zone_dst = 0;
  time_zone_load();
  FUZZ_CHECK(zone_minutes == minutes && zone_dst == dst);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  fuzz::TempCard& card = Card();
  card.Fresh();
  switch (data[0] % 3) {
    case 0:
      card.Put("netconnect.ini", data + 1, size - 1);
      NetConnect();
      break;
    case 1:
      card.Put("PHONE.TRM", data + 1, size - 1);
      PhoneBook();
      break;
    default:
      card.Put("TIMEZONE.TXT", data + 1, size - 1);
      TimeZone();
      break;
  }
  return 0;
}
