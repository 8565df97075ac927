// The NET: drive through the file layer, against the TNFS test server over
// the real emulated modem.
#include "firmware/net/net_drive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "tests/support/path_cases.h"
#include "tests/support/tnfs_fixture.h"

namespace net_test {
namespace {

// Reads in pieces until the result is not FILE_OK, keeping the bytes of the last call too. piece
// must not exceed 255, the size of buffer.
std::string ReadAll(uint8_t handle, uint8_t piece = 255) {
  std::string out;
  uint8_t buffer[255];
  for (;;) {
    uint8_t got = 0;
    FileResult r = file_read(handle, buffer, piece, &got);
    out.append(reinterpret_cast<char*>(buffer), got);
    if (r != FILE_OK) break;
  }
  return out;
}

struct Listed {
  std::vector<std::string> names;  // "name/" for folders, "name:size" for files
};

// Formats each entry as Listed describes and adds it to the list passed as user.
void Collect(const DirEntry* entry, void* user) {
  std::string item = entry->name;
  item += entry->is_folder ? "/" : ":" + std::to_string(entry->size);
  static_cast<Listed*>(user)->names.push_back(item);
}

TEST(NetPaths, JoinAgainstTheDriveFolder) {
  test_support::check_path_cases([](const char* folder, const char* path, char* out) {
    std::strcpy(net_folder, folder);
    return net_path_join(path, out);
  });
  // net_folder is shared state, so it is set back to the root for the tests that follow.
  std::strcpy(net_folder, "/");
}

TEST(NetPaths, FnvHashOfThePath) {
  // Each value pins the exact hash, so a change to the start value, the prime or the byte order
  // fails here.
  EXPECT_EQ(net_path_hash(""), 0x811C9DC5u);
  EXPECT_EQ(net_path_hash("a"), 0xE40C292Cu);
  EXPECT_EQ(net_path_hash("foobar"), 0xBF9CF968u);
}

TEST_F(TnfsTest, WritesAndReadsBackLinesAcrossRefills) {
  ASSERT_EQ(file_open(1, "NET:/t.txt", FILE_MODE_WRITE), FILE_OK);
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    // Line i is (i % 37) copies of the letter 'a' + i % 26, followed by i: i = 38 gives "m38".
    lines.push_back(std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26)) + std::to_string(i));
    expected += lines.back() + "\n";
  }
  for (const std::string& line : lines) ASSERT_EQ(file_println(1, line.c_str()), FILE_OK);
  std::string wide(300, 'w');  // longer than one request: sent as text, then LF
  ASSERT_EQ(file_println(1, wide.c_str()), FILE_OK);
  expected += wide + "\n";
  ASSERT_EQ(file_write(1, U8("tail\r\n"), 6), FILE_OK);
  expected += "tail\r\n";
  ASSERT_EQ(file_close(1), FILE_OK);
  ASSERT_EQ(server.Get("t.txt"), expected);
  // More than 1024 bytes, so reading back crosses more than two 512-byte refills.
  ASSERT_GT(expected.size(), 1024u);

  // Without a slash the name is taken against net_folder, here the root.
  ASSERT_EQ(file_open(2, "NET:t.txt", FILE_MODE_READ), FILE_OK);
  char line[400];
  for (const std::string& want : lines) {
    ASSERT_EQ(file_read_line(2, line, sizeof line), FILE_OK);
    EXPECT_EQ(std::string(line), want);
  }
  ASSERT_EQ(file_read_line(2, line, 10), FILE_OK);  // cut to 9, the rest dropped
  EXPECT_EQ(std::string(line), std::string(9, 'w'));
  ASSERT_EQ(file_read_line(2, line, sizeof line), FILE_OK);
  EXPECT_STREQ(line, "tail");  // the CR goes
  EXPECT_EQ(file_read_line(2, line, sizeof line), FILE_END);
  EXPECT_EQ(file_close(2), FILE_OK);
}

