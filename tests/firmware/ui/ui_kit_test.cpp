// The UI kit: each dialog's keys, the list chooser's digits, the input box's
// room, box shadows, the file picker's folders and mends and the status clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "firmware/system/clock.h"
#include "firmware/ui/ui_kit.h"
#include "tests/support/ui_fixture.h"

using namespace ui_fixture;

namespace {

// ---- A kit with a folder tree in memory -------------------------------------------

std::map<std::string, std::vector<std::string>> tree;  // folder -> "/name" or " name"
std::string listed_names;
std::vector<uint16_t> listed_offsets;
std::vector<std::string> listed_folders;
std::vector<std::vector<int>> saved_areas;

bool tree_list(const char* folder, FolderListing* listing, void*) {
  listed_folders.push_back(folder);
  auto it = tree.find(folder);
  if (it == tree.end()) return false;
  listed_names.clear();
  listed_offsets.clear();
  for (const std::string& e : it->second) {
    listed_offsets.push_back(static_cast<uint16_t>(listed_names.size()));
    listed_names += e;
    listed_names.push_back('\0');
  }
  listing->names = listed_names.data();
  listing->offsets = listed_offsets.data();
  listing->count = static_cast<uint16_t>(listed_offsets.size());
  return true;
}

void record_area(uint8_t x, uint8_t y, uint8_t w, uint8_t h, void*) { saved_areas.push_back({x, y, w, h}); }

const UiKit tree_kit = {standard_style, kit_read_key, tree_list, record_area, kit_place_cursor, nullptr};

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state(false);
    tree.clear();
    listed_folders.clear();
    saved_areas.clear();
    tree["SD:/"] = {" b.txt", " A.TXT", "/GAMES", " .hidden", "/apps"};
    tree["SD:/GAMES"] = {"/OLD", " chess.py"};
    tree["SD:/GAMES/OLD"] = {" pong.py"};
  }
  void TearDown() override {
    EmuSetVideoPortWriter(nullptr);
    clock_offset = 0;
  }
};

// ---- Give-up keys of every dialog ------------------------------------------------------

// Runs a dialog on the keys given and tells whether it gave up.
using Dialog = bool (*)();
bool run_input_box() {
  char buffer[16] = "";
  return !input_box(&standard_kit, "Title", "Prompt:", buffer, sizeof buffer, "hint");
}
bool run_list() {
  const char* items[2] = {"one", "two"};
  return choose_from_list(&standard_kit, "List", items, 2, "hint") < 0;
}
bool run_pick_open() {
  char result[64];
  return !pick_file(&tree_kit, "Open", PICK_OPEN, "", "SD:/GAMES/OLD", result, sizeof result);
}
bool run_pick_save() {
  char result[64];
  return !pick_file(&tree_kit, "Save", PICK_SAVE, "new.txt", "SD:/", result, sizeof result);
}
bool run_confirm() { return !confirm_choice("Sure?", "Do it"); }

TEST_F(Kit, EachDialogGivesUpOnExactlyItsKeys) {
  struct Case {
    const char* name;
    Dialog run;
    std::vector<uint8_t> after;  // keys that finish the dialog when the first is ignored
  };
  const Case dialogs[] = {
      {"input_box", run_input_box, {13}},
      {"choose_from_list", run_list, {13}},
      {"pick_file open", run_pick_open, {3, 3, 13}},  // ".." then the file
      {"pick_file save", run_pick_save, {13}},
      {"confirm_choice", run_confirm, {'2'}},
  };
  struct KeyCase {
    uint8_t key;
    std::vector<const char*> gives_up;  // names of the dialogs that give up on it
  };
  const KeyCase key_cases[] = {
      {24, {"input_box", "choose_from_list", "pick_file open", "pick_file save", "confirm_choice"}},
      {29, {"input_box", "choose_from_list", "pick_file open", "pick_file save", "confirm_choice"}},
      {14, {"input_box", "choose_from_list", "pick_file open", "pick_file save", "confirm_choice"}},
      {27, {"input_box"}},
      {'x', {}},
  };
  for (const KeyCase& k : key_cases) {
    for (const Case& d : dialogs) {
      bool expected = false;
      for (const char* n : k.gives_up) expected = expected || std::string(n) == d.name;
      key_buffer_clear();
      keys({k.key});
      keys(d.after);
      EXPECT_EQ(d.run(), expected) << d.name << " key " << int(k.key);
      key_buffer_clear();
    }
  }
}

TEST_F(Kit, MessageBoxEndsOnReturnBreakAndTheCancelKeys) {
  for (uint8_t key : {13, 24, 29, 14}) {
    key_buffer_clear();
    keys({27, key, 'x'});  // ESC is not one of its keys
    message_box("Note", "Done.");
    uint8_t left[4];
    EXPECT_EQ(key_buffer_read(left, 4), 1) << int(key);
    EXPECT_EQ(left[0], 'x');
    EXPECT_EQ(dialog_cursor_shown, 0);
  }
}

