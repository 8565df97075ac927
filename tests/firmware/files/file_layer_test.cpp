// The file layer over the real SD: drive on a temporary card, with a drive in
// memory standing in for NET:.
#include "firmware/files/file_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/card_fixture.h"
#include "tests/support/memory_drive.h"

namespace fs = std::filesystem;

// Tests the file layer by calling its public functions against a temporary SD card folder and an
// in-memory drive put in the NET: slot, then checking host files, the memory drive's file map and
// its log of calls. Each fixture test starts with a fresh card, a reset memory drive and SD: as
// the current drive. Teardown closes every handle and puts back the real network ops, so later
// tests see the normal drive table. Several tests copy memory_drive::ops and replace single
// entries to force failures. Coverage runs from handles and prefixes through listings, renames,
// replaces and scratch names to whole-file writers, copies and reset.
class FileLayerTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // The memory drive is reset before its ops are installed, so no calls or files carry over from
    // an earlier test.
    memory_drive::reset();
    file_drives[DRIVE_NET] = &memory_drive::ops;
    // This forgets any handles and makes SD: current, as the reset test further down checks.
    file_layer_reset(DRIVE_SD);
  }
  void TearDown() override {
    // Handles are closed while the memory drive is still installed, so files opened on NET: during
    // the test are closed through the ops that opened them.
    file_close_all();
    file_drives[DRIVE_NET] = &net_drive_ops;
    file_layer_reset(DRIVE_SD);
    CardTest::TearDown();
  }
  // Matches a whole logged entry exactly, for example "mkdir /two"; a call with other arguments
  // does not count.
  bool called(const std::string& call) const {
    return std::find(memory_drive::calls.begin(), memory_drive::calls.end(), call) !=
           memory_drive::calls.end();
  }
};

TEST(FileErrorText, WordsForEveryResult) {
  // Indexed by FileResult code from 0 to 12. Success has empty text, and codes 1, 8 and 12 share
  // the same general wording.
  const char* words[] = {"",
                         "it could not be done",
                         "not found",
                         "already there",
                         "no such folder",
                         "a folder is already there",
                         "no card",
                         "not a name it takes",
                         "it could not be done",
                         "no answer",
                         "stopped",
                         "not allowed",
                         "it could not be done"};
  for (int code = 0; code <= 12; ++code) EXPECT_STREQ(file_error_text(FileResult(code)), words[code]);
}