TEST_F(TnfsTest, ReadLineAfterAPieceThatSpansARefillStartsRightAfterTheLf) {
  // Line ends near the buffer's end, so the bytes read past the LF come from
  // a refill and must be given back with a seek.
  std::string content = std::string(505, 'x') + "\n" + "second line\n" + std::string(100, 'z');
  server.Put("s.txt", content);
  ASSERT_EQ(file_open(3, "NET:/s.txt", FILE_MODE_READ), FILE_OK);
  char line[600];
  uint8_t byte = 0, got = 0;
  // The one-byte read fills the buffer with bytes 0 to 511. The line takes bytes 1 to 504 and the
  // LF sits at 505, so "second line" runs from 506 to 517, past the buffer's end at 512.
  ASSERT_EQ(file_read(3, &byte, 1, &got), FILE_OK);
  ASSERT_EQ(file_read_line(3, line, sizeof line), FILE_OK);
  EXPECT_EQ(std::string(line), std::string(504, 'x'));
  ASSERT_EQ(file_read_line(3, line, sizeof line), FILE_OK);
  EXPECT_STREQ(line, "second line");
  // Reading goes on right after the second LF, with nothing lost or repeated.
  EXPECT_EQ(ReadAll(3), std::string(100, 'z'));
  file_close(3);
}

TEST_F(TnfsTest, ALineWhoseReadFailsHalfWayIsStillEnded) {
  server.Put("long.txt", std::string(600, 'a') + "\n");
  ASSERT_EQ(file_open(2, "NET:/long.txt", FILE_MODE_READ), FILE_OK);
  uint8_t first = 0, got = 0;
  ASSERT_EQ(file_read(2, &first, 1, &got), FILE_OK);  // 512 bytes wait in the read-ahead
  ASSERT_EQ(server.Ask("eagain 3 0"), "ok");           // the next READ is refused
  char line[100];
  // Filled with 'z' so that a missing terminator would show.
  std::memset(line, 'z', sizeof line);
  // The buffer is full after 99 characters, but dropping the rest means reading on to the LF,
  // which needs the refused refill.
  EXPECT_EQ(file_read_line(2, line, sizeof line), FILE_FAILED);
  ASSERT_NE(std::memchr(line, 0, sizeof line), nullptr);
  // The 99 characters kept are still ended with a zero.
  EXPECT_EQ(std::string(line), std::string(99, 'a'));
  file_close(2);
}

