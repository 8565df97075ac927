// Files: listing, the panels on screen, and the operations with their refusals.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "firmware/files/rom_image.h"
#include "firmware/system/links.h"
#include "tests/firmware/apps/files/files_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST_F(FilesTest, ListingSortsAndLimits) {
  put("b.txt", "1");
  put("A.py", "22");
  put("_hidden", "x");
  put(".profile", "x");
  fs::create_directory(host("zeta"));
  fs::create_directory(host("Alpha"));
  show(0, FILES_DRIVE_SD, "/");
  EXPECT_EQ(listing(0), (std::vector<std::string>{"/Alpha", "/zeta", "A.py", "b.txt"}));
  fs::create_directory(host("many"));
  for (int i = 0; i < 300; i++) put("many/f" + std::to_string(1000 + i), "");
  show(0, FILES_DRIVE_SD, "/many");
  ASSERT_EQ(files_panels[0].count, 256);
  EXPECT_EQ(listing(0)[0], "/..");
  files_redraw();
  EXPECT_EQ(row80(22).substr(0, 13), " 256 entries ");
  EXPECT_EQ(row80(0).find("VelkaMax Files") != std::string::npos, true);
  EXPECT_EQ(row80(4).substr(1, 1), std::string(1, char(229)));  // the ".." icon
}

TEST_F(FilesTest, PanelsOnScreen) {
  put("notes.txt", "hello");
  show(0, FILES_DRIVE_SD, "/");
  show(1, FILES_DRIVE_ROM, "/");
  files_redraw();
  std::string row = row80(4);
  EXPECT_EQ(row.substr(1, 1), std::string(1, char(227)));  // text icon
  EXPECT_EQ(row.substr(3, 9), "notes.txt");
  EXPECT_EQ(row.substr(33, 5), "    5");  // the size ends at column width - 2
  EXPECT_EQ(row80(3).substr(0, 39).find("SD:/"), size_t(17));
  EXPECT_EQ(row80(2).substr(2, 3), "ROM");
  EXPECT_EQ(row80(1).substr(2, 4), "Copy");
  // the page behind the redraw resets the glyphs: the icons must come back
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  EXPECT_EQ(snap.text_set[2 * 256 + 226], 0x8F);  // folder, third row
  EXPECT_EQ(snap.text_set[1 * 256 + 229], 0x3C);  // "..", second row
  EXPECT_EQ(snap.text_set[0 * 256 + 231], 0xFF);  // character set, top row
}

TEST_F(FilesTest, EnteringAndLeavingFolders) {
  std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');  // 121 characters
  fs::create_directories(host(deep + "/inner"));
  fs::create_directories(host("sub/x"));
  show(0, FILES_DRIVE_SD, "/", "sub");
  files_open();
  EXPECT_STREQ(files_panels[0].folder, "/sub");
  files_open();  // selected is ".."
  EXPECT_STREQ(files_panels[0].folder, "/");
  show(0, FILES_DRIVE_SD, ("/" + std::string(60, 'd')).c_str(), std::string(60, 'e').c_str());
  files_open();
  EXPECT_EQ(std::string(files_panels[0].folder), "/" + deep);
  // "inner" would make a path of 128 characters, past the limit: the card
  // leaves it out of the listing, as no name can reach it.
  show(0, FILES_DRIVE_SD, ("/" + deep).c_str());
  EXPECT_EQ(listing(0), std::vector<std::string>{"/.."});
}