TEST_F(FileLayerTest, HandlesAreCheckedAndShared) {
  put("a.txt", "A");
  put("b.txt", "B");
  // Handle 14 is past the last handle, so it is refused before the path is used.
  EXPECT_EQ(file_open(14, "SD:/a.txt", FILE_MODE_READ), FILE_BAD_NAME);
  EXPECT_EQ(file_free_handle(), 0);
  // Handles 0 to 11 are for applications; once all twelve are taken, the free-handle search falls
  // back to HANDLE_GENERAL.
  for (uint8_t h = 0; h < 12; ++h) ASSERT_EQ(file_open(h, "/a.txt", FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(file_free_handle(), HANDLE_GENERAL);
  EXPECT_EQ(file_open(HANDLE_GENERAL, "/a.txt", FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(file_open(HANDLE_STREAM, "/a.txt", FILE_MODE_READ), FILE_OK);
  // Fourteen bits: the twelve application handles, then HANDLE_GENERAL (bit 12) and HANDLE_STREAM
  // (bit 13).
  EXPECT_EQ(file_open_mask, 0x3FFF);
  EXPECT_EQ(file_close(3), FILE_OK);
  // The lowest free handle is returned, so closing 3 makes it the next choice.
  EXPECT_EQ(file_free_handle(), 3);

  // Opening a handle that is open closes the old file first, even when the new
  // open is refused.
  EXPECT_EQ(file_open(0, "/missing", FILE_MODE_READ), FILE_NOT_FOUND);
  EXPECT_FALSE(file_open_mask & 1);
  // A plain path takes the current drive, SD:.
  ASSERT_EQ(file_open(0, "/c.txt", FILE_MODE_WRITE), FILE_OK);
  EXPECT_EQ(file_println(0, "first"), FILE_OK);
  // Reopening handle 0 closes the file being written, so "first" reaches the card with the "\n"
  // that println adds.
  ASSERT_EQ(file_open(0, "sd:/b.txt", FILE_MODE_READ), FILE_OK);
  uint8_t buffer[8];
  uint8_t got;
  EXPECT_EQ(file_read(0, buffer, sizeof buffer, &got), FILE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "B");
  EXPECT_EQ(slurp(host("c.txt")), "first\n");

  file_close_all();
  EXPECT_EQ(file_open_mask, 0);
  // Handle 5 was closed by file_close_all, so the read reports the end of the file.
  EXPECT_EQ(file_read(5, buffer, 1, &got), FILE_END);
}

TEST_F(FileLayerTest, HandlesThatAreNotOpen) {
  put("a.txt", "A");
  ASSERT_EQ(file_open(2, "/a.txt", FILE_MODE_READ), FILE_OK);
  ASSERT_EQ(file_close(2), FILE_OK);
  // Closing a handle that is already closed is not an error.
  EXPECT_EQ(file_close(2), FILE_OK);
  // A closed handle (2) and out-of-range ones (14, 255) must all behave alike. Reads clear their
  // outputs and report the end, writes and seeks fail, and available reports zero bytes with
  // FILE_OK.
  for (uint8_t h : {uint8_t(2), uint8_t(14), uint8_t(255)}) {
    uint8_t buffer[4];
    uint8_t got = 7;
    EXPECT_EQ(file_read(h, buffer, 4, &got), FILE_END);
    EXPECT_EQ(got, 0);
    char line[8] = "junk";
    EXPECT_EQ(file_read_line(h, line, sizeof line), FILE_END);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(file_write(h, buffer, 4), FILE_FAILED);
    EXPECT_EQ(file_println(h, "x"), FILE_FAILED);
    EXPECT_EQ(file_seek(h, 0), FILE_FAILED);
    EXPECT_EQ(file_rewind(h), FILE_FAILED);
    uint32_t n = 9;
    EXPECT_EQ(file_available(h, &n), FILE_OK);
    EXPECT_EQ(n, 0u);
  }
}

TEST_F(FileLayerTest, PrefixesChooseTheDriveInAnyLetterCase) {
  EXPECT_EQ(make_folder("sd:/one"), FILE_OK);
  EXPECT_TRUE(fs::is_directory(host("one")));
  EXPECT_EQ(make_folder("Net:/two"), FILE_OK);
  EXPECT_TRUE(called("mkdir /two"));
  // Without a prefix the current drive is used, and nothing reaches the memory drive.
  EXPECT_EQ(make_folder("plain"), FILE_OK);  // the current drive: SD:
  EXPECT_TRUE(fs::is_directory(host("plain")));
  // Set directly, so later plain names go to NET: without a change_folder call.
  current_drive = DRIVE_NET;
  EXPECT_EQ(file_delete("gone"), FILE_OK);
  EXPECT_TRUE(called("delete gone"));
  EXPECT_EQ(file_open(1, "NET:/f", FILE_MODE_WRITE), FILE_OK);
  // Each open handle remembers its drive, so later calls on it go to that drive whatever the
  // current drive is.
  EXPECT_EQ(file_drive[1], DRIVE_NET);
  EXPECT_EQ(file_println(1, "to net"), FILE_OK);
  EXPECT_TRUE(called("println to net"));

  // A prefix with nothing after it names no file.
  auto lines = [](const char*, void*) { return true; };
  auto producer = [](char*, size_t, void*) { return false; };
  auto glyphs = [](uint8_t, const uint8_t*, void*) { return true; };
  auto font = [](uint8_t, uint8_t*, void*) {};
  for (const char* bare : {"SD:", "NET:", "", "net:"}) {
    EXPECT_EQ(file_open(0, bare, FILE_MODE_READ), FILE_BAD_NAME) << bare;
    EXPECT_EQ(file_delete(bare), FILE_BAD_NAME) << bare;
    EXPECT_EQ(make_folder(bare), FILE_BAD_NAME) << bare;
    EXPECT_EQ(remove_folder(bare), FILE_BAD_NAME) << bare;
    EXPECT_EQ(file_for_each_line(bare, lines, nullptr), FILE_BAD_NAME) << bare;
    EXPECT_EQ(file_write_lines(bare, 1, producer, nullptr), FILE_BAD_NAME) << bare;
    EXPECT_EQ(file_read_font(bare, 0, glyphs, nullptr), FILE_BAD_NAME) << bare;
    EXPECT_EQ(file_write_font(bare, 1, 0, font, nullptr), FILE_BAD_NAME) << bare;
  }
  // The same call with a real name after the prefix reaches the drive, so the refusals above come
  // from the name alone.
  EXPECT_EQ(file_read_font("NET:/f.chr", 0, glyphs, nullptr), FILE_OK);
  EXPECT_TRUE(called("read_font /f.chr"));
}

TEST_F(FileLayerTest, ListingWritesThePrefixAndTheFolder) {
  put("Games/x.txt", "x");
  put("Games/_y.txt", "y");
  std::vector<std::string> names;
  auto collect = [](const DirEntry* e, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(e->name);
  };
  char out[32];
  // Without a slash after the prefix, the name still counts from the root. The folder is written
  // back as the caller spelled it, in lower case.
  ASSERT_EQ(list_folder("SD:games", collect, &names, out, sizeof out), FILE_OK);
  EXPECT_STREQ(out, "SD:/games");
  // list_folder hides names that start with '_'; list_folder_all below shows them.
  EXPECT_EQ(names, (std::vector<std::string>{"x.txt"}));
  names.clear();
  ASSERT_EQ(list_folder_all("SD:/Games", collect, &names, out, sizeof out), FILE_OK);
  // Sorted because the order of a directory listing is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_y.txt", "x.txt"}));

  // The bare prefix lists the drive's current folder.
  ASSERT_EQ(change_folder("SD:/games"), FILE_OK);
  names.clear();
  ASSERT_EQ(list_folder("SD:", collect, &names, out, sizeof out), FILE_OK);
  EXPECT_STREQ(out, "SD:/games");
  EXPECT_EQ(names.size(), 1u);

  // The memory drive reports "/listed" as its current folder, so that text goes after the prefix.
  ASSERT_EQ(list_folder_all("NET:", collect, &names, out, sizeof out), FILE_OK);
  EXPECT_STREQ(out, "NET:/listed");
  EXPECT_TRUE(called("list_all "));
  EXPECT_EQ(list_folder("NET:/x", collect, &names, out, sizeof out), FILE_OK);
  EXPECT_TRUE(called("list /x"));

  // The listed path must fit in the caller's buffer with room for its end. Three bytes are too few
  // for the card root, four are enough. On NET:, four bytes cannot hold "NET:/listed".
  EXPECT_EQ(list_folder("SD:/", collect, &names, out, 3), FILE_BAD_NAME);
  EXPECT_EQ(list_folder("SD:/", collect, &names, out, 4), FILE_OK);
  EXPECT_EQ(list_folder("NET:/", collect, &names, out, 4), FILE_BAD_NAME);
}

TEST_F(FileLayerTest, ChangeFolderSwitchesDrivesAndMountsTheCardAgain) {
  fs::create_directory(host("games"));
  // A bare prefix only switches the drive and makes no call to it.
  ASSERT_EQ(change_folder("NET:"), FILE_OK);
  EXPECT_EQ(current_drive, DRIVE_NET);
  EXPECT_TRUE(memory_drive::calls.empty());
  ASSERT_EQ(change_folder("NET:/GAMES"), FILE_OK);
  EXPECT_TRUE(called("chdir /GAMES"));
  ASSERT_EQ(change_folder("SD:"), FILE_OK);
  EXPECT_EQ(current_drive, DRIVE_SD);
  // A missing folder is refused with its own result, not a general failure.
  EXPECT_EQ(change_folder("SD:/nothing"), FILE_NO_FOLDER);

  // A card whose test failed is tried again, and refused while it stays broken.
  current_drive = DRIVE_NET;
  // A card marked as failed its test is mounted again on a change to SD:. Once that works it is
  // usable again, and the folder is set.
  card_state = CARD_TEST_FAILED;
  ASSERT_EQ(change_folder("sd:/games"), FILE_OK);
  EXPECT_EQ(EmuCardState(), CARD_USABLE);
  EXPECT_EQ(current_drive, DRIVE_SD);
  EXPECT_STREQ(card_cwd, "/games");

  current_drive = DRIVE_NET;
  // With no card, the change is refused and the current drive stays as it was.
  card_present = false;
  card_state = CARD_MISSING;
  EXPECT_EQ(change_folder("SD:"), FILE_NO_CARD);
  EXPECT_EQ(current_drive, DRIVE_NET);
}

TEST_F(FileLayerTest, RenameStaysOnOneDrive) {
  put("a.txt", "a");
  // A rename across drives, or with a bare prefix on either side, is refused.
  EXPECT_EQ(file_rename("SD:/a.txt", "NET:/b"), FILE_BAD_NAME);
  EXPECT_EQ(file_rename("SD:", "b"), FILE_BAD_NAME);
  EXPECT_EQ(file_rename("SD:/a.txt", "SD:"), FILE_BAD_NAME);
  // A plain target follows the source's drive, not the current drive.
  EXPECT_EQ(file_rename("NET:/a", "b"), FILE_OK);  // the current drive is SD:
  EXPECT_TRUE(called("rename /a b"));
  EXPECT_EQ(file_rename("/a.txt", "sd:b.txt"), FILE_OK);
  EXPECT_TRUE(fs::exists(host("b.txt")));
}

TEST_F(FileLayerTest, ReplaceInOneStepOnTheCardDeletesTheNewFileOnlyOnFailure) {
  put("a.tmp", "new");
  put("a.txt", "old");
  // Both names must be on the same drive.
  EXPECT_EQ(file_replace("SD:/a.tmp", "NET:/a.txt"), FILE_BAD_NAME);
  EXPECT_EQ(file_replace("SD:/a.tmp", "a.txt"), FILE_OK);
  EXPECT_EQ(slurp(host("a.txt")), "new");
  EXPECT_FALSE(fs::exists(host("a.tmp")));
  // A folder in the way: the old one stays, the new file is not left behind.
  put("b.tmp", "new");
  // A folder where the old file would be: the replace stops, and the new file is deleted.
  fs::create_directory(host("b.txt"));
  EXPECT_EQ(file_replace("/b.tmp", "/b.txt"), FILE_FOLDER_EXISTS);
  EXPECT_TRUE(fs::is_directory(host("b.txt")));
  EXPECT_FALSE(fs::exists(host("b.tmp")));
}

TEST_F(FileLayerTest, RenameOverKeepsItsSourceOnEveryFailure) {
  put("in/c.txt", "moved");
  put("c.txt", "old");
  fs::create_directory(host("d.txt"));
  // A folder in the way and a missing target folder both fail, and the source stays in place for
  // both.
  EXPECT_EQ(file_rename_over("SD:/in/c.txt", "/d.txt"), FILE_FOLDER_EXISTS);
  EXPECT_EQ(file_rename_over("SD:/in/c.txt", "/none/c.txt"), FILE_FAILED);
  EXPECT_EQ(slurp(host("in/c.txt")), "moved");
  EXPECT_TRUE(fs::is_directory(host("d.txt")));
  EXPECT_EQ(slurp(host("c.txt")), "old");
  // The target's name matches the existing file without regard to letter case.
  EXPECT_EQ(file_rename_over("SD:/in/c.txt", "/C.TXT"), FILE_OK);
  EXPECT_EQ(slurp(host("c.txt")), "moved");  // the card's own spelling stays
  EXPECT_FALSE(fs::exists(host("in/c.txt")));
}

// NET: here is the drive in memory, which has no one-step replace.
TEST_F(FileLayerTest, ReplaceInTwoStepsKeepsTheNewFileWhenItIsTheOnlyCopy) {
  // Static so that the captureless lambdas below can read them and still convert to the drive's
  // plain function pointers.
  static FileResult delete_result, rename_result;
  DriveOps two_step = memory_drive::ops;
  // Only the old file's delete is told how to end; the new file's always goes.
  two_step.remove = [](const char* p) -> FileResult {
    memory_drive::calls.push_back(std::string("delete ") + p);
    // Only the old file "t" gets the delete result under test. Any other path is deleted with
    // FILE_OK.
    FileResult r = std::string(p) == "t" ? delete_result : FileResult(FILE_OK);
    if (r == FILE_OK) memory_drive::files.erase(p);
    return r;
  };
  two_step.rename = [](const char* a, const char* b) -> FileResult {
    memory_drive::calls.push_back(std::string("rename ") + a + " " + b);
    if (rename_result != FILE_OK) return rename_result;
    memory_drive::files[b] = memory_drive::files[a];
    memory_drive::files.erase(a);
    return FILE_OK;
  };
  file_drives[DRIVE_NET] = &two_step;
  struct Case {
    FileResult delete_result, rename_result, expected;
    const char* target_after;  // nullptr: gone
    bool new_file_kept;
  } cases[] = {
      {FILE_OK, FILE_OK, FILE_OK, "new", false},
      {FILE_NOT_FOUND, FILE_OK, FILE_OK, "new", false},       // nothing was there
      {FILE_FAILED, FILE_OK, FILE_FAILED, "old", false},      // the old file stays
      {FILE_OK, FILE_FAILED, FILE_FAILED, nullptr, true},     // old gone: keep the new
      {FILE_NOT_FOUND, FILE_FAILED, FILE_FAILED, "old", false},
  };
  // A rename over another file takes the same steps but keeps its source
  // whenever it fails: that is the user's file, not a scratch copy.
  for (bool scratch : {true, false}) {
    for (const Case& c : cases) {
      memory_drive::reset();
      memory_drive::files["t.tmp"] = "new";
      memory_drive::files["t"] = "old";
      delete_result = c.delete_result;
      rename_result = c.rename_result;
      // The same table runs through file_replace and file_rename_over. The target "t" has no
      // prefix, so it follows the source onto NET:.
      EXPECT_EQ((scratch ? file_replace : file_rename_over)("NET:t.tmp", "t"), c.expected);
      // The old file goes first; no rename after a delete that failed.
      ASSERT_FALSE(memory_drive::calls.empty());
      EXPECT_EQ(memory_drive::calls[0], "delete t");
      const auto& calls = memory_drive::calls;
      // The rename must happen exactly once after any delete that did not fail, including a delete
      // that found nothing, and never after one that failed.
      bool renamed = std::count(calls.begin(), calls.end(), "rename t.tmp t") == 1;
      EXPECT_EQ(renamed, c.delete_result != FILE_FAILED);
      if (c.target_after) EXPECT_EQ(memory_drive::files["t"], c.target_after);
      else EXPECT_FALSE(memory_drive::files.count("t"));
      // For file_rename_over the source stays whenever the result is not FILE_OK. For file_replace
      // the fourth row alone keeps it: the old file is already gone, so the new one is the only
      // copy.
      bool kept = scratch ? c.new_file_kept : c.expected != FILE_OK;
      EXPECT_EQ(memory_drive::files.count("t.tmp") != 0, kept)
          << int(c.delete_result) << " " << int(c.rename_result) << " scratch " << scratch;
    }
    // Nothing to put in the old file's place: it is not deleted.
    memory_drive::reset();
    memory_drive::files["t"] = "old";
    delete_result = rename_result = FILE_OK;
    // A missing source is found before any logged drive call, so the old file is not deleted.
    EXPECT_EQ((scratch ? file_replace : file_rename_over)("NET:t.tmp", "t"), FILE_NOT_FOUND);
    EXPECT_EQ(memory_drive::files["t"], "old");
    EXPECT_TRUE(memory_drive::calls.empty());
  }
}

// Lines "one" and "two", for the line writers.
bool two_lines(char* buffer, size_t size, void* user) {
  // The user pointer counts the lines already given. It yields "one", then "two", then false to
  // end the file; snprintf trims a line to the buffer size.
  int& given = *static_cast<int*>(user);
  if (given == 2) return false;
  snprintf(buffer, size, "%s", given++ == 0 ? "one" : "two");
  return true;
}

TEST_F(FileLayerTest, LineAndGlyphWritersReplaceAWholeFileOrNothing) {
  int given = 0;
  // Over an existing file; a file that bears the scratch file's name (a user's,
  // or one a stop left behind) stays as it is.
  put("PHONE.TRM", "old\r\n");
  put("_SAVE.TMP", "mine");
  // The 1 allows an existing file to be overwritten; the 0 further down refuses one.
  EXPECT_EQ(file_write_lines("SD:/PHONE.TRM", 1, two_lines, &given), FILE_OK);
  EXPECT_EQ(slurp(host("PHONE.TRM")), "one\r\ntwo\r\n");
  // _SAVE.TMP was taken, so the writer used another scratch name and left the user's file as it
  // was.
  EXPECT_EQ(slurp(host("_SAVE.TMP")), "mine");
  // A file that bears the temporary name itself, and a glyph file in a folder.
  given = 0;
  put("own/_save.tmp", "old");
  EXPECT_EQ(file_write_lines("own/_save.tmp", 1, two_lines, &given), FILE_OK);
  EXPECT_EQ(slurp(host("own/_save.tmp")), "one\r\ntwo\r\n");
  // One entry afterwards means no scratch file was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(host("own")), fs::directory_iterator()), 1);
  put("fonts/A.CHR", "old");
  auto glyph = [](uint8_t g, uint8_t* rows, void*) { memset(rows, g, 8); };
  // Glyphs 254 and 255 are written, each as eight rows filled with the glyph's number: eight 0xFE
  // bytes, then eight 0xFF bytes, sixteen in all.
  EXPECT_EQ(file_write_font("SD:/fonts/A.CHR", 1, 254, glyph, nullptr), FILE_OK);
  EXPECT_EQ(slurp(host("fonts/A.CHR")), std::string(8, '\xFE') + std::string(8, '\xFF'));
  EXPECT_EQ(std::distance(fs::directory_iterator(host("fonts")), fs::directory_iterator()), 1);
  // Refusals as before: an existing file without overwrite, a folder in the way.
  given = 0;
  EXPECT_EQ(file_write_lines("SD:/PHONE.TRM", 0, two_lines, &given), FILE_EXISTS);
  fs::create_directory(host("dir"));
  // Unlike file_replace, a folder in the way here gives FILE_FAILED, and the folder stays.
  EXPECT_EQ(file_write_font("SD:/dir", 1, 254, glyph, nullptr), FILE_FAILED);
  EXPECT_TRUE(fs::is_directory(host("dir")));
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(card_)) top.push_back(e.path().filename());
  std::sort(top.begin(), top.end());
  // The card root holds only what the test made, so none of the refusals left a scratch file.
  EXPECT_EQ(top, (std::vector<std::string>{"PHONE.TRM", "_SAVE.TMP", "dir", "fonts", "own"}));

  // A drive without a one-step replace (NET: here): a writer that fails
  // leaves the old file; one that finishes takes its place.
  static bool writer_fails;
  DriveOps lines_drive = memory_drive::ops;
  lines_drive.write_lines = [](const char* p, uint8_t, LineProducer producer, void* user) -> FileResult {
    memory_drive::calls.push_back(std::string("write_lines ") + p);
    char line[256];
    std::string& file = memory_drive::files[p];
    // The scratch file is emptied first, so only the lines written now end up in it.
    file.clear();
    while (producer(line, sizeof line, user)) {
      // Failing after the first line leaves a partly written scratch file for the layer to throw
      // away.
      if (writer_fails) return FILE_NO_ANSWER;
      file += line + std::string("\r\n");
    }
    return FILE_OK;
  };
  lines_drive.rename = [](const char* a, const char* b) -> FileResult {
    memory_drive::calls.push_back(std::string("rename ") + a + " " + b);
    memory_drive::files[b] = memory_drive::files[a];
    memory_drive::files.erase(a);
    return FILE_OK;
  };
  file_drives[DRIVE_NET] = &lines_drive;
  for (bool fails : {true, false}) {
    memory_drive::reset();
    memory_drive::files["/b/t"] = "old";
    writer_fails = fails;
    given = 0;
    EXPECT_EQ(file_write_lines("NET:/b/t", 1, two_lines, &given), fails ? FILE_NO_ANSWER : FILE_OK);
    EXPECT_EQ(memory_drive::files["/b/t"], fails ? "old" : "one\r\ntwo\r\n");
    // Both when the writer fails and when it finishes, no scratch file remains in the target's
    // folder.
    EXPECT_FALSE(memory_drive::files.count("/b/_SAVE.TMP")) << fails;
    // The lines went to a scratch name in the target's own folder, never straight into the target.
    EXPECT_EQ(called("write_lines /b/_SAVE.TMP"), true);
  }
}

TEST(ScratchNames, ANumberGoesBeforeTheExtension) {
  struct Case {
    const char* base;
    unsigned n;
    const char* want;
  } cases[] = {{"hexsave.tmp", 0, "hexsave.tmp"}, {"hexsave.tmp", 1, "hexsave2.tmp"},
               {"_SAVE.TMP", 98, "_SAVE99.TMP"},  {"NOEXT", 1, "NOEXT2"},
               {".tmp", 2, ".tmp3"},              {"a.b.c", 9, "a.b10.c"}};
  for (const Case& c : cases) {
    char out[32];
    ASSERT_TRUE(file_scratch_name(c.base, c.n, out, sizeof out)) << c.base;
    EXPECT_STREQ(out, c.want);
  }
  char small[12];
  // "_SAVE9.TMP" is ten characters; with its end it needs eleven bytes, and twelve are given.
  EXPECT_TRUE(file_scratch_name("_SAVE.TMP", 8, small, sizeof small));    // "_SAVE9.TMP"
  // "_SAVE10.TMP" is eleven characters and needs twelve bytes, so eleven are refused.
  EXPECT_FALSE(file_scratch_name("_SAVE.TMP", 9, small, 11));             // "_SAVE10.TMP" and its end
}

TEST_F(FileLayerTest, ScratchFilesTakeOnlyNamesNothingHolds) {
  put("dir/s.tmp", "mine");
  put("dir/target.txt", "old");
  // A folder holds S2.TMP, and names match in any letter case, so the second choice is taken and
  // the third, s3.tmp, is used.
  fs::create_directory(host("dir/S2.TMP"));
  char out[64];
  ASSERT_EQ(file_open_scratch(4, "SD:/dir/target.txt", "s.tmp", out, sizeof out), FILE_OK);
  // The chosen name comes back as a full path with its drive prefix.
  EXPECT_STREQ(out, "SD:/dir/s3.tmp");
  EXPECT_EQ(file_drive[4], DRIVE_SD);
  EXPECT_EQ(file_println(4, "new"), FILE_OK);
  EXPECT_EQ(file_close(4), FILE_OK);
  EXPECT_EQ(slurp(host("dir/s3.tmp")), "new\n");
  EXPECT_EQ(slurp(host("dir/s.tmp")), "mine");
  EXPECT_EQ(slurp(host("dir/target.txt")), "old");  // tried, not touched
  EXPECT_TRUE(fs::is_directory(host("dir/S2.TMP")));

  // Never the target's own name, in any letter case.
  fs::create_directory(host("new"));
  // s.tmp would match the target S.TMP in letter case only, so it is passed over.
  ASSERT_EQ(file_open_scratch(4, "SD:/new/S.TMP", "s.tmp", out, sizeof out), FILE_OK);
  EXPECT_STREQ(out, "SD:/new/s2.tmp");
  file_close(4);

  // Refused before anything is made: a folder where the file goes, a missing
  // folder, no room for the path.
  fs::create_directory(host("dir/sub"));
  // A folder where the file goes, a missing folder, and a buffer too small for the prefixed path
  // are all refused.
  EXPECT_EQ(file_open_scratch(4, "SD:/dir/sub", "s.tmp", out, sizeof out), FILE_FAILED);
  EXPECT_EQ(file_open_scratch(4, "SD:/none/x", "s.tmp", out, sizeof out), FILE_FAILED);
  EXPECT_EQ(file_open_scratch(4, "SD:/dir/target.txt", "s.tmp", out, 12), FILE_BAD_NAME);
  // Five entries: s.tmp, target.txt, S2.TMP, s3.tmp and sub. The refusals created nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(host("dir")), fs::directory_iterator()), 5);
  EXPECT_FALSE(file_open_mask & (1u << 4));

  // On a drive of exclusive creation (NET: here) and on one without it.
  DriveOps without = memory_drive::ops;
  // With no create entry, the layer must pick a free name some other way.
  without.create = nullptr;
  for (const DriveOps* ops : {&memory_drive::ops, static_cast<const DriveOps*>(&without)}) {
    memory_drive::reset();
    file_drives[DRIVE_NET] = ops;
    memory_drive::files["n/s.tmp"] = "mine";
    ASSERT_EQ(file_open_scratch(6, "NET:n/t", "s.tmp", out, sizeof out), FILE_OK);
    EXPECT_STREQ(out, "NET:n/s2.tmp");
    EXPECT_EQ(file_drive[6], DRIVE_NET);
    EXPECT_EQ(memory_drive::files["n/s.tmp"], "mine");
    // Exclusive create is tried on the base name only when the drive has it; it fails because that
    // name exists, and the next name is tried.
    EXPECT_EQ(called("create n/s.tmp"), ops == &memory_drive::ops);
    file_close(6);
    // Every name taken.
    for (unsigned n = 0; n < FILE_SCRATCH_TRIES; ++n) {
      char name[16];
      file_scratch_name("s.tmp", n, name, sizeof name);
      memory_drive::files[std::string("n/") + name] = "x";
    }
    EXPECT_EQ(file_open_scratch(6, "NET:n/t", "s.tmp", out, sizeof out), FILE_EXISTS);
  }
}

// The save callback writes into the handle it is given. A null user makes it fail, to test the
// failure path. The length is cut to a uint8_t.
FileResult write_new(uint8_t handle, void* user) {
  const char* text = static_cast<const char*>(user);
  if (text == nullptr) return FILE_FAILED;
  return file_write(handle, reinterpret_cast<const uint8_t*>(text), uint8_t(strlen(text)));
}

TEST_F(FileLayerTest, AWholeSaveKeepsThePermissionBitsOrTheOldFile) {
  put("run.sh", "old");
  fs::permissions(host("run.sh"), fs::perms(0751));
  // When the writer fails, the old file is left as it was.
  EXPECT_EQ(file_save_whole("SD:/run.sh", "x.tmp", 3, write_new, nullptr), FILE_FAILED);
  EXPECT_EQ(slurp(host("run.sh")), "old");
  EXPECT_EQ(file_save_whole("SD:/run.sh", "x.tmp", 3, write_new, const_cast<char*>("new")), FILE_OK);
  EXPECT_EQ(slurp(host("run.sh")), "new");
  // The new file gets the old file's permission bits.
  EXPECT_EQ(fs::status(host("run.sh")).permissions() & fs::perms::mask, fs::perms(0751));
  // Only run.sh remains, so the scratch file was renamed into place or deleted.
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 1);
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(FileLayerTest, CopiesWithinAndAcrossDrives) {
  std::string data(700, 'd');
  // Bytes of i * 7, wrapping past 255, so a piece that is lost or out of order changes the
  // contents.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  put("src.bin", data);
  EXPECT_EQ(file_copy("SD:/src.bin", "SD:/same.bin"), FILE_OK);
  EXPECT_EQ(slurp(host("same.bin")), data);

  // A plain target takes the current drive, so this crosses onto NET:.
  current_drive = DRIVE_NET;
  // The copy goes through HANDLE_GENERAL and closes it on both drives after.
  ASSERT_EQ(file_copy("SD:/src.bin", "b"), FILE_OK);
  EXPECT_EQ(memory_drive::files["b"], data);
  EXPECT_FALSE(memory_drive::handles[HANDLE_GENERAL].open);
  EXPECT_EQ(file_open_mask, 0);

  // Back onto the card.
  ASSERT_EQ(file_copy("NET:b", "SD:/back.bin"), FILE_OK);
  EXPECT_EQ(slurp(host("back.bin")), data);

  // An existing target is left alone.
  memory_drive::files["kept"] = "old";
  // An existing target is refused, not overwritten.
  EXPECT_EQ(file_copy("SD:/src.bin", "NET:kept"), FILE_EXISTS);
  EXPECT_EQ(memory_drive::files["kept"], "old");

  EXPECT_EQ(file_copy("SD:/missing", "NET:m"), FILE_NOT_FOUND);
  EXPECT_FALSE(memory_drive::files.count("m"));
  EXPECT_EQ(file_copy("SD:", "NET:m"), FILE_BAD_NAME);
}

TEST_F(FileLayerTest, FailedCopiesAcrossDrivesLeaveNoTarget) {
  put("src.bin", std::string(600, 's'));
  memory_drive::fail_write_after = 1;  // the second piece fails
  EXPECT_EQ(file_copy("SD:/src.bin", "NET:t1"), FILE_FAILED);
  EXPECT_FALSE(memory_drive::files.count("t1"));

  memory_drive::reset();
  memory_drive::claim_size_extra = 1;  // the source said it was longer than it read
  memory_drive::files["n"] = "net";
  EXPECT_EQ(file_copy("NET:n", "SD:/short.bin"), FILE_FAILED);
  EXPECT_FALSE(fs::exists(host("short.bin")));

  memory_drive::reset();
  // A close that fails counts as a failed copy too, and the half-made target is removed.
  memory_drive::fail_close = true;
  EXPECT_EQ(file_copy("SD:/src.bin", "NET:t2"), FILE_FAILED);
  EXPECT_FALSE(memory_drive::files.count("t2"));

  // Handle 12 held by an application: the copy does not take it away.
  memory_drive::reset();
  put("mine.txt", "mine");
  // With HANDLE_GENERAL held, the copy fails rather than closing the application's file, which can
  // still be read after.
  ASSERT_EQ(file_open(HANDLE_GENERAL, "SD:/mine.txt", FILE_MODE_READ), FILE_OK);
  EXPECT_EQ(file_copy("SD:/src.bin", "NET:t3"), FILE_FAILED);
  EXPECT_FALSE(memory_drive::files.count("t3"));
  uint8_t buffer[8];
  uint8_t got;
  EXPECT_EQ(file_read(HANDLE_GENERAL, buffer, sizeof buffer, &got), FILE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "mine");
}

TEST_F(FileLayerTest, ResetForgetsHandlesWithoutClosingThem) {
  ASSERT_EQ(file_open(4, "/w.txt", FILE_MODE_WRITE), FILE_OK);
  current_drive = DRIVE_NET;
  // The reset clears the open mask and restores SD: as current without closing anything.
  file_layer_reset(DRIVE_SD);
  EXPECT_EQ(current_drive, DRIVE_SD);
  EXPECT_EQ(file_open_mask, 0);
  EXPECT_NE(sd_handles[4].file, nullptr);  // the drive still holds it
}

TEST_F(FileLayerTest, NetWithoutANetworkDriveIsNotThere) {
  file_drives[DRIVE_NET] = &net_drive_ops;
  char out[16];
  auto none = [](const DirEntry*, void*) {};
  // The real network ops with no network answer nothing. No handle is marked open, and the current
  // drive stays SD:.
  EXPECT_EQ(file_open(0, "NET:/a", FILE_MODE_READ), FILE_NO_ANSWER);
  EXPECT_EQ(file_open_mask, 0);
  EXPECT_EQ(make_folder("NET:/a"), FILE_NO_ANSWER);
  EXPECT_EQ(list_folder("NET:/", none, nullptr, out, sizeof out), FILE_NO_ANSWER);
  EXPECT_EQ(change_folder("NET:/a"), FILE_NO_ANSWER);
  EXPECT_EQ(current_drive, DRIVE_SD);
  put("a.txt", "a");
  EXPECT_EQ(file_copy("SD:/a.txt", "NET:/a"), FILE_NO_ANSWER);
  // The failed copy left HANDLE_GENERAL free for a new open.
  EXPECT_EQ(file_open(HANDLE_GENERAL, "SD:/a.txt", FILE_MODE_READ), FILE_OK);
}