TEST_F(TnfsTest, OneByteReadsCostOneReadPer512Bytes) {
  std::string content;
  for (int i = 0; i < 1200; ++i) content.push_back(static_cast<char>(i * 13));
  server.Put("b.bin", content);
  ASSERT_EQ(file_open(0, "NET:/b.bin", FILE_MODE_READ), FILE_OK);
  // Counters start after the open, so only the reads are counted.
  server.Ask("reset");
  std::string got_bytes;
  for (int i = 0; i < 1200; ++i) {
    uint8_t b = 0, got = 0;
    ASSERT_EQ(file_read(0, &b, 1, &got), FILE_OK);
    got_bytes.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(got_bytes, content);
  // 1200 bytes in 512-byte refills need three READs.
  EXPECT_EQ(server.Count("READ"), 3);
  // Each READ asks for a full 512, 1536 in all, though the file holds 1200.
  EXPECT_EQ(server.Count("READBYTES"), 3 * 512);
  // got starts at 7 to show that the end of the file writes 0 into it.
  uint8_t b = 0, got = 7;
  EXPECT_EQ(file_read(0, &b, 1, &got), FILE_END);
  EXPECT_EQ(got, 0);
  file_close(0);
}

TEST_F(TnfsTest, WithoutRoomForABufferReadsGoStraightToTheCaller) {
  server.Put("b.bin", "0123456789abcdef");
  const uint32_t saved = ram_limit;
  // 64 bytes above what is in use leaves no room for a 512-byte buffer.
  set_ram_limit(static_cast<uint32_t>(heap_used) + 64);  // no room for 512 bytes
  ASSERT_EQ(file_open(0, "NET:/b.bin", FILE_MODE_READ), FILE_OK);
  server.Ask("reset");
  uint8_t buffer[10], got = 0;
  EXPECT_EQ(file_read(0, buffer, 10, &got), FILE_OK);
  EXPECT_EQ(Bytes(buffer, got), "0123456789");
  // Without a buffer each read asks for exactly what the caller wants, here 10 bytes.
  EXPECT_EQ(server.Count("READBYTES"), 10);
  char line[32];
  // A line read still works without the buffer.
  EXPECT_EQ(file_read_line(0, line, sizeof line), FILE_OK);
  EXPECT_STREQ(line, "abcdef");
  file_close(0);
  // Restored so later tests can buffer again.
  set_ram_limit(saved);
}

TEST_F(TnfsTest, AWriterMovesAReaderOfTheSameFileBack) {
  std::string content(1000, '.');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('0' + i % 10);
  server.Put("f.txt", content);
  ASSERT_EQ(file_open(4, "NET:/f.txt", FILE_MODE_READ), FILE_OK);
  uint8_t buffer[10], got = 0;
  ASSERT_EQ(file_read(4, buffer, 10, &got), FILE_OK);  // 502 bytes wait in its buffer
  server.Ask("reset");
  ASSERT_EQ(file_open(5, "NET:/f.txt", FILE_MODE_APPEND), FILE_OK);
  EXPECT_EQ(server.Count("LSEEK"), 1);  // the reader gave its unread bytes back
  ASSERT_EQ(file_write(5, U8("END"), 3), FILE_OK);
  ASSERT_EQ(file_close(5), FILE_OK);
  // The reader goes on from where it stood and sees the new bytes.
  EXPECT_EQ(ReadAll(4), content.substr(10) + "END");
  file_close(4);
}

TEST_F(TnfsTest, SeekRewindAndAvailable) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>(i & 0xFF));
  server.Put("s.bin", content);
  ASSERT_EQ(file_open(0, "NET:/s.bin", FILE_MODE_READ), FILE_OK);
  uint8_t buffer[100], got = 0;
  ASSERT_EQ(file_read(0, buffer, 100, &got), FILE_OK);
  uint32_t left = 0;
  ASSERT_EQ(file_available(0, &left), FILE_OK);
  EXPECT_EQ(left, 900u);
  ASSERT_EQ(file_seek(0, 50), FILE_OK);  // relative to the handle's own position
  ASSERT_EQ(file_read(0, buffer, 1, &got), FILE_OK);
  // 100 bytes read plus 50 is position 150, and content[i] is i & 0xFF, so the byte is 150.
  EXPECT_EQ(buffer[0], 150);
  ASSERT_EQ(file_seek(0, -21), FILE_OK);
  ASSERT_EQ(file_read(0, buffer, 1, &got), FILE_OK);
  // After that read the position is 151, and 151 - 21 = 130.
  EXPECT_EQ(buffer[0], 130);
  ASSERT_EQ(file_available(0, &left), FILE_OK);
  // After byte 130 is read the position is 131, leaving 1000 - 131 = 869.
  EXPECT_EQ(left, 869u);
  ASSERT_EQ(file_rewind(0), FILE_OK);
  ASSERT_EQ(file_read(0, buffer, 3, &got), FILE_OK);
  EXPECT_EQ(Bytes(buffer, 3), content.substr(0, 3));
  EXPECT_EQ(file_write(0, buffer, 1), FILE_FAILED);  // opened for reading
  file_close(0);

  ASSERT_EQ(file_open(1, "NET:/w.bin", FILE_MODE_WRITE), FILE_OK);
  ASSERT_EQ(file_write(1, U8("abc"), 3), FILE_OK);
  ASSERT_EQ(file_available(1, &left), FILE_OK);
  EXPECT_EQ(left, 0u);  // a writer has nothing to read
  EXPECT_EQ(file_read(1, buffer, 1, &got), FILE_FAILED);
  file_close(1);
}

TEST_F(TnfsTest, OpenRefusesFoldersAndMissingFiles) {
  server.Put("dir/x", "");
  // A folder cannot be opened as a file.
  EXPECT_EQ(file_open(0, "NET:/dir", FILE_MODE_READ), FILE_NOT_FOUND);
  EXPECT_EQ(file_open(0, "NET:/nothing", FILE_MODE_READ), FILE_NOT_FOUND);
  // Writing into a folder that does not exist fails, but not as not-found.
  EXPECT_EQ(file_open(0, "NET:/nofolder/f", FILE_MODE_WRITE), FILE_FAILED);
  // A name of 127 characters after the drive prefix gives FILE_BAD_NAME.
  EXPECT_EQ(file_open(0, ("NET:/" + std::string(127, 'n')).c_str(), FILE_MODE_READ), FILE_BAD_NAME);
  // None of the failed opens leaves a server handle open.
  EXPECT_EQ(server.Count("OPEN_FILES"), 0);
}