TEST_F(FilesTest, RefusalsBeforeAnyWork) {
  fs::create_directories(host("tree/tree2"));
  fs::create_directories(host("treehouse"));
  put("tree/a.txt", "a");
  struct Case {
    uint8_t from_drive;
    const char* from;
    const char* pick;
    uint8_t to_drive;
    const char* to;
    bool move;
    const char* message;
  } cases[] = {
      {FILES_DRIVE_SD, "/", "tree", FILES_DRIVE_SD, "/tree", false, "A folder cannot go inside itself."},
      {FILES_DRIVE_SD, "/", "tree", FILES_DRIVE_SD, "/", false, "The other side shows this same folder."},
      {FILES_DRIVE_SD, "/", "tree", FILES_DRIVE_ROM, "/", false, "ROM cannot be changed."},
      {FILES_DRIVE_ROM, "/", "lib", FILES_DRIVE_SD, "/tree", true, "ROM cannot be changed."},
      {FILES_DRIVE_SD, "/tree", "..", FILES_DRIVE_SD, "/", false, "Choose a file or a folder."},
  };
  for (const Case& c : cases) {
    show(0, c.from_drive, c.from, c.pick);
    show(1, c.to_drive, c.to);
    files_message[0] = 0;
    files_copy_move(c.move);
    EXPECT_STREQ(files_message, c.message) << c.pick << " -> " << c.to;
  }
  // a target that holds the source is refused before "Replace it" could
  // delete the source with it: /outer/outer (a folder or a file) onto /outer
  put("outer/outer/kept.txt", "k");
  put("other/other", "o");
  for (const char* pick : {"outer", "other"}) {
    std::string folder = std::string("/") + pick;
    for (bool move : {false, true}) {
      show(0, FILES_DRIVE_SD, folder.c_str(), pick);
      show(1, FILES_DRIVE_SD, "/");
      files_message[0] = 0;
      key_buffer_put('2');  // would answer "Replace it" if it were asked
      files_copy_move(move);
      key_buffer_clear();
      EXPECT_STREQ(files_message, "A folder cannot go inside itself.") << pick << " " << move;
    }
  }
  EXPECT_EQ(slurp(host("outer/outer/kept.txt")), "k");
  EXPECT_EQ(slurp(host("other/other")), "o");
  // a folder whose name merely starts the same is another place
  show(0, FILES_DRIVE_SD, "/", "tree");
  show(1, FILES_DRIVE_SD, "/treehouse");
  files_copy_move(false);
  EXPECT_STREQ(files_message, "Copied tree: 1 file, 2 folders.");
  EXPECT_EQ(slurp(host("treehouse/tree/a.txt")), "a");
}

TEST_F(FilesTest, FolderCopyMoveAndDeleteTakeHiddenFiles) {
  put("src/.profile", "p");
  put("src/_x", "x");
  put("src/deeper/file.txt", "f");
  fs::create_directory(host("dst"));
  show(0, FILES_DRIVE_SD, "/", "src");
  show(1, FILES_DRIVE_SD, "/dst");
  files_copy_move(false);
  EXPECT_STREQ(files_message, "Copied src: 3 files, 2 folders.");
  EXPECT_EQ(slurp(host("dst/src/.profile")), "p");
  EXPECT_EQ(slurp(host("dst/src/deeper/file.txt")), "f");
  // on one drive a move is a rename of the whole folder
  show(0, FILES_DRIVE_SD, "/", "src");
  show(1, FILES_DRIVE_SD, "/src/deeper");
  files_copy_move(true);
  EXPECT_STREQ(files_message, "A folder cannot go inside itself.");
  fs::create_directory(host("elsewhere"));
  show(1, FILES_DRIVE_SD, "/elsewhere");
  files_copy_move(true);
  EXPECT_STREQ(files_message, "Moved src.");
  EXPECT_FALSE(fs::exists(host("src")));
  EXPECT_EQ(slurp(host("elsewhere/src/_x")), "x");
  // deleting asks first: "2" picks "Delete it all"
  show(0, FILES_DRIVE_SD, "/dst", "src");
  key_buffer_put('2');
  files_delete();
  EXPECT_STREQ(files_message, "Deleted src: 3 files, 2 folders.");
  EXPECT_FALSE(fs::exists(host("dst/src")));
}

TEST_F(FilesTest, FolderCopyStopsOnBreakAndAtDepthFifteen) {
  put("one/a.txt", "a");
  fs::create_directory(host("out"));
  show(0, FILES_DRIVE_SD, "/", "one");
  show(1, FILES_DRIVE_SD, "/out");
  key_buffer_put(KEY_BREAK);
  files_copy_move(false);
  EXPECT_STREQ(files_message, "Not all copied: stopped, after 0 files.");

  std::string path = "deep";
  for (int i = 0; i < 16; i++) path += "/d" + std::to_string(i);
  fs::create_directories(host(path));
  fs::create_directory(host("out2"));
  show(0, FILES_DRIVE_SD, "/", "deep");
  show(1, FILES_DRIVE_SD, "/out2");
  files_copy_move(false);
  EXPECT_STREQ(files_message, "Not all copied: not a name it takes, after 0 files.");
  std::string made = "out2/deep";
  for (int i = 0; i < 15; i++) made += "/d" + std::to_string(i);
  EXPECT_TRUE(fs::is_directory(host(made)));
  EXPECT_FALSE(fs::exists(host(made + "/d15")));
}

