// The SD: drive on a temporary card folder.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/card_fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/path_cases.h"

namespace fs = std::filesystem;

// ---- Path resolution -------------------------------------------------------------

TEST(CardResolve, PathsAgainstTheCurrentFolder) {
  // card_cwd is shared state the resolver reads, so each case sets it before resolving.
  test_support::check_path_cases([](const char* folder, const char* path, char* out) {
    strcpy(card_cwd, folder);
    return EmuCardResolvePath(path, out);
  });
  // Put back to the top so later tests start from "/".
  strcpy(card_cwd, "/");
}

TEST_F(CardTest, NamesMatchInAnyLetterCaseAndNewNamesKeepTheirs) {
  put("README.TXT", "hello");
  put("Games/Data/x.bin", "xyz");
  // The host spells it README.TXT, yet the lower-case name finds it.
  ASSERT_EQ(EmuSdOpen(0, "/readme.txt", FILE_MODE_READ), FILE_OK);
  uint8_t buffer[16];
  uint8_t got = 0;
  // Asks for 16 bytes and gets 5; got reports how many were read.
  EXPECT_EQ(EmuSdRead(0, buffer, sizeof buffer, &got), FILE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "hello");
  // Each folder level is also matched in any case, and handle 1 opens while handle 0 is still
  // open.
  EXPECT_EQ(EmuSdOpen(1, "games/DATA/X.BIN", FILE_MODE_READ), FILE_OK);

  // Writing an existing name in another case replaces that file.
  ASSERT_EQ(EmuSdOpen(2, "/Readme.Txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdWrite(2, reinterpret_cast<const uint8_t*>("new"), 3), FILE_OK);
  EXPECT_EQ(EmuSdClose(2, 1), FILE_OK);
  // README.TXT holds the new bytes under its old spelling; no second file was made.
  EXPECT_EQ(slurp(host("README.TXT")), "new");

  // A new file in an existing folder of another case keeps the spelling given.
  ASSERT_EQ(EmuSdOpen(3, "/GAMES/NewFile.Txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdClose(3, 1), FILE_OK);
  EXPECT_TRUE(fs::exists(host("Games/NewFile.Txt")));
  // Only README.TXT and Games remain at the top. The write made no second README, and NewFile.Txt
  // went into Games.
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 2);
}

TEST_F(CardTest, NamesThatWouldLeaveTheCardAreRefusedOrStayInside) {
  // base_ is the card folder's parent, so outside is a sibling the card must never reach.
  fs::create_directory(base_ + "/outside");
  std::ofstream(base_ + "/outside/secret.txt") << "secret";
  fs::create_directory_symlink(base_ + "/outside", host("out"));
  // A dangling link to a file outside that does not exist yet. Writing through it would create
  // that file.
  fs::create_symlink(base_ + "/outside/made.txt", host("dangle"));
  fs::create_directory(host("inner"));
  fs::create_directory_symlink(host("inner"), host("alias"));

  // Every operation through the outside link gives FILE_BAD_NAME. The outside file is still there
  // after the delete and copy attempts.
  EXPECT_EQ(EmuSdOpen(0, "/out/secret.txt", FILE_MODE_READ), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdOpen(0, "/dangle", FILE_MODE_WRITE), FILE_BAD_NAME);
  EXPECT_FALSE(fs::exists(base_ + "/outside/made.txt"));
  EXPECT_EQ(EmuSdOpen(0, "/out/new.txt", FILE_MODE_WRITE), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdMkdir("/out/sub"), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdDelete("/out/secret.txt"), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdChdir("/out"), FILE_BAD_NAME);
  EXPECT_FALSE(EmuSdExists("/out/secret.txt"));
  EXPECT_EQ(EmuSdCopy("/out/secret.txt", "/copy.txt"), FILE_BAD_NAME);
  EXPECT_TRUE(fs::exists(base_ + "/outside/secret.txt"));

  // ".." never climbs above the top of the card.
  ASSERT_EQ(EmuSdOpen(0, "../../escape.txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  EXPECT_TRUE(fs::exists(host("escape.txt")));
  EXPECT_FALSE(fs::exists(base_ + "/escape.txt"));

  // A link that stays inside the card works.
  ASSERT_EQ(EmuSdOpen(0, "/alias/ok.txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  EXPECT_TRUE(fs::exists(host("inner/ok.txt")));
}

// ---- Opening and handles -----------------------------------------------------------

TEST_F(CardTest, OpenResults) {
  put("file.txt", "abc");
  fs::create_directory(host("folder"));
  struct Case {
    const char* path;
    uint8_t mode;
    FileResult want;
  } cases[] = {
      {"/folder", FILE_MODE_READ, FILE_NOT_FOUND},
      {"/folder", FILE_MODE_WRITE, FILE_FAILED},
      {"/missing.txt", FILE_MODE_READ, FILE_NOT_FOUND},
      {"/new.txt", FILE_MODE_WRITE, FILE_OK},
      {"/append.txt", FILE_MODE_APPEND, FILE_OK},
      {"/nofolder/new.txt", FILE_MODE_WRITE, FILE_FAILED},
      {"/file.txt", 3, FILE_BAD_NAME},
      {"/file.txt", FILE_MODE_READ, FILE_OK},
  };
  // The same handle 4 serves every case. A folder is not found for reading and fails for writing,
  // and a missing parent folder fails and is not made. Mode 3 is no mode and gives FILE_BAD_NAME.
  for (const Case& c : cases) {
    EXPECT_EQ(EmuSdOpen(4, c.path, c.mode), c.want) << c.path << " mode " << int(c.mode);
  }
  EXPECT_FALSE(fs::exists(host("nofolder")));
  // Handles run from 0 to FILE_HANDLES - 1, so FILE_HANDLES itself is refused.
  EXPECT_EQ(EmuSdOpen(FILE_HANDLES, "/file.txt", FILE_MODE_READ), FILE_BAD_NAME);
}

TEST_F(CardTest, HandleOperationsFollowTheOpenMode) {
  put("data.bin", "0123456789");
  ASSERT_EQ(EmuSdOpen(0, "/data.bin", FILE_MODE_READ), FILE_OK);
  ASSERT_EQ(EmuSdOpen(1, "/out.bin", FILE_MODE_WRITE), FILE_OK);

  uint8_t buffer[8];
  // got starts at 9 so the refused read is seen to set it to 0.
  uint8_t got = 9;
  EXPECT_EQ(EmuSdRead(1, buffer, 4, &got), FILE_END);  // write handle
  EXPECT_EQ(got, 0);
  EXPECT_EQ(EmuSdWrite(0, buffer, 4), FILE_FAILED);  // read handle
  EXPECT_EQ(EmuSdPrintln(0, "x"), FILE_FAILED);

  // n starts at 99 so the write handle's 0 is seen to be written, not left as it was.
  uint32_t n = 99;
  EXPECT_EQ(EmuSdAvailable(1, &n), FILE_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(EmuSdAvailable(0, &n), FILE_OK);
  EXPECT_EQ(n, 10u);

  // Seek moves from the current position. From 0, a step of 11 passes the 10-byte end and -1
  // passes the start, while 10 lands exactly on the end.
  EXPECT_EQ(EmuSdSeek(0, 11), FILE_FAILED);  // past the size
  EXPECT_EQ(EmuSdSeek(0, -1), FILE_FAILED);  // before the start
  EXPECT_EQ(EmuSdSeek(0, 10), FILE_OK);      // exactly the end
  EXPECT_EQ(EmuSdRead(0, buffer, 4, &got), FILE_END);
  // From the end, -4 goes to offset 6. A read of 8 then gives the 4 bytes left, with FILE_OK
  // rather than FILE_END.
  EXPECT_EQ(EmuSdSeek(0, -4), FILE_OK);
  EXPECT_EQ(EmuSdRead(0, buffer, 8, &got), FILE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "6789");
  // Rewind returns to offset 0, so all 10 bytes are available again.
  EXPECT_EQ(EmuSdRewind(0), FILE_OK);
  EXPECT_EQ(EmuSdAvailable(0, &n), FILE_OK);
  EXPECT_EQ(n, 10u);

  // A write handle's size grows with its writes, so it can seek back over them.
  EXPECT_EQ(EmuSdWrite(1, reinterpret_cast<const uint8_t*>("abcdef"), 6), FILE_OK);
  // Back 6 from offset 6 is offset 0, where "AB" writes over the first two bytes.
  EXPECT_EQ(EmuSdSeek(1, -6), FILE_OK);
  EXPECT_EQ(EmuSdWrite(1, reinterpret_cast<const uint8_t*>("AB"), 2), FILE_OK);
  EXPECT_EQ(slurp(host("out.bin")), "ABcdef");  // written through before the close

  // Handles that hold nothing.
  EXPECT_EQ(EmuSdRead(5, buffer, 4, &got), FILE_END);
  EXPECT_EQ(EmuSdWrite(5, buffer, 4), FILE_FAILED);
  EXPECT_EQ(EmuSdSeek(5, 0), FILE_FAILED);
  EXPECT_EQ(EmuSdRewind(5), FILE_FAILED);
  EXPECT_EQ(EmuSdClose(5, 1), FILE_OK);
}

TEST_F(CardTest, AppendAddsAtTheEnd) {
  put("log.txt", "one\n");
  ASSERT_EQ(EmuSdOpen(0, "/log.txt", FILE_MODE_APPEND), FILE_OK);
  // Println ends the text with a lone LF, written after the existing line.
  EXPECT_EQ(EmuSdPrintln(0, "two"), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  EXPECT_EQ(slurp(host("log.txt")), "one\ntwo\n");
}

TEST_F(CardTest, AllFourteenHandlesHoldFilesAtOnce) {
  // Every handle from 0 to FILE_HANDLES - 1 holds its own open file at once. The last one is read
  // back after all are closed.
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) {
    std::string path = "/f" + std::to_string(h);
    ASSERT_EQ(EmuSdOpen(h, path.c_str(), FILE_MODE_WRITE), FILE_OK);
    ASSERT_EQ(EmuSdPrintln(h, path.c_str()), FILE_OK);
  }
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) EXPECT_EQ(EmuSdClose(h, 1), FILE_OK);
  EXPECT_EQ(slurp(host("f13")), "/f13\n");
}

// ---- Lines and fonts -----------------------------------------------------------------

TEST_F(CardTest, LinesEndWithCrLfWhenWrittenAndLoseThemWhenRead) {
  // Hands out one line per call and returns false once all are given, which ends the write.
  struct Producer {
    std::vector<std::string> lines;
    size_t next = 0;
    static bool give(char* buffer, size_t size, void* user) {
      auto* p = static_cast<Producer*>(user);
      if (p->next == p->lines.size()) return false;
      snprintf(buffer, size, "%s", p->lines[p->next++].c_str());
      return true;
    }
  } producer{{"first", "", "third"}};
  // A second argument of 0 refuses an existing file; 1 replaces it.
  ASSERT_EQ(EmuSdWriteFrom("/lines.txt", 0, Producer::give, &producer), FILE_OK);
  // Each line ends in CR LF, the empty one too.
  EXPECT_EQ(slurp(host("lines.txt")), "first\r\n\r\nthird\r\n");
  // Rewound so the next writes have lines to give.
  producer.next = 0;
  EXPECT_EQ(EmuSdWriteFrom("/lines.txt", 0, Producer::give, &producer), FILE_EXISTS);
  EXPECT_EQ(EmuSdWriteFrom("/lines.txt", 1, Producer::give, &producer), FILE_OK);
  fs::create_directory(host("dir"));
  // A folder is never written as a file, even when replacing is asked for.
  EXPECT_EQ(EmuSdWriteFrom("/dir", 1, Producer::give, &producer), FILE_FAILED);

  // Empty lines are skipped, long lines cut at 255 characters, the callback stops it.
  put("read.txt", "a\r\n\n" + std::string(300, 'L') + "\nb\nc");
  std::vector<std::string> seen;
  // Keeps each line and returns false at the third, which stops the walk before "c".
  auto collect = [](const char* line, void* user) {
    auto* v = static_cast<std::vector<std::string>*>(user);
    v->push_back(line);
    return v->size() < 3;
  };
  ASSERT_EQ(EmuSdForEachLine("/read.txt", collect, &seen), FILE_OK);
  ASSERT_EQ(seen.size(), 3u);
  // "a" loses its CR LF, and the bare LF after it makes an empty line that is skipped. The 300 L's
  // arrive as 255.
  EXPECT_EQ(seen[0], "a");
  EXPECT_EQ(seen[1], std::string(255, 'L'));
  EXPECT_EQ(seen[2], "b");
  EXPECT_EQ(EmuSdForEachLine("/missing.txt", collect, &seen), FILE_NOT_FOUND);
  // A folder is not a file of lines, so it counts as not found.
  EXPECT_EQ(EmuSdForEachLine("/dir", collect, &seen), FILE_NOT_FOUND);

  // The readline slot: LF ends a line, CRs before it go, a short buffer keeps
  // what fits and drops the rest of the line.
  put("short.txt", "abcdef\r\r\nxy");
  ASSERT_EQ(EmuSdOpen(0, "/short.txt", FILE_MODE_READ), FILE_OK);
  // 4 bytes hold 3 characters and the terminator.
  char line[4];
  EXPECT_EQ(EmuSdReadLine(0, line, sizeof line), FILE_OK);
  // "def" and both CRs go with the rest of the line, so the next read starts after the LF.
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(EmuSdReadLine(0, line, sizeof line), FILE_OK);
  // The last line ends at the end of the file with no LF.
  EXPECT_STREQ(line, "xy");
  // At the end, FILE_END comes with an empty buffer.
  EXPECT_EQ(EmuSdReadLine(0, line, sizeof line), FILE_END);
  EXPECT_STREQ(line, "");
}

TEST_F(CardTest, FontsAreEightBytesAGlyphFromTheFirstGlyph) {
  // Row i of glyph g holds g + i, so each byte shows which glyph and row produced it.
  auto producer = [](uint8_t glyph, uint8_t* rows, void*) {
    for (int i = 0; i < 8; ++i) rows[i] = uint8_t(glyph + i);
  };
  // From glyph 253 the write gives 253, 254 and 255: 3 × 8 = 24 bytes. Byte 0 is row 0 of glyph
  // 253, and byte 16 is row 0 of glyph 255.
  ASSERT_EQ(EmuSdWriteFont("/font.chr", 0, 253, producer, nullptr), FILE_OK);
  std::string bytes = slurp(host("font.chr"));
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(uint8_t(bytes[0]), 253);
  EXPECT_EQ(uint8_t(bytes[16]), 255);
  // A second argument of 0 refuses the existing file, as with WriteFrom.
  EXPECT_EQ(EmuSdWriteFont("/font.chr", 0, 0, producer, nullptr), FILE_EXISTS);

  // A short last glyph is padded with zeros; nothing goes past glyph 255.
  put("part.chr", std::string(8, '\x11') + std::string(8, '\x22') + "\x33\x33");
  struct Seen {
    std::vector<int> glyphs;
    std::vector<std::vector<uint8_t>> rows;
  } seen;
  auto sink = [](uint8_t glyph, const uint8_t* rows, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->glyphs.push_back(glyph);
    s->rows.emplace_back(rows, rows + 8);
    return true;
  };
  // Starting at 254, the third glyph would be 256, so only two are passed on.
  ASSERT_EQ(EmuSdReadFont("/part.chr", 254, sink, &seen), FILE_OK);
  EXPECT_EQ(seen.glyphs, (std::vector<int>{254, 255}));
  seen = {};
  // Starting at 10, all three come, the third zero-padded to eight rows.
  ASSERT_EQ(EmuSdReadFont("/part.chr", 10, sink, &seen), FILE_OK);
  EXPECT_EQ(seen.glyphs, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(seen.rows[2], (std::vector<uint8_t>{0x33, 0x33, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(EmuSdReadFont("/none.chr", 0, sink, &seen), FILE_NOT_FOUND);
}

// ---- Folders ---------------------------------------------------------------------------

TEST_F(CardTest, FolderOperations) {
  put("file.txt", "x");
  put("full/inside.txt", "y");
  fs::create_directory(host("empty"));
  // The cases run in order and depend on one another. The refused mkdir leaves /file.txt for the
  // delete, and /a/b/c exists before the chdir to /a/B. mkdir finds any entry in any case. rmdir
  // gives FILE_FOLDER_EXISTS for a folder with contents and FILE_FAILED for the top. rmdir and
  // delete report the wrong kind of entry as not found.
  struct Case {
    const char* what;
    FileResult (*op)(const char*);
    const char* path;
    FileResult want;
  } cases[] = {
      {"mkdir", EmuSdMkdir, "/file.txt", FILE_FOLDER_EXISTS},
      {"mkdir", EmuSdMkdir, "/EMPTY", FILE_FOLDER_EXISTS},
      {"mkdir", EmuSdMkdir, "/a/b/c", FILE_OK},
      {"rmdir", EmuSdRmdir, "/full", FILE_FOLDER_EXISTS},
      {"rmdir", EmuSdRmdir, "/file.txt", FILE_NOT_FOUND},
      {"rmdir", EmuSdRmdir, "/missing", FILE_NOT_FOUND},
      {"rmdir", EmuSdRmdir, "/Empty", FILE_OK},
      {"rmdir", EmuSdRmdir, "/", FILE_FAILED},
      {"delete", EmuSdDelete, "/full", FILE_NOT_FOUND},
      {"delete", EmuSdDelete, "/missing.txt", FILE_NOT_FOUND},
      {"delete", EmuSdDelete, "/FILE.TXT", FILE_OK},
      {"chdir", EmuSdChdir, "/full/inside.txt", FILE_NO_FOLDER},
      {"chdir", EmuSdChdir, "/missing", FILE_NO_FOLDER},
      {"chdir", EmuSdChdir, "/a/B", FILE_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.path), c.want) << c.what << " " << c.path;
  EXPECT_TRUE(fs::is_directory(host("a/b/c")));
  EXPECT_FALSE(fs::exists(host("empty")));
  EXPECT_FALSE(fs::exists(host("file.txt")));
  // The refused rmdir of "/" left the card folder in place.
  EXPECT_TRUE(fs::is_directory(card_));
  // card_cwd keeps the spelling given, not the host's a/b.
  EXPECT_STREQ(card_cwd, "/a/B");
  // Relative names now start from there.
  ASSERT_EQ(EmuSdOpen(0, "../b/c/../here.txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  EXPECT_TRUE(fs::exists(host("a/b/here.txt")));
  EXPECT_TRUE(EmuSdExists("/A/b/HERE.txt"));
  // A relative name is looked up from /a/B, where c exists.
  EXPECT_TRUE(EmuSdExists("c"));
  EXPECT_FALSE(EmuSdExists("/a/b/nothing"));
}

TEST_F(CardTest, RenameAndCopy) {
  put("a.txt", std::string(1500, 'a'));
  put("b.txt", "b");
  fs::create_directory(host("dir"));
  EXPECT_EQ(EmuSdRename("/missing", "/x"), FILE_NOT_FOUND);
  // B.TXT matches b.txt in any case, so the rename would overwrite it and is refused.
  EXPECT_EQ(EmuSdRename("/a.txt", "/B.TXT"), FILE_EXISTS);
  // The top of the card cannot be renamed.
  EXPECT_EQ(EmuSdRename("/", "/x"), FILE_FAILED);
  // A path of 131 characters is refused as a bad name.
  EXPECT_EQ(EmuSdRename("/a.txt", ("/" + std::string(130, 'x')).c_str()), FILE_BAD_NAME);
  // Folders can be renamed, and the host keeps the new name's spelling.
  EXPECT_EQ(EmuSdRename("/dir", "/Folder"), FILE_OK);
  EXPECT_TRUE(fs::is_directory(host("Folder")));

  // /folder finds the renamed Folder regardless of case.
  EXPECT_EQ(EmuSdCopy("/a.txt", "/folder/c.txt"), FILE_OK);
  EXPECT_EQ(slurp(host("Folder/c.txt")), std::string(1500, 'a'));
  // An existing target is left untouched; copy never overwrites.
  EXPECT_EQ(EmuSdCopy("/a.txt", "/b.txt"), FILE_EXISTS);
  EXPECT_EQ(slurp(host("b.txt")), "b");
  // A folder is not copied, and a missing parent of the target is not made.
  EXPECT_EQ(EmuSdCopy("/folder", "/d"), FILE_NOT_FOUND);
  EXPECT_EQ(EmuSdCopy("/nothing", "/d"), FILE_NOT_FOUND);
  EXPECT_EQ(EmuSdCopy("/a.txt", "/nofolder/d"), FILE_FAILED);
  EXPECT_FALSE(fs::exists(host("nofolder")));
}

TEST_F(CardTest, ReplaceMovesAFileOverTheTargetOrIntoAFreeName) {
  put("new.tmp", "new");
  put("OLD.TXT", "old");
  fs::create_directory(host("dir"));
  // An existing target keeps the spelling the card has for it.
  EXPECT_EQ(EmuSdReplace("/new.tmp", "/old.txt", 0), FILE_OK);
  EXPECT_EQ(slurp(host("OLD.TXT")), "new");
  EXPECT_FALSE(fs::exists(host("new.tmp")));
  // On a host that ignores case, old.txt and OLD.TXT are the same file. Only a separate lower-case
  // file fails this check.
  EXPECT_FALSE(fs::exists(host("old.txt")) && !fs::equivalent(host("old.txt"), host("OLD.TXT")));
  put("more.tmp", "more");
  // A free target name is taken as given.
  EXPECT_EQ(EmuSdReplace("/more.tmp", "/fresh.txt", 0), FILE_OK);
  EXPECT_EQ(slurp(host("fresh.txt")), "more");
  // Refusals leave both sides as they were.
  put("x.tmp", "x");
  // A folder target, a folder or missing source, and a missing target folder are each refused, and
  // both sides stay as they were.
  EXPECT_EQ(EmuSdReplace("/x.tmp", "/dir", 0), FILE_FOLDER_EXISTS);
  EXPECT_EQ(EmuSdReplace("/dir", "/OLD.TXT", 0), FILE_NOT_FOUND);
  EXPECT_EQ(EmuSdReplace("/missing", "/OLD.TXT", 0), FILE_NOT_FOUND);
  EXPECT_EQ(EmuSdReplace("/x.tmp", "/nofolder/x", 0), FILE_FAILED);
  EXPECT_EQ(slurp(host("x.tmp")), "x");
  EXPECT_EQ(slurp(host("OLD.TXT")), "new");
  EXPECT_TRUE(fs::is_directory(host("dir")));
}

TEST_F(CardTest, ANewCopyTakesThePermissionBitsOfTheFileItReplacesAMoveKeepsItsOwn) {
  // Keeps only the owner, group and other bits, as perms::mask selects.
  auto mode = [&](const char* name) { return fs::status(host(name)).permissions() & fs::perms::mask; };
  const fs::perms odd = fs::perms(0751), own = fs::perms(0600);
  // The third argument picks copy (1) or move (0), and both runs start from the same two files.
  for (uint8_t copy : {1, 0}) {
    SCOPED_TRACE(int(copy));
    put("target.sh", "old");
    fs::permissions(host("target.sh"), odd);
    put("new.tmp", "new");
    fs::permissions(host("new.tmp"), own);
    ASSERT_EQ(EmuSdReplace("/new.tmp", "/target.sh", copy), FILE_OK);
    EXPECT_EQ(slurp(host("target.sh")), "new");
    // A copy takes the replaced file's 0751; a move keeps the source's own 0600.
    EXPECT_EQ(mode("target.sh"), copy ? odd : own);
  }
}

TEST_F(CardTest, CreateMakesOnlyANameNothingHolds) {
  put("mine.txt", "mine");
  fs::create_directory(host("folder"));
  struct Case {
    const char* path;
    FileResult want;
  } cases[] = {{"/mine.txt", FILE_EXISTS},  {"/MINE.TXT", FILE_EXISTS},  // any letter case
               {"/folder", FILE_EXISTS},    {"/nofolder/a", FILE_FAILED},
               {"/fresh.txt", FILE_OK}};
  // Any existing entry, file or folder, in any case, gives FILE_EXISTS, and a missing parent gives
  // FILE_FAILED. Only /fresh.txt is made, and it stays open on handle 3.
  for (const Case& c : cases) EXPECT_EQ(EmuSdCreate(3, c.path), c.want) << c.path;
  const uint8_t data[] = {'o', 'k'};
  // The write goes to the file Create left open.
  EXPECT_EQ(EmuSdWrite(3, data, 2), FILE_OK);
  EXPECT_EQ(EmuSdClose(3, 1), FILE_OK);
  EXPECT_EQ(slurp(host("fresh.txt")), "ok");
  // mine.txt kept its content through both refused creates.
  EXPECT_EQ(slurp(host("mine.txt")), "mine");
  // FILE_HANDLES is one past the last handle.
  EXPECT_EQ(EmuSdCreate(FILE_HANDLES, "/other"), FILE_BAD_NAME);
}

// A listing holds names of at most 63 characters, so nothing longer is made:
// it would be a file or folder no listing shows and no lookup finds.
TEST_F(CardTest, NoNewNameLongerThanAListingHolds) {
  // After the slash, fits has 63 characters and longer has 64.
  const std::string fits = "/" + std::string(63, 'f'), longer = "/" + std::string(64, 'g');
  put("a.txt", "a");
  const uint8_t data[] = {'x'};
  // Gives one empty line, then false. std::exchange returns the old done and sets it, so the
  // second call ends the write.
  auto write_line = [](char* buffer, size_t, void* user) {
    bool& done = *static_cast<bool*>(user);
    buffer[0] = 0;
    return !std::exchange(done, true);
  };
  bool done = false;
  // Every way of making a 64-character name gives FILE_BAD_NAME, including a folder under a new
  // folder.
  EXPECT_EQ(EmuSdOpen(0, longer.c_str(), FILE_MODE_WRITE), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdOpen(0, longer.c_str(), FILE_MODE_APPEND), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdCreate(0, longer.c_str()), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdWriteFrom(longer.c_str(), 1, write_line, &done), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdMkdir(longer.c_str()), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdMkdir(("/d" + longer).c_str()), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdRename("/a.txt", longer.c_str()), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdCopy("/a.txt", longer.c_str()), FILE_BAD_NAME);
  EXPECT_EQ(EmuSdReplace("/a.txt", longer.c_str(), 0), FILE_BAD_NAME);
  // a.txt survives the refused rename, copy and replace, and nothing else was made.
  EXPECT_EQ(slurp(host("a.txt")), "a");
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 1);
  // 63 characters are made; a longer name the host already holds still opens.
  ASSERT_EQ(EmuSdOpen(0, fits.c_str(), FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(EmuSdWrite(0, data, 1), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  // mkdir makes /d and the 63-character folder under it.
  EXPECT_EQ(EmuSdMkdir(("/d" + fits).c_str()), FILE_OK);
  // The 64-character name is made directly on the host, outside the card's checks.
  put(longer.substr(1), "held");
  // Opening a long name that already exists, for append or read, succeeds because nothing new is
  // named.
  EXPECT_EQ(EmuSdOpen(0, longer.c_str(), FILE_MODE_APPEND), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  EXPECT_EQ(EmuSdOpen(0, longer.c_str(), FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
}

// ---- What the host refuses ----------------------------------------------------------

TEST(CardRefusal, TheHostsReasonDecidesTheResult) {
  struct Case {
    int host_errno;
    FileResult want;
  } cases[] = {{EACCES, FILE_DENIED}, {EPERM, FILE_DENIED},   {EROFS, FILE_DENIED},
               {ENOENT, FILE_FAILED}, {ENOSPC, FILE_FAILED},  {EIO, FILE_FAILED},
               {EISDIR, FILE_FAILED}, {0, FILE_FAILED}};
  // The host's errno picks the result: EACCES, EPERM and EROFS become FILE_DENIED. Any other
  // errno, 0 included, gives the fallback passed in.
  for (const Case& c : cases) EXPECT_EQ(EmuCardRefusal(c.host_errno, FILE_FAILED), c.want) << c.host_errno;
  // For other errnos the fallback decides, here FILE_NOT_FOUND.
  EXPECT_EQ(EmuCardRefusal(ENOENT, FILE_NOT_FOUND), FILE_NOT_FOUND);
}

TEST_F(CardTest, WhatTheHostDoesNotAllowIsRefusedAsSuchNotAsMissing) {
  // The parent and card folders are opened up, so each denial comes from the file's or folder's
  // own bits.
  fs::permissions(base_, fs::perms(0755));
  fs::permissions(card_, fs::perms(0777));
  put("secret.txt", "s");
  put("locked.txt", "l");
  put("shut/inside.txt", "i");
  fs::permissions(host("secret.txt"), fs::perms::none);
  fs::permissions(host("locked.txt"), fs::perms(0444));
  fs::permissions(host("shut"), fs::perms::none);
  {
  // The checks run inside this guard's scope, and the closing brace ends it before the restore
  // below.
  OrdinaryUser ordinary;
  auto lines = [](const char*, void*) { return true; };
  EXPECT_EQ(EmuSdOpen(0, "/secret.txt", FILE_MODE_READ), FILE_DENIED);
  EXPECT_EQ(EmuSdOpen(0, "/locked.txt", FILE_MODE_WRITE), FILE_DENIED);
  EXPECT_EQ(EmuSdOpen(0, "/locked.txt", FILE_MODE_APPEND), FILE_DENIED);
  EXPECT_EQ(EmuSdOpen(0, "/shut/inside.txt", FILE_MODE_READ), FILE_DENIED);
  EXPECT_EQ(EmuSdOpen(0, "/shut/new.txt", FILE_MODE_WRITE), FILE_DENIED);
  EXPECT_EQ(EmuSdForEachLine("/secret.txt", lines, nullptr), FILE_DENIED);
  // A copy that cannot read its source leaves no target behind.
  EXPECT_EQ(EmuSdCopy("/secret.txt", "/copy.txt"), FILE_DENIED);
  EXPECT_FALSE(fs::exists(host("copy.txt")));
  EXPECT_EQ(EmuSdMkdir("/shut/sub"), FILE_DENIED);
  // What is missing is still missing; a file that cannot be read can still
  // be deleted from a folder that can be written.
  EXPECT_EQ(EmuSdOpen(0, "/missing.txt", FILE_MODE_READ), FILE_NOT_FOUND);
  // Deleting needs only the folder's write bit, which 0777 gives, not read access to the file.
  EXPECT_EQ(EmuSdDelete("/secret.txt"), FILE_OK);
  // 0444 still allows reading.
  EXPECT_EQ(EmuSdOpen(0, "/locked.txt", FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  }
  // shut gets its bits back after the guard, so it can be read and removed again.
  fs::permissions(host("shut"), fs::perms::owner_all);
}

TEST_F(CardTest, ACardTheHostKeepsFromBeingWrittenIsStillRead) {
  put("a.txt", "abc");
  fs::create_directory(host("sub"));
  fs::permissions(base_, fs::perms(0755));
  // The card and sub are made read-and-list only.
  fs::permissions(card_, fs::perms(0555));
  fs::permissions(host("sub"), fs::perms(0555));
  {
  OrdinaryUser ordinary;
  // Begin from a failed state tests the card again. Since it can read the read-only folder, the
  // card becomes usable.
  card_state = CARD_TEST_FAILED;
  ASSERT_TRUE(EmuCardBegin());
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  ASSERT_EQ(EmuSdOpen(0, "/a.txt", FILE_MODE_READ), FILE_OK);
  uint8_t buffer[8];
  uint8_t got = 0;
  EXPECT_EQ(EmuSdRead(0, buffer, sizeof buffer, &got), FILE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "abc");
  EXPECT_EQ(EmuSdClose(0, 1), FILE_OK);
  // Chdir only reads, so it works in the read-only sub.
  EXPECT_EQ(EmuSdChdir("/sub"), FILE_OK);
  // Each change is refused as FILE_DENIED, not FILE_FAILED.
  EXPECT_EQ(EmuSdOpen(1, "/new.txt", FILE_MODE_WRITE), FILE_DENIED);
  EXPECT_EQ(EmuSdOpen(1, "/a.txt", FILE_MODE_APPEND), FILE_DENIED);
  EXPECT_EQ(EmuSdCreate(1, "/sub/new.txt"), FILE_DENIED);
  EXPECT_EQ(EmuSdMkdir("/dir"), FILE_DENIED);
  EXPECT_EQ(EmuSdDelete("/a.txt"), FILE_DENIED);
  EXPECT_EQ(EmuSdRename("/a.txt", "/b.txt"), FILE_DENIED);
  // The top still holds only a.txt and sub.
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 2);

  }
  // A card folder that cannot even be read is no card to use.
  fs::permissions(card_, fs::perms::none);
  {
    OrdinaryUser ordinary;
    // Without read access to the card folder, Begin fails and the state stays test failed.
    EXPECT_FALSE(EmuCardBegin());
    EXPECT_EQ(EmuCardState(), CARD_TEST_FAILED);
  }
  // Access is given back so the folders can be removed.
  fs::permissions(card_, fs::perms::owner_all);
  fs::permissions(host("sub"), fs::perms::owner_all);
}

TEST_F(CardTest, AFileRemovedWhileItIsWrittenFailsItsNextWriteAndItsClose) {
  const uint8_t data[] = {'a', 'b', 'c'};
  struct Case {
    const char* path;
    const char* removed;  // what goes: the file or a folder above it
    bool write_after;     // written once more after it went, or only closed
  } cases[] = {{"/d/f.txt", "d", true}, {"/d/f.txt", "d", false}, {"/e/deep/f.txt", "e", false},
               {"/g.txt", "g.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.write_after ? " written after" : " closed after"));
    // put makes the empty file and any folders above it; c.path + 1 skips the leading slash.
    put(std::string(c.path + 1), "");
    ASSERT_EQ(EmuSdOpen(5, c.path, FILE_MODE_WRITE), FILE_OK);
    ASSERT_EQ(EmuSdWrite(5, data, 3), FILE_OK);
    // Removes the file, or a folder above it, while handle 5 has it open and written.
    fs::remove_all(host(c.removed));
    if (c.write_after) {
      EXPECT_EQ(EmuSdWrite(5, data, 3), FILE_FAILED);
    }
    // The close reports the lost file whether or not a write failed first. Handle 5 is then opened
    // again by the next case.
    EXPECT_EQ(EmuSdClose(5, 1), FILE_FAILED);
  }
  // A file that keeps its name closes well.
  ASSERT_EQ(EmuSdOpen(5, "/kept.txt", FILE_MODE_WRITE), FILE_OK);
  ASSERT_EQ(EmuSdWrite(5, data, 3), FILE_OK);
  EXPECT_EQ(EmuSdClose(5, 1), FILE_OK);
}

TEST_F(CardTest, ListingGivesFoldersFirstAndHidesUnlessAsked) {
  put("b.txt", "12345");
  put("_hidden.txt", "h");
  put(".dot", "d");
  // Names no card path can reach are left out: one longer than a listed name
  // may be, and one the host allows up to its own limit.
  put(std::string(63, 'L'), "");
  // 64 characters is one more than a listed name holds; 255 is the host's own limit.
  put(std::string(64, 'M'), "");
  put(std::string(255, 'N'), "");
  fs::create_directory(host("Games"));
  fs::create_directory(host("_sys"));
  // A named pipe, which blocks an open for reading that waits for a writer.
  ASSERT_EQ(mkfifo(host("pipe").c_str(), 0600), 0);  // must neither hang nor show
  fs::create_symlink(host("gone"), host("broken"));  // must not end the listing
  put("zz.txt", "z");

  struct Seen {
    std::vector<std::string> names;
    std::vector<int> folders;
    std::vector<uint32_t> sizes;
  };
  auto collect = [](const DirEntry* e, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->names.push_back(e->name);
    s->folders.push_back(e->is_folder);
    s->sizes.push_back(e->size);
  };
  auto sorted_part = [](const Seen& s, int folder) {
    std::vector<std::string> part;
    for (size_t i = 0; i < s.names.size(); ++i) {
      if (s.folders[i] == folder) part.push_back(s.names[i]);
    }
    std::sort(part.begin(), part.end());
    return part;
  };

  Seen plain;
  char out[64];
  ASSERT_EQ(EmuSdList("/", collect, &plain, out, sizeof out, 0), FILE_OK);
  EXPECT_STREQ(out, "/");
  // Without hidden entries, four are listed: Games, the 63-character name, b.txt and zz.txt. Names
  // starting with '_' or '.' are hidden, and the pipe, the broken link and the longer names never
  // appear.
  ASSERT_EQ(plain.names.size(), 4u);
  // Folders come first, so the one visible folder is entry 0.
  EXPECT_EQ(plain.names[0], "Games");
  EXPECT_EQ(plain.folders[0], 1);
  EXPECT_EQ(sorted_part(plain, 0),
            (std::vector<std::string>{std::string(63, 'L'), "b.txt", "zz.txt"}));
  for (size_t i = 0; i < plain.names.size(); ++i) {
    if (plain.names[i] == "b.txt") {
      EXPECT_EQ(plain.sizes[i], 5u);
    }
  }

  Seen all;
  // An empty path lists the current folder, here the top, and 1 asks for hidden entries too.
  ASSERT_EQ(EmuSdList("", collect, &all, out, sizeof out, 1), FILE_OK);
  EXPECT_EQ(sorted_part(all, 1), (std::vector<std::string>{"Games", "_sys"}));
  EXPECT_EQ(sorted_part(all, 0), (std::vector<std::string>{".dot", std::string(63, 'L'),
                                                           "_hidden.txt", "b.txt", "zz.txt"}));
  // Both folders lead the full listing.
  EXPECT_TRUE(all.folders[0] && all.folders[1]);
  for (const std::string& name : all.names) {
    // &name - data() gives name's index, used to look up its folder flag.
    if (all.folders[&name - all.names.data()]) continue;
    // Every listed file, hidden or long, really opens.
    EXPECT_EQ(EmuSdOpen(0, ("/" + name).c_str(), FILE_MODE_READ), FILE_OK) << name;
  }

  // In a deep folder, only names whose whole path stays within 127 characters.
  const std::string deep = std::string(100, 'd');  // "/ddd...": 101 characters
  put(deep + "/short.txt", "");
  put(deep + "/" + std::string(26, 'f'), "");  // 128 characters with its path
  put(deep + "/" + std::string(25, 'e'), "");  // 127
  Seen inside;
  // The 128-character path is left out; the 127 one is kept.
  ASSERT_EQ(EmuSdList(("/" + deep).c_str(), collect, &inside, out, sizeof out, 0), FILE_OK);
  EXPECT_EQ(sorted_part(inside, 0), (std::vector<std::string>{std::string(25, 'e'), "short.txt"}));

  Seen none;
  // "games" matches the empty Games folder, so the call succeeds with no entries.
  EXPECT_EQ(EmuSdList("games", collect, &none, out, sizeof out, 0), FILE_OK);
  EXPECT_STREQ(out, "/games");  // the resolved card path, as it was asked
  // A file and a missing path are both no folder.
  EXPECT_EQ(EmuSdList("/b.txt", collect, &none, out, sizeof out, 0), FILE_NO_FOLDER);
  EXPECT_EQ(EmuSdList("/nothing", collect, &none, out, sizeof out, 0), FILE_NO_FOLDER);
  // The pipe is not a regular file: opening it to read reports not found, and opening it to write
  // fails.
  EXPECT_EQ(EmuSdOpen(0, "/pipe", FILE_MODE_READ), FILE_NOT_FOUND);
  EXPECT_EQ(EmuSdOpen(0, "/pipe", FILE_MODE_WRITE), FILE_FAILED);
  char tiny[4];
  // The path is cut to the 4-byte buffer: three characters and the terminator.
  EXPECT_EQ(EmuSdList("/games", collect, &none, tiny, sizeof tiny, 0), FILE_OK);
  EXPECT_STREQ(tiny, "/ga");
  EXPECT_TRUE(none.names.empty());
}

// ---- Card state, self-test and format ------------------------------------------------

TEST_F(CardTest, ACardThatIsNotUsableRefusesEveryPathOperation) {
  put("f.txt", "x");
  // With the state at test failed, every path call returns FILE_NO_CARD and Exists answers false.
  card_state = CARD_TEST_FAILED;
  char out[32];
  auto none = [](const DirEntry*, void*) {};
  EXPECT_EQ(EmuSdOpen(0, "/f.txt", FILE_MODE_READ), FILE_NO_CARD);
  EXPECT_EQ(EmuSdForEachLine("/f.txt", [](const char*, void*) { return true; }, nullptr),
            FILE_NO_CARD);
  EXPECT_EQ(EmuSdWriteFrom("/g.txt", 1, [](char*, size_t, void*) { return false; }, nullptr),
            FILE_NO_CARD);
  EXPECT_EQ(EmuSdReadFont("/f.txt", 0, [](uint8_t, const uint8_t*, void*) { return true; },
                          nullptr),
            FILE_NO_CARD);
  EXPECT_EQ(EmuSdWriteFont("/g.txt", 1, 0, [](uint8_t, uint8_t*, void*) {}, nullptr),
            FILE_NO_CARD);
  EXPECT_EQ(EmuSdList("/", none, nullptr, out, sizeof out, 0), FILE_NO_CARD);
  EXPECT_EQ(EmuSdChdir("/"), FILE_NO_CARD);
  EXPECT_EQ(EmuSdMkdir("/d"), FILE_NO_CARD);
  EXPECT_EQ(EmuSdDelete("/f.txt"), FILE_NO_CARD);
  EXPECT_EQ(EmuSdRmdir("/d"), FILE_NO_CARD);
  EXPECT_EQ(EmuSdRename("/f.txt", "/g.txt"), FILE_NO_CARD);
  EXPECT_EQ(EmuSdReplace("/f.txt", "/g.txt", 0), FILE_NO_CARD);
  EXPECT_EQ(EmuSdCopy("/f.txt", "/g.txt"), FILE_NO_CARD);
  EXPECT_FALSE(EmuSdExists("/f.txt"));
  // f.txt is still on the host: nothing was deleted, renamed or replaced.
  EXPECT_TRUE(fs::exists(host("f.txt")));
}

TEST_F(CardTest, SelfTestDecidesTheCardStateAndLeavesNoCheckFile) {
  // A current folder away from the top, to show Begin puts it back at "/".
  strcpy(card_cwd, "/somewhere");
  EXPECT_TRUE(EmuCardBegin());
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  EXPECT_STREQ(card_cwd, "/");
  // The self-test's check file is gone afterwards.
  EXPECT_FALSE(fs::exists(host("VELKACHK.TMP")));

  // The user's own file and folder of the check file's names stay as they
  // were; the check takes a name nothing holds and leaves nothing behind.
  put("velkachk.tmp", "mine");
  fs::create_directory(host("VELKACHK2.TMP"));
  EXPECT_TRUE(EmuCardBegin());
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  EXPECT_EQ(slurp(host("velkachk.tmp")), "mine");
  EXPECT_TRUE(fs::is_directory(host("VELKACHK2.TMP")));
  // Only the two user entries remain; no check file of any name is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 2);

  // A card folder that is missing fails the test; repaired, a new begin passes.
  card_folder = base_ + "/later";
  EXPECT_FALSE(EmuCardBegin());
  EXPECT_EQ(EmuCardState(), CARD_TEST_FAILED);
  fs::create_directory(card_folder);
  // Remount runs the test again on the folder that now exists.
  EmuCardRemount();
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  EXPECT_FALSE(fs::exists(card_folder + "/VELKACHK.TMP"));

  // A usable card's remount only goes back to the top.
  strcpy(card_cwd, "/x");
  EmuCardRemount();
  EXPECT_STREQ(card_cwd, "/");

  // With no card present, Begin and Format both fail and the state becomes missing.
  card_present = false;
  EXPECT_FALSE(EmuCardBegin());
  EXPECT_EQ(EmuCardState(), CARD_MISSING);
  EXPECT_FALSE(EmuCardFormat());
  EXPECT_EQ(EmuCardState(), CARD_MISSING);
}

TEST_F(CardTest, FormatEmptiesTheCardFolderButFollowsNoLinkOut) {
  put("a.txt", "a");
  put(".hidden", "h");
  put("deep/er/still/file.bin", "f");
  fs::create_directory(base_ + "/outside");
  std::ofstream(base_ + "/outside/keep.txt") << "keep";
  // A link to a folder outside, whose file must survive the format.
  fs::create_directory_symlink(base_ + "/outside", host("link"));
  // Handle 0 stays open on a.txt, to see the format close it.
  ASSERT_EQ(EmuSdOpen(0, "/a.txt", FILE_MODE_READ), FILE_OK);
  // A deep current folder, to show the format returns it to the top.
  strcpy(card_cwd, "/deep");

  EXPECT_TRUE(EmuCardFormat());
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  EXPECT_STREQ(card_cwd, "/");
  EXPECT_TRUE(fs::is_directory(card_));
  // Hidden files and nested folders go too, and so does the link itself, while its target is left
  // alone.
  EXPECT_TRUE(fs::is_empty(card_));
  EXPECT_EQ(slurp(base_ + "/outside/keep.txt"), "keep");
  // The format closed the handle.
  uint8_t buffer[4];
  uint8_t got;
  // A read on the handle the format closed ends at once.
  EXPECT_EQ(EmuSdRead(0, buffer, 4, &got), FILE_END);
}

// Sets or clears the immutable flag of a folder (nothing in it can then be
// removed, even by root); false where the file system does not allow it.
static bool set_immutable(const std::string& folder, bool on) {
  // O_DIRECTORY makes the open fail for a path that is not a folder.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // Reads the current flags first, so only the immutable bit changes.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

TEST_F(CardTest, FormatFailsWhileAnyEntryStays) {
  put("a.txt", "a");
  put("stuck/kept.txt", "k");
  put("z/z.txt", "z");
  // Where the flag cannot be set, for example without the privilege it needs, the test is skipped.
  if (!set_immutable(host("stuck"), true)) GTEST_SKIP() << "no immutable folders on this file system";
  bool formatted = EmuCardFormat();
  // Cleared straight after the format and before any check, so the folder can be removed whatever
  // the checks find.
  set_immutable(host("stuck"), false);
  // One entry that stays is enough to make the format fail.
  EXPECT_FALSE(formatted);
  EXPECT_TRUE(fs::exists(host("stuck/kept.txt")));
  EXPECT_FALSE(fs::exists(host("a.txt")));  // the erase went on past what it could not remove
  EXPECT_FALSE(fs::exists(host("z")));
  EXPECT_EQ(EmuCardState(), CARD_USABLE);  // the card itself still works
}

TEST_F(CardTest, FormatNeverErasesHomeOrAnythingAboveIt) {
  std::string home = base_ + "/card/home";  // the card folder holds the home folder
  fs::create_directories(home);
  std::ofstream(home + "/precious.txt") << "p";
  put("beside.txt", "b");
  const char* old_home = getenv("HOME");
  std::string saved = old_home ? old_home : "";
  // HOME now points at the folder inside the card.
  setenv("HOME", home.c_str(), 1);

  struct Case {
    std::string folder;
    const char* why;
    bool format;  // also run the whole format (its self-test writes a check file)
  } cases[] = {
      {home, "the home folder", true},
      {card_, "a folder holding the home folder", true},
      {base_, "two levels above it", true},
      {"relative/card", "a relative path", false},
      {"", "no folder", false},
  };
  // The erase refuses every folder. The first three cases also refuse the whole format; the
  // relative and empty ones run the erase alone.
  for (const Case& c : cases) {
    card_folder = c.folder;
    EXPECT_FALSE(EmuCardErase()) << c.why;
    if (c.format) {
      EXPECT_FALSE(EmuCardFormat()) << c.why;
    }
  }
  // HOME is put back, or unset if it had none, so later tests see the environment as before.
  if (old_home) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  // home's file and the file beside it survived every attempt.
  EXPECT_EQ(slurp(home + "/precious.txt"), "p");
  EXPECT_EQ(slurp(host("beside.txt")), "b");
}

// Asked without erasing, so a guard that failed here would remove nothing. The
// home folder is put where it cannot also cover the root and /tmp.
TEST_F(CardTest, ProtectedFoldersAreKnownWithoutErasingAnything) {
  const char* old_home = getenv("HOME");
  std::string saved = old_home ? old_home : "";
  // Points HOME at a folder that does not exist, so none of the paths below lies under it.
  setenv("HOME", "/velka-no-such-home", 1);
  // The root, /tmp with or without a trailing slash, an empty or relative path, and a missing
  // folder are all protected.
  for (const char* path : {"/", "//", "/tmp", "/tmp/", "", "tmp", "/velka-no-such-folder"})
    EXPECT_TRUE(EmuCardFolderProtected(path)) << path;
  // The card folder is not protected.
  EXPECT_FALSE(EmuCardFolderProtected(card_));

  std::string home = base_ + "/home";
  fs::create_directories(home);
  // A link to home, which must resolve to it.
  fs::create_directory_symlink(home, base_ + "/home-link");
  setenv("HOME", home.c_str(), 1);
  // home, its parent base_, a link to it and home with a trailing slash are all protected. The
  // card folder beside home under base_ still is not.
  for (const std::string& path : {home, base_, base_ + "/home-link", home + "/"})
    EXPECT_TRUE(EmuCardFolderProtected(path)) << path;
  EXPECT_FALSE(EmuCardFolderProtected(card_));
  if (old_home) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}