TEST_F(TnfsTest, ListingReportsEveryEntryOnceInBatches) {
  server.Put("a.txt", "12345");
  server.Put("_x", "");
  server.Put(".hidden", "hh");
  server.Put("sub/inner", "");
  server.Ask("batch 1");  // one entry per READDIRX reply
  Listed all;
  char out[64];
  // list_folder_all also reports names that start with a dot or an underscore, which list_folder
  // leaves out. out receives the folder as resolved, "NET:" becoming "NET:/".
  ASSERT_EQ(list_folder_all("NET:", Collect, &all, out, sizeof out), FILE_OK);
  EXPECT_STREQ(out, "NET:/");
  std::sort(all.names.begin(), all.names.end());
  EXPECT_EQ(all.names, (std::vector<std::string>{".hidden:2", "_x:0", "a.txt:5", "sub/"}));
  // With one entry per reply, four entries need at least four READDIRX requests.
  EXPECT_GE(server.Count("READDIRX"), 4);
  // The folder is closed exactly once, after the last batch.
  EXPECT_EQ(server.Count("CLOSEDIR"), 1);

  server.Ask("batch 0");
  Listed plain;
  ASSERT_EQ(list_folder("NET:/", Collect, &plain, out, sizeof out), FILE_OK);
  std::sort(plain.names.begin(), plain.names.end());
  EXPECT_EQ(plain.names, (std::vector<std::string>{"a.txt:5", "sub/"}));

  Listed none;
  // ".." is resolved in the path, and out shows the resolved folder even on failure.
  EXPECT_EQ(list_folder("NET:/sub/../missing", Collect, &none, out, sizeof out), FILE_NO_FOLDER);
  EXPECT_STREQ(out, "NET:/missing");
  // A file is not a folder.
  EXPECT_EQ(list_folder("NET:/a.txt", Collect, &none, out, sizeof out), FILE_NO_FOLDER);
  EXPECT_TRUE(none.names.empty());
}

TEST_F(TnfsTest, FoldersAreMadeChangedAndRemoved) {
  server.Put("a/keep", "");
  server.Put("file", "f");
  ASSERT_EQ(make_folder("NET:/a/b/c"), FILE_OK);  // /a/b is made on the way
  EXPECT_TRUE(server.Has("a/b/c"));
  // Making a folder that is already there is refused.
  EXPECT_EQ(make_folder("NET:/a/b"), FILE_FOLDER_EXISTS);

  // change_folder stores the resolved path in net_folder, without the drive prefix.
  ASSERT_EQ(change_folder("NET:/a/b"), FILE_OK);
  EXPECT_STREQ(net_folder, "/a/b");
  ASSERT_EQ(file_open(0, "here.txt", FILE_MODE_WRITE), FILE_OK);  // relative, on NET:
  file_close(0);
  EXPECT_TRUE(server.Has("a/b/here.txt"));
  EXPECT_EQ(change_folder("NET:/file"), FILE_NO_FOLDER);
  EXPECT_EQ(change_folder("NET:/nowhere"), FILE_NO_FOLDER);
  // A failed change leaves net_folder as it was.
  EXPECT_STREQ(net_folder, "/a/b");
  ASSERT_EQ(change_folder("NET:/"), FILE_OK);
  // The parent of the root is the root.
  ASSERT_EQ(change_folder("NET:.."), FILE_OK);
  EXPECT_STREQ(net_folder, "/");

  EXPECT_EQ(remove_folder("NET:/a/b"), FILE_FOLDER_EXISTS);  // not empty
  EXPECT_EQ(remove_folder("NET:/a/b/c"), FILE_OK);
  // A folder already removed gives FILE_NOT_FOUND, and so does a path that names a file.
  EXPECT_EQ(remove_folder("NET:/a/b/c"), FILE_NOT_FOUND);
  EXPECT_EQ(remove_folder("NET:/file"), FILE_NOT_FOUND);

  EXPECT_EQ(file_delete("NET:/a/b/here.txt"), FILE_OK);
  EXPECT_FALSE(server.Has("a/b/here.txt"));
  EXPECT_EQ(file_delete("NET:/a/b/here.txt"), FILE_NOT_FOUND);
  EXPECT_EQ(file_delete("NET:/a"), FILE_NOT_FOUND);  // a folder is no file
}