TEST_F(Kit, ListChooserDigitsAndCursor) {
  const char* three[3] = {"a", "b", "c"};
  keys({'4', '3'});
  EXPECT_EQ(choose_from_list(&standard_kit, "T", three, 3, "h"), 2);

  const char* twelve[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  keys({'9'});
  EXPECT_EQ(choose_from_list(&standard_kit, "T", twelve, 12, "h"), 8);
  keys({1, 1, 13});  // up wraps from the first to the last
  EXPECT_EQ(choose_from_list(&standard_kit, "T", twelve, 12, "h"), 10);
  keys({'0', 3, 13});
  EXPECT_EQ(choose_from_list(&standard_kit, "T", twelve, 12, "h"), 1);
  keys({13});
  EXPECT_EQ(choose_from_list(&standard_kit, "T", nullptr, 0, "h"), -1);

  // The current item is highlighted; the box is centred and as wide as it needs.
  keys({3, 24});
  choose_from_list(&standard_kit, "Pick", three, 3, "1 to 3");
  // width max(1 + 3, 6, 4 + 2) + 6 = 12 at x 14; items from row 10
  EXPECT_EQ(row_text(10).substr(14, 12), "| 1  a     |");
  EXPECT_EQ(screen_shadow.colours[11 * 40 + 16], UI_HIGHLIGHT);
  EXPECT_EQ(screen_shadow.colours[10 * 40 + 16], UI_TEXT);
}

TEST_F(Kit, InputBoxKeepsRoomForTheTerminatorAndEdits) {
  char buffer[16] = "";
  type("abcdefghijklmnopqrst");
  keys({13});
  EXPECT_TRUE(input_box(&standard_kit, "T", "P", buffer, sizeof buffer, "h"));
  EXPECT_STREQ(buffer, "abcdefghijklmno");

  char edit[16] = "world";
  keys({129, 'X', 133, 8, 4, 127, 13});  // start, X, end, DEL, left, delete
  EXPECT_TRUE(input_box(&standard_kit, "T", "P", edit, sizeof edit, "h"));
  EXPECT_STREQ(edit, "Xwor");
  keys({139, 'z', 13});  // CTRL+K empties the field
  EXPECT_TRUE(input_box(&standard_kit, "T", "P", edit, sizeof edit, "h"));
  EXPECT_STREQ(edit, "z");
  EXPECT_EQ(row_text(11).substr(4, 2), "z ");
  EXPECT_EQ(screen_shadow.colours[11 * 40 + 4], UI_HIGHLIGHT);
}

TEST_F(Kit, BoxShadowFitsOnlyInsideTheScreen) {
  kit_open_box(&tree_kit, 2, 3, 10, 4);
  kit_open_box(&tree_kit, 4, 20, 36, 5);  // touches column 39 and row 24
  ASSERT_EQ(saved_areas.size(), 2u);
  EXPECT_EQ(saved_areas[0], (std::vector<int>{2, 3, 11, 5}));
  EXPECT_EQ(saved_areas[1], (std::vector<int>{4, 20, 36, 5}));
  EXPECT_EQ(screen_shadow.colours[4 * 40 + 12], UI_SHADOW);
  EXPECT_EQ(screen_shadow.colours[7 * 40 + 12], UI_SHADOW);
  EXPECT_EQ(screen_shadow.colours[7 * 40 + 3], UI_SHADOW);
  EXPECT_NE(screen_shadow.colours[3 * 40 + 12], UI_SHADOW);
  EXPECT_NE(screen_shadow.colours[7 * 40 + 2], UI_SHADOW);
}

// ---- File picker ------------------------------------------------------------------------

TEST_F(Kit, PickerListsFoldersFirstAndWalksUpAndDown) {
  char result[64];
  keys({24});
  EXPECT_FALSE(pick_file(&tree_kit, "Open", PICK_OPEN, "", "SD:/", result, sizeof result));
  EXPECT_EQ(saved_areas.at(0), (std::vector<int>{2, 2, 37, 19}));
  EXPECT_EQ(row_text(2).substr(2, 36).find(" Open: SD:/ "), 12u);
  EXPECT_EQ(row_text(3).substr(3, 8), "  GAMES/");  // no ".." in the root
  EXPECT_EQ(row_text(4).substr(3, 7), "  apps/");
  EXPECT_EQ(row_text(5).substr(3, 7), "  A.TXT");
  EXPECT_EQ(row_text(6).substr(3, 7), "  b.txt");
  EXPECT_EQ(row_text(7).substr(3, 6), "      ");  // .hidden is not listed
  EXPECT_EQ(row_text(18).substr(3, 24), " RETURN picks  AC+Z canc");

  // Two levels down ".." comes first; RETURN on it lists one level up, then a
  // folder goes down again and a file is picked.
  listed_folders.clear();
  keys({3, 13, 3, 3, 13, 3, 3, 13});
  ASSERT_TRUE(pick_file(&tree_kit, "Open", PICK_OPEN, "", "SD:/GAMES/OLD/", result, sizeof result));
  EXPECT_EQ(listed_folders, (std::vector<std::string>{"SD:/GAMES/OLD", "SD:/GAMES", "SD:/GAMES/OLD"}));
  EXPECT_STREQ(result, "SD:/GAMES/OLD/pong.py");

  // A letter jumps to the next entry starting with it, either case.
  keys({'B', 13});
  ASSERT_TRUE(pick_file(&tree_kit, "Open", PICK_OPEN, "", "SD:/", result, sizeof result));
  EXPECT_STREQ(result, "SD:/b.txt");
}

TEST_F(Kit, PickerRefusesToDescendPastTheFolderTextsRoom) {
  std::string deep = "SD:/" + std::string(110, 'd');  // 114 characters
  tree[deep] = {"/" + std::string(20, 'n'), " f.txt"};
  tree[deep + "/" + std::string(20, 'n')] = {" inner"};
  char result[256];
  keys({3, 3, 13,   // ".." first, then the long folder: refused
        3, 13});    // the file
  ASSERT_TRUE(pick_file(&tree_kit, "Open", PICK_OPEN, "", deep.c_str(), result, sizeof result));
  EXPECT_EQ(listed_folders, std::vector<std::string>{deep});
  EXPECT_EQ(std::string(result), deep + "/f.txt");

  // A result that does not fit the caller's buffer is refused, never cut.
  char small[32] = "unchanged";
  keys({3, 3, 3, 13});
  EXPECT_FALSE(pick_file(&tree_kit, "Open", PICK_OPEN, "", deep.c_str(), small, sizeof small));
  EXPECT_STREQ(small, "");

  // A long title is cut; the folder shows its last characters.
  keys({24});
  pick_file(&tree_kit, "A title far too long to fit the box", PICK_OPEN, "", deep.c_str(), result,
            sizeof result);
  EXPECT_EQ(row_text(2).substr(5, 28), "A title far too long to fit ");
  EXPECT_EQ(screen_shadow.chars[2 * 40 + 37], standard_style[1]);
}

TEST_F(Kit, SavingOverAFileAsksFirst) {
  char result[64];
  keys({13, 'n'});  // the default name exists: asked; N goes back
  keys({24});
  EXPECT_FALSE(pick_file(&tree_kit, "Save", PICK_SAVE, "A.TXT", "SD:/", result, sizeof result));
  EXPECT_EQ(row_text(18).substr(3, 24), " RETURN saves  AC+Z canc");  // the hint came back
  EXPECT_EQ(row_text(17).substr(3, 12), " Name: A.TXT");

  keys({13, 'y'});
  ASSERT_TRUE(pick_file(&tree_kit, "Save", PICK_SAVE, "A.TXT", "SD:/", result, sizeof result));
  EXPECT_STREQ(result, "SD:/A.TXT");

  // Highlighting a file copies its name; typing replaces it; a folder with no
  // name typed since the move is entered.
  keys({3, 3, 3, 13, 'y'});  // GAMES, apps, A.TXT: its name; it exists
  ASSERT_TRUE(pick_file(&tree_kit, "Save", PICK_SAVE, "", "SD:/", result, sizeof result));
  EXPECT_STREQ(result, "SD:/A.TXT");
  keys({3, 13, 139, 'n', 'e', 'w', 13});  // into GAMES, then a typed name
  ASSERT_TRUE(pick_file(&tree_kit, "Save", PICK_SAVE, "", "SD:/", result, sizeof result));
  EXPECT_STREQ(result, "SD:/GAMES/new");
  keys({13, 24});  // an empty name does nothing
  EXPECT_FALSE(pick_file(&tree_kit, "Save", PICK_SAVE, "", "SD:/", result, sizeof result));
}

TEST_F(Kit, PickerNeedsAFolderLister) {
  char result[16];
  keys({13});
  EXPECT_FALSE(pick_file(&standard_kit, "Open", PICK_OPEN, "", "SD:/", result, sizeof result));
  EXPECT_TRUE(key_buffer_has_keys());  // nothing was read
}

// ---- Status clock, key wait, terminal dialogs ---------------------------------------------

TEST_F(Kit, StatusClockShowsTwelveHourTime) {
  fresh_state(true);
  go_wide();
  struct Case {
    int hour, minute;
    const char* text;
  };
  const Case cases[] = {{13, 5, " 1:05 PM "}, {0, 30, "12:30 AM "}, {12, 0, "12:00 PM "}, {9, 59, " 9:59 AM "}};
  for (const Case& c : cases) {
    ASSERT_TRUE(clock_set_time(c.hour, c.minute, 0));
    status_clock();
    EXPECT_EQ(wide_row(24, 71, 9), c.text);
    EXPECT_EQ(wide_attr(24, 75), UI_TEXT);
  }
  status_message("Ready");
  EXPECT_EQ(wide_row(24, 0, 7), " Ready ");
}

TEST_F(Kit, WaitKeyServesConsoleKeyLines) {
  EmuConsoleInput(std::string("!k 41\n"));
  EXPECT_EQ(wait_key(), 'A');
  keys({24});
  EXPECT_EQ(wait_key(), -1);
}

}  // namespace