TEST_F(FilesTest, CopyFromRomAndReplaceAsks) {
  show(0, FILES_DRIVE_ROM, "/lib/pyhelp/help");  // a folder of the image that holds files
  FilesPanel& rom = files_panels[0];
  bool folder = true;
  for (uint16_t i = 0; i < rom.count && folder; i++) {
    files_entry_name(rom, i, &folder);
    rom.selected = i;
  }
  ASSERT_FALSE(folder);
  std::string name = files_entry_name(rom, rom.selected, nullptr);
  show(1, FILES_DRIVE_SD, "/");
  files_copy_move(false);
  EXPECT_EQ(std::string(files_message), "Copied " + name + ".");
  EXPECT_TRUE(fs::exists(host(name)));
  key_buffer_put('1');  // "No": nothing is replaced
  put(name, "mine");
  files_copy_move(false);
  EXPECT_EQ(slurp(host(name)), "mine");
}

TEST_F(FilesTest, CopyOverAFileKeepsItUntilTheNewOneIsWhole) {
  // The source goes while "Replace it" is asked, so the copy fails.
  replace_while_the_source_goes(false);
  EXPECT_STREQ(files_message, "Not copied: not found.");
  EXPECT_EQ(slurp(host("note.txt")), "old");
  // A copy that goes through takes the old one's place; a file of the user's
  // that bears the scratch copy's name stays as it is.
  put("in/note.txt", "new");
  put("_COPY.TMP", "mine");
  show(0, FILES_DRIVE_SD, "/in", "note.txt");
  key_buffer_put('2');
  files_copy_move(false);
  EXPECT_STREQ(files_message, "Copied note.txt.");
  EXPECT_EQ(slurp(host("note.txt")), "new");
  EXPECT_EQ(slurp(host("in/note.txt")), "new");
  EXPECT_EQ(slurp(host("_COPY.TMP")), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(card_), fs::directory_iterator()), 3);
}

TEST_F(FilesTest, MoveOverAFileOnOneDriveKeepsTheOldOneUntilItsPlaceIsTaken) {
  // The source goes while "Replace it" is asked: nothing takes the old one's place.
  replace_while_the_source_goes(true);
  EXPECT_STREQ(files_message, "Not moved: not found.");
  EXPECT_EQ(slurp(host("note.txt")), "old");
  put("in/note.txt", "new");
  show(0, FILES_DRIVE_SD, "/in", "note.txt");
  key_buffer_put('2');
  files_copy_move(true);
  EXPECT_STREQ(files_message, "Moved note.txt.");
  EXPECT_EQ(slurp(host("note.txt")), "new");
  EXPECT_FALSE(fs::exists(host("in/note.txt")));
}

TEST_F(FilesTest, RenameAndNewFolder) {
  put("old.txt", "o");
  show(0, FILES_DRIVE_SD, "/", "old.txt");
  // the field holds the old name: clear it with BACK S, type the new one
  for (int i = 0; i < 7; i++) key_buffer_put(KEY_DEL);
  for (const char* c = "new.txt"; *c; c++) key_buffer_put(uint8_t(*c));
  key_buffer_put(KEY_RETURN);
  files_rename();
  EXPECT_STREQ(files_message, "Renamed to new.txt.");
  EXPECT_EQ(slurp(host("new.txt")), "o");
  for (const char* c = "made"; *c; c++) key_buffer_put(uint8_t(*c));
  key_buffer_put(KEY_RETURN);
  files_new_folder();
  EXPECT_STREQ(files_message, "Made made.");
  EXPECT_TRUE(fs::is_directory(host("made")));
}

}  // namespace