TEST_F(TnfsTest, RenameAndCopyOnTheServer) {
  server.Put("src.bin", std::string(600, 's'));
  server.Put("taken", "t");
  server.Put("dir/in", "i");
  EXPECT_EQ(file_rename("NET:/missing", "x"), FILE_NOT_FOUND);
  // An existing target is not overwritten.
  EXPECT_EQ(file_rename("NET:/src.bin", "taken"), FILE_EXISTS);
  ASSERT_EQ(file_rename("NET:/src.bin", "moved.bin"), FILE_OK);
  EXPECT_EQ(server.Get("moved.bin"), std::string(600, 's'));
  // The new name may be given with or without the drive prefix.
  ASSERT_EQ(file_rename("NET:/dir", "NET:/dir2"), FILE_OK);  // a folder can move
  EXPECT_TRUE(server.Has("dir2/in"));

  ASSERT_EQ(file_copy("NET:/moved.bin", "NET:/copy.bin"), FILE_OK);
  EXPECT_EQ(server.Get("copy.bin"), std::string(600, 's'));
  EXPECT_EQ(file_copy("NET:/moved.bin", "NET:/taken"), FILE_EXISTS);
  // Only files are copied; a folder source gives FILE_NOT_FOUND.
  EXPECT_EQ(file_copy("NET:/dir2", "NET:/d3"), FILE_NOT_FOUND);
  EXPECT_EQ(file_copy("NET:/none", "NET:/d4"), FILE_NOT_FOUND);
  // The refused copy left the existing target unchanged.
  EXPECT_EQ(server.Get("taken"), "t");
  // No failed or finished operation leaves a server handle open.
  EXPECT_EQ(server.Count("OPEN_FILES"), 0);
}

TEST_F(TnfsTest, WholeFileLinesAndFonts) {
  const char* produce[] = {"first", "", "third", nullptr};
  struct Producer {
    const char** next;
    // Gives one line per call and returns false after the last, which ends the writing.
    static bool Give(char* buffer, size_t size, void* user) {
      Producer* p = static_cast<Producer*>(user);
      if (*p->next == nullptr) return false;
      std::snprintf(buffer, size, "%s", *p->next++);
      return true;
    }
  } producer{produce};
  ASSERT_EQ(file_write_lines("NET:/l.txt", 0, Producer::Give, &producer), FILE_OK);
  // Each line is written with CR LF, the empty one included.
  EXPECT_EQ(server.Get("l.txt"), "first\r\n\r\nthird\r\n");
  producer.next = produce;
  // The file now exists, so a second write is refused rather than replacing it.
  EXPECT_EQ(file_write_lines("NET:/l.txt", 0, Producer::Give, &producer), FILE_EXISTS);

  // A CR LF and a bare LF both end a line, and "last" has no LF at all.
  server.Put("r.txt", "a\r\n\n" + std::string(300, 'L') + "\nlast");
  std::vector<std::string> seen;
  auto keep = [](const char* line, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(line);
    return true;
  };
  ASSERT_EQ(file_for_each_line("NET:/r.txt", keep, &seen), FILE_OK);
  // The empty line is not passed on, the 300-character line is cut to 255, and the unended last
  // line still comes.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", std::string(255, 'L'), "last"}));
  seen.clear();
  auto first_only = [](const char* line, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(line);
    return false;
  };
  // Returning false stops the walk after the first line, and the result is still FILE_OK.
  ASSERT_EQ(file_for_each_line("NET:/r.txt", first_only, &seen), FILE_OK);
  EXPECT_EQ(seen, std::vector<std::string>{"a"});
  EXPECT_EQ(file_for_each_line("NET:/none.txt", keep, &seen), FILE_NOT_FOUND);

  auto glyph_rows = [](uint8_t glyph, uint8_t* rows, void*) {
    // Each row is the glyph number XOR i * 17, so the bytes of every glyph can be checked.
    for (int i = 0; i < 8; ++i) rows[i] = static_cast<uint8_t>(glyph ^ (i * 17));
  };
  ASSERT_EQ(file_write_font("NET:/g.chr", 1, 200, glyph_rows, nullptr), FILE_OK);
  // Glyphs 200 to 255 are written, 56 glyphs of 8 bytes each.
  ASSERT_EQ(server.Get("g.chr").size(), 56u * 8);
  // Three whole glyphs and five bytes of the fourth make 29 bytes.
  server.Put("short.chr", server.Get("g.chr").substr(0, 8 * 3 + 5));
  std::vector<std::string> glyphs;
  auto take = [](uint8_t glyph, const uint8_t* rows, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(glyph) + ":" + Bytes(rows, 8));
    return true;
  };
  // Reading numbers the glyphs from 250, so the file's glyphs 200 to 203 come back as 250 to 253.
  ASSERT_EQ(file_read_font("NET:/short.chr", 250, take, &glyphs), FILE_OK);
  ASSERT_EQ(glyphs.size(), 4u);  // the short last glyph is padded
  uint8_t rows[8];
  glyph_rows(200, rows, nullptr);
  EXPECT_EQ(glyphs[0], "250:" + Bytes(rows, 8));
  glyph_rows(203, rows, nullptr);
  // The fourth glyph has only 5 of its 8 rows in the file; the other 3 read as zero.
  std::memset(rows + 5, 0, 3);
  EXPECT_EQ(glyphs[3], "253:" + Bytes(rows, 8));
  EXPECT_EQ(server.Count("OPEN_FILES"), 0);
}

