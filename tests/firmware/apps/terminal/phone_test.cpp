// The phone book: PHONE.TRM lines parsed and written, the 20-entry cap, the
// built-in book, and saving over an existing file on a real card folder.
#include <gtest/gtest.h>

#include <string>

#include "firmware/apps/terminal/terminal.h"
#include "firmware/files/file_layer.h"
#include "tests/support/card_fixture.h"

namespace {

class PhoneBook : public CardTest {
 protected:
  // Each test points the terminal's phone-book pointers at its own count and array, so load, parse
  // and save fill count_ and book_.
  void SetUp() override {
    CardTest::SetUp();
    // The SD file layer is reset, so no open file carries over between tests.
    file_layer_reset(DRIVE_SD);
    term.term_phone_count = &count_;
    term.term_phone_book = book_;
    count_ = 0;
  }
  void TearDown() override {
    file_close_all();
    // The pointers are cleared so no later test writes into this fixture's freed array.
    term.term_phone_count = nullptr;
    term.term_phone_book = nullptr;
    CardTest::TearDown();
  }
  uint8_t count_ = 0;
  PhoneEntry book_[TERM_PHONE_MAX] = {};
};

TEST_F(PhoneBook, LinesParseByTheirFourFields) {
  struct Line {
    std::string text;
    bool ok;
    uint8_t telnet;
    const char* host;
    uint16_t port;
    const char* name;
  };
  const std::string host40(40, 'h');
  // A line is word, host, port, name. ATD means raw and ATDT means Telnet, in any case. Spaces
  // around fields are trimmed. Hosts run up to 40 characters with no colon, quote or space. Ports
  // are 1 to 65535 in at most seven digits. Names keep their commas and are cut to 20 characters
  // then trimmed, so "abcdefghijklmnopqrs   tuvw" ends as its first 19 letters.
  const Line lines[] = {
      {" atdt , myhost , 0023 , My BBS", true, 1, "myhost", 23, "My BBS"},
      {"ATD,h,1,n", true, 0, "h", 1, "n"},
      {"aTd,10.0.0.1,65535,x", true, 0, "10.0.0.1", 65535, "x"},
      {"ATD,h,0000023,seven digits", true, 0, "h", 23, "seven digits"},
      {"ATD,h,1,a, b, c", true, 0, "h", 1, "a, b, c"},
      {"ATD,h,1,   abcdefghijklmnopqrs   tuvw", true, 0, "h", 1, "abcdefghijklmnopqrs"},
      {"ATD,h,1,abcdefghijklmnopqrstuvwxyz", true, 0, "h", 1, "abcdefghijklmnopqrst"},
      {"ATD," + host40 + ",1,forty", true, 0, host40.c_str(), 1, "forty"},
      {"ATD," + host40 + "h,1,forty-one", false, 0, "", 0, ""},
      {"ATD,h,0,port zero", false, 0, "", 0, ""},
      {"ATD,h,70000,port too big", false, 0, "", 0, ""},
      {"ATD,h,00000023,eight digits", false, 0, "", 0, ""},
      {"ATD,h,2 3,space inside", false, 0, "", 0, ""},
      {"ATD,h,12a,letters", false, 0, "", 0, ""},
      {"ATD,h,1,", false, 0, "", 0, ""},
      {"ATD,h,1,    ", false, 0, "", 0, ""},
      {"ATD,a:b,1,colon", false, 0, "", 0, ""},
      {"ATD,a\"b,1,quote", false, 0, "", 0, ""},
      {"ATD,a b,1,space", false, 0, "", 0, ""},
      {"ATD,,1,no host", false, 0, "", 0, ""},
      {"ATDX,h,1,bad word", false, 0, "", 0, ""},
      {"AT,h,1,bad word", false, 0, "", 0, ""},
      {",h,1,no word", false, 0, "", 0, ""},
      {"ATD,h,1", false, 0, "", 0, ""},
      {"", false, 0, "", 0, ""},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    PhoneEntry e{};
    // A sentinel name shows that a refused line leaves the entry untouched.
    std::strcpy(e.name, "untouched");
    ASSERT_EQ(phone_line_parse(l.text.c_str(), &e), l.ok);
    if (!l.ok) {
      EXPECT_STREQ(e.name, "untouched");
      continue;
    }
    EXPECT_EQ(e.telnet, l.telnet);
    EXPECT_STREQ(e.host, l.host);
    EXPECT_EQ(uint16_t{e.port}, l.port);  // a copy: a packed field has no alignment to bind to
    EXPECT_STREQ(e.name, l.name);
  }
}

TEST_F(PhoneBook, FormatWritesEveryEntryAndStops) {
  ASSERT_TRUE(phone_line_parse(" atdt , myhost , 0023 , My BBS", &book_[0]));
  ASSERT_TRUE(phone_line_parse("ATD,10.0.0.1,6400,Raw", &book_[1]));
  count_ = 2;
  char line[80];
  uint8_t index = 0;
  // The index advances per call. Output is normalised: the word is upper case and port 0023 is
  // written as 23.
  ASSERT_TRUE(phone_line_format(line, sizeof line, &index));
  EXPECT_STREQ(line, "ATDT,myhost,23,My BBS");
  ASSERT_TRUE(phone_line_format(line, sizeof line, &index));
  EXPECT_STREQ(line, "ATD,10.0.0.1,6400,Raw");
  // At the count the call returns false and leaves the index at 2.
  EXPECT_FALSE(phone_line_format(line, sizeof line, &index));
  EXPECT_EQ(index, 2);
}

TEST_F(PhoneBook, FileOfTwentyOneLinesKeepsTwenty) {
  std::string text = "ATD,h,1,bad port zero is skipped\r\nnot a line\r\n";
  // Invalid lines take no slot, so h plus 21 boards make 22 valid lines. The cap of 20 keeps
  // entries up to Board 19.
  for (int i = 1; i <= 21; i++) text += "ATDT,host" + std::to_string(i) + ",23,Board " + std::to_string(i) + "\r\n";
  put("PHONE.TRM", text);
  phone_book_load();
  ASSERT_EQ(count_, 20);
  EXPECT_STREQ(book_[0].host, "h");
  EXPECT_STREQ(book_[19].name, "Board 19");
}

TEST_F(PhoneBook, MissingFileGivesTheBuiltInBook) {
  phone_book_load();
  ASSERT_EQ(count_, 10);
  int raw = 0;
  for (int i = 0; i < 10; i++) raw += book_[i].telnet == 0;
  // Of the ten built-in entries, four are raw and six Telnet.
  EXPECT_EQ(raw, 4);
}

TEST_F(PhoneBook, BuiltInTextCapsAndSkipsLongLines) {
  // This line's fields would parse after trimming, but its length over 76 gets it skipped, so
  // "kept" becomes entry 0.
  std::string text = "ATD,   " + std::string(40, 'h') + "   ,   23   ,   name that is long enough\n";
  ASSERT_GT(text.size(), 76u);
  text += "ATD,short,23,kept";
  for (int i = 0; i < 25; i++) text += "\nATD,h,1,n" + std::to_string(i);
  phone_book_parse_text(text.c_str());
  ASSERT_EQ(count_, 20);
  EXPECT_STREQ(book_[0].name, "kept");
  // 26 valid lines capped at 20 leave n0 to n18 after "kept".
  EXPECT_STREQ(book_[19].name, "n18");
}

TEST_F(PhoneBook, SaveReplacesTheFileEveryTime) {
  ASSERT_TRUE(phone_line_parse("ATDT,one,23,One", &book_[0]));
  count_ = 1;
  phone_book_save();
  EXPECT_EQ(slurp(host("PHONE.TRM")), "ATDT,one,23,One\r\n");
  ASSERT_TRUE(phone_line_parse("ATD,two,6400,Two", &book_[1]));
  count_ = 2;
  phone_book_save();  // the second save must not be refused as "exists"
  EXPECT_EQ(slurp(host("PHONE.TRM")), "ATDT,one,23,One\r\nATD,two,6400,Two\r\n");
  // The count is zeroed first, so the 2 after loading comes from the file on the card.
  count_ = 0;
  phone_book_load();
  EXPECT_EQ(count_, 2);
}

}  // namespace