TEST_F(TnfsTest, HandlesFromBeforeAReconnectAreRefused) {
  server.Put("f.txt", "data");
  ASSERT_EQ(file_open(6, "NET:/f.txt", FILE_MODE_READ), FILE_OK);
  ASSERT_EQ(change_folder("NET:/"), FILE_OK);
  // Reconnect moves to a new session, while handle 6 still belongs to the old one.
  Reconnect();
  server.Ask("reset");
  uint8_t buffer[4], got = 9;
  EXPECT_EQ(file_read(6, buffer, 4, &got), FILE_FAILED);
  // got is preset to 9 to show that a refused read writes 0.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(file_seek(6, 1), FILE_FAILED);
  // Closing a stale handle succeeds without a request to the server.
  EXPECT_EQ(file_close(6), FILE_OK);
  // None of the refused calls reached the server.
  EXPECT_EQ(server.Count("CLOSE") + server.Count("READ") + server.Count("LSEEK"), 0);
  // A fresh open works on the new session.
  ASSERT_EQ(file_open(6, "NET:/f.txt", FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(ReadAll(6), "data");
  EXPECT_EQ(file_close(6), FILE_OK);
}

TEST_F(TnfsTest, ExistsIsNotStoppedByBreak) {
  server.Put("f.txt", "x");
  EXPECT_TRUE(file_drive_ops(DRIVE_NET)->exists("/f.txt"));
  EXPECT_FALSE(file_drive_ops(DRIVE_NET)->exists("/g.txt"));
  key_buffer_put(KEY_BREAK);
  server.Ask("delay 800");
  // With BREAK waiting and the reply delayed, tnfs_stat stops with FILE_STOPPED.
  EXPECT_EQ(tnfs_stat("/f.txt", nullptr, nullptr), FILE_STOPPED);
  server.Ask("delay 800");
  EXPECT_TRUE(file_drive_ops(DRIVE_NET)->exists("/f.txt"));  // the late reply of the first is passed over
  // exists leaves tnfs_break_allowed at 1 once it returns.
  EXPECT_EQ(tnfs_break_allowed, 1);
}

TEST_F(TnfsTest, WithoutAConnectionEveryPathOperationGivesNoAnswer) {
  // After the hang-up there is no connection to carry server requests.
  ASSERT_TRUE(net_hang_up());
  char out[32];
  Listed none;
  EXPECT_EQ(file_open(0, "NET:/f", FILE_MODE_READ), FILE_NO_ANSWER);
  EXPECT_EQ(file_open(0, "NET:/f", FILE_MODE_WRITE), FILE_NO_ANSWER);
  EXPECT_EQ(list_folder("NET:/", Collect, &none, out, sizeof out), FILE_NO_ANSWER);
  EXPECT_EQ(make_folder("NET:/d"), FILE_NO_ANSWER);
  EXPECT_EQ(file_delete("NET:/f"), FILE_NO_ANSWER);
  EXPECT_EQ(file_rename("NET:/f", "g"), FILE_NO_ANSWER);
  EXPECT_EQ(file_copy("NET:/f", "NET:/g"), FILE_NO_ANSWER);
  EXPECT_EQ(change_folder("NET:/d"), FILE_NO_ANSWER);
  // exists gives false rather than an error.
  EXPECT_FALSE(file_drive_ops(DRIVE_NET)->exists("/f"));
}

}  // namespace
}  // namespace net_test
