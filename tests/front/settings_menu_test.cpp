// The emulator settings menu driven through its actions, as the window loop
// and the script runner reach it: navigation, item steps, the change marks,
// APPLY/SAVE/LOAD/EXIT, the folder dialog and its no-dialog status, the text
// screen and the overlay.
#include "front/settings_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/settings.h"
#include "rom/charsets/charsets.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives no characters, so the searches
// on its text fail and print what was read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is written and closed at the end of its own statement, before chmod runs,
// so a script written with mode 0755 is complete and executable when the menu starts it.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// Splits the menu text at each LF. Every row, the last one included, must end in LF: for "a\nb\n"
// the rows are "a" and "b" and start stops at 4, the text's size, while text left after the last
// LF is dropped and fails the check.
std::vector<std::string> MenuRows() {
  std::vector<std::string> rows;
  std::string text = EmuSettingsMenuText();
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    rows.push_back(text.substr(start, at - start));
  }
  EXPECT_EQ(start, text.size()) << "the text ends in LF";
  return rows;
}

// A help row: the frame's sides around the text from column 2.
std::string Framed(const std::string& text) {
  // The result is always 40 columns: for a 32-character text, 2 + 32 = 34, padded to 39, plus the
  // closing side. Text past 37 characters is cut by the resize.
  std::string row = "\x15 " + text;
  row.resize(39, ' ');
  return row + "\x15";
}

// A missing row gives a marker string rather than an out-of-range read, so the comparison fails
// with something readable.
std::string Row(int n) {
  std::vector<std::string> rows = MenuRows();
  return n < static_cast<int>(rows.size()) ? rows[n] : "<no row>";
}

// Each test gets its own folder holding a home and a card folder, with HOME pointed at that home
// and the menu closed. The settings in force use the card folder and a settings file inside the
// test folder. TearDown undoes the environment changes and deletes the folder.
class SettingsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_folder("menu");
    ASSERT_FALSE(dir_.empty());
    home_ = dir_ + "/home";
    card_ = dir_ + "/card";
    mkdir(home_.c_str(), 0755);
    mkdir(card_.c_str(), 0755);
    // PATH is kept because the dialog tests replace it.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Whether HOME existed is kept apart from its value, so TearDown can unset it again rather
    // than leave it empty.
    had_home_ = std::getenv("HOME") != nullptr;
    saved_home_ = had_home_ ? std::getenv("HOME") : "";
    // The default card folder is built from HOME, so the tests expect it under home_ as
    // "/Velka/SD".
    setenv("HOME", home_.c_str(), 1);
    // A picker variable left in the environment would change what Return does on the folder row.
    unsetenv("VELKA_PICK_FOLDER");
    // A menu still open from an earlier test would keep its own copy of the settings.
    if (EmuSettingsMenuOpen()) EmuSettingsMenuKey(kMenuClose, nullptr);
    start_.card_folder = card_;
    ini_ = dir_ + "/velka.ini";
    EmuPublishSettings(start_, ini_);
  }
  void TearDown() override {
    if (EmuSettingsMenuOpen()) EmuSettingsMenuKey(kMenuClose, nullptr);
    unsetenv("VELKA_PICK_FOLDER");
    setenv("PATH", saved_path_.c_str(), 1);
    if (had_home_) setenv("HOME", saved_home_.c_str(), 1);
    else unsetenv("HOME");
    std::error_code ignored;
    // The error_code form keeps a failed clean-up from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ignored);
  }
  // Actions reach the menu one at a time in the order given, so each list reads as a key sequence.
  void Keys(std::initializer_list<int> actions) {
    for (int a : actions) EmuSettingsMenuKey(a, nullptr);
  }
  // Waits (at most 5 s) for a folder dialog program to answer.
  bool WaitDialogDone() {
    // 500 tries of 10 ms gives the 5 s limit. The wait ends once the status row no longer shows
    // the choosing message, whether the dialog answered, was cancelled or could not start.
    for (int i = 0; i < 500; ++i) {
      if (Row(13) != " Choosing a folder...") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The edited copy is read under settings_lock, the lock that also guards the pending-apply flag,
  // and returned by value.
  EmulatorSettings Edited() {
    std::lock_guard<std::mutex> hold(settings_lock);
    return settings_edited;
  }

  std::string dir_, home_, ini_, saved_path_, saved_home_;
  bool had_home_ = false;
  std::string card_;
  EmulatorSettings start_;
};

// The text is 25 rows ended by LF, empty while the menu is closed. Item n of the list is on row n
// + 2, with the buttons on row 11, the status on row 13 and the help box on rows 17 to 20.
TEST_F(SettingsMenu, OpensOnTheSettingsInForceWithTheScreenLaidOut) {
  EXPECT_EQ(EmuSettingsMenuText(), "");  // closed
  EmuBeginSettingsEdit(nullptr);
  ASSERT_TRUE(EmuSettingsMenuOpen());
  std::vector<std::string> rows = MenuRows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], " VelkaMax Emulator Settings");
  EXPECT_EQ(rows[2], "  SD card      In");
  EXPECT_EQ(rows[4], "  Window size  3x");
  EXPECT_EQ(rows[6], "  Speed        The Velka's own");
  EXPECT_EQ(rows[7], "  Background   Pauses");
  EXPECT_EQ(rows[9], "  Volume       " + std::string(10, '\x0F') + " 100%");
  EXPECT_EQ(rows[11], "   APPLY    SAVE    LOAD    EXIT");
  EXPECT_EQ(rows[14], "");
  EXPECT_EQ(rows[17], "\x16" + std::string(38, '\x1A') + "\x1C");
  EXPECT_EQ(rows[18], Framed("Left or Right takes the card out"));
  EXPECT_EQ(rows[20], "\x13" + std::string(38, '\x1A') + "\x19");
  EXPECT_EQ(rows[22], " Settings file:");
  EXPECT_EQ(rows[24], " F12 or Esc closes, changing nothing");
}

TEST_F(SettingsMenu, RowsWrapAndHelpFollowsTheSelection) {
  EmuBeginSettingsEdit(nullptr);
  // Selection wraps both ways between the first item and the button row.
  Keys({kMenuUp});  // row 0 -> the buttons
  EXPECT_EQ(Row(18), Framed("APPLY restarts with these. SAVE"));
  EXPECT_EQ(Row(19), Framed("keeps them and where the window is."));
  Keys({kMenuDown});  // the buttons -> row 0
  EXPECT_EQ(Row(18).substr(2, 32), "Left or Right takes the card out");
  // Six steps down from item 0 reach item 6; its help fits one line, so the second help row is a
  // blank framed row.
  Keys({kMenuDown, kMenuDown, kMenuDown, kMenuDown, kMenuDown, kMenuDown});
  EXPECT_EQ(Row(18).substr(2, 36), "Left or Right turns sound on or off.");
  EXPECT_EQ(Row(19), "\x15" + std::string(38, ' ') + "\x15");
}

// Speed steps in the cycle 1, 2, 4, 0 (0 is flat out) and back the other way, and a value outside
// the cycle, such as 1.5, goes to 1 either way. Volume moves by 10, is rounded down to a multiple
// of 10 and kept within 0 to 100, with one bar cell per 10%: 95 - 10 = 85 shows 80%, and 95 + 10 =
// 105 shows 100%. Window size is kept within 1 to 6, so 9 stepped down shows 6x.
TEST_F(SettingsMenu, ItemSteps) {
  struct Case {
    int item;
    double speed;
    int volume;
    int scale;
    int d;
    std::string text;
  } cases[] = {
      {4, 1, 100, 3, +1, "2x the Velka"},  {4, 2, 100, 3, +1, "4x the Velka"},
      {4, 4, 100, 3, +1, "Flat out"},      {4, 0, 100, 3, +1, "The Velka's own"},
      {4, 1, 100, 3, -1, "Flat out"},      {4, 0, 100, 3, -1, "4x the Velka"},
      {4, 1.5, 100, 3, +1, "The Velka's own"}, {4, 1.5, 100, 3, -1, "The Velka's own"},
      {7, 1, 100, 3, +1, std::string(10, '\x0F') + " 100%"},
      {7, 1, 100, 3, -1, std::string(9, '\x0F') + "\x7F 90%"},
      {7, 1, 95, 3, +1, std::string(10, '\x0F') + " 100%"},
      {7, 1, 95, 3, -1, std::string(8, '\x0F') + "\x7F\x7F 80%"},
      {7, 1, 0, 3, -1, std::string(10, '\x7F') + " 0%"},
      {7, 1, 5, 3, +1, std::string(1, '\x0F') + std::string(9, '\x7F') + " 10%"},
      {2, 1, 100, 6, +1, "6x"}, {2, 1, 100, 1, -1, "1x"}, {2, 1, 100, 9, -1, "6x"},
      {2, 1, 100, 3, +1, "4x"},
  };
  for (const Case& c : cases) {
    EmulatorSettings s;
    s.speed = c.speed;
    s.volume = c.volume;
    s.scale = c.scale;
    EmuSettingsItemStep(s, c.item, c.d);
    EXPECT_EQ(EmuSettingsItemText(s, c.item), c.text)
        << "item " << c.item << " from " << c.speed << "/" << c.volume << "/" << c.scale << " by " << c.d;
  }
  EmulatorSettings s;
  // For the other items a step changes the text and the opposite step gives the same text back.
  for (int item : {0, 3, 5, 6}) {
    std::string before = EmuSettingsItemText(s, item);
    EmuSettingsItemStep(s, item, +1);
    EXPECT_NE(EmuSettingsItemText(s, item), before) << item;
    EmuSettingsItemStep(s, item, -1);
    EXPECT_EQ(EmuSettingsItemText(s, item), before) << item;
  }
}

// An item is marked in column 0, with a note on row 14, only while it differs from the settings in
// force; stepping back removes both.
TEST_F(SettingsMenu, ChangeMarksComeAndGo) {
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuDown, kMenuDown, kMenuRight});
  EXPECT_EQ(Row(4), "* Window size  4x");
  EXPECT_EQ(Row(14), " * not applied yet");
  Keys({kMenuLeft});
  EXPECT_EQ(Row(4), "  Window size  3x");
  EXPECT_EQ(Row(14), "");
  // Return on an item steps it forward.
  Keys({kMenuActivate});
  EXPECT_EQ(Row(4), "* Window size  4x");
}

// Close drops the edited copy, so reopening shows the card In again even though Right had taken it
// out.
TEST_F(SettingsMenu, CloseAndExitForgetTheCopy) {
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuRight, kMenuClose});
  EXPECT_FALSE(EmuSettingsMenuOpen());
  EmuSettingsMenuKey(kMenuDown, nullptr);  // closed: nothing
  EmuBeginSettingsEdit(nullptr);
  EXPECT_EQ(Row(2), "  SD card      In");
  // From item 0, Up wraps to the buttons and Left wraps from the first button to the last, which
  // is EXIT.
  Keys({kMenuRight, kMenuUp, kMenuLeft});  // the EXIT button
  Keys({kMenuActivate});
  EXPECT_FALSE(EmuSettingsMenuOpen());
  EmulatorSettings pending;
  EXPECT_FALSE(EmuTakePendingSettings(pending));
}

// With the card in, APPLY checks the folder exists and stays open with a status when it does not.
// Back on the folder row sets the default folder, which APPLY accepts even though it has not been
// created here.
TEST_F(SettingsMenu, ApplyNeedsTheCardFolderUnlessTheCardIsOutOrTheFolderIsTheDefault) {
  EmulatorSettings pending;
  start_.card_folder = dir_ + "/gone";
  EmuPublishSettings(start_, ini_);
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuUp, kMenuActivate});
  EXPECT_TRUE(EmuSettingsMenuOpen());
  EXPECT_EQ(Row(13), " The card folder is not there.");
  EXPECT_FALSE(EmuTakePendingSettings(pending));
  // Back on the folder row gives the default folder, which start-up creates.
  Keys({kMenuDown, kMenuDown, kMenuBack, kMenuUp, kMenuUp, kMenuActivate});
  ASSERT_TRUE(EmuTakePendingSettings(pending));
  EXPECT_EQ(pending.card_folder, home_ + "/Velka/SD");
  EXPECT_FALSE(EmuSettingsMenuOpen());
}

// With the card out the folder is not checked, and the missing folder is passed on as it was.
TEST_F(SettingsMenu, ApplyWithTheCardOutLeavesThePendingSettings) {
  start_.card_folder = dir_ + "/gone";
  EmuPublishSettings(start_, ini_);
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuRight, kMenuDown, kMenuDown, kMenuDown, kMenuDown, kMenuRight});  // card out, speed 2
  Keys({kMenuUp, kMenuUp, kMenuUp, kMenuUp, kMenuUp, kMenuActivate});
  EXPECT_FALSE(EmuSettingsMenuOpen());
  EmulatorSettings pending;
  ASSERT_TRUE(EmuTakePendingSettings(pending));
  EXPECT_FALSE(pending.card_in);
  EXPECT_EQ(pending.speed, 2);
  EXPECT_EQ(pending.card_folder, dir_ + "/gone");
  // Later tests start without a pending Apply.
  std::lock_guard<std::mutex> hold(settings_lock);
  settings_pending_flag = false;
}

TEST_F(SettingsMenu, SaveWritesTheCopyOrSaysItCouldNot) {
  EmuBeginSettingsEdit(nullptr);
  // Window size goes to 4x; three steps up from item 2 reach the buttons, and Right moves from
  // APPLY to SAVE. SAVE leaves the menu open.
  Keys({kMenuDown, kMenuDown, kMenuRight, kMenuUp, kMenuUp, kMenuUp, kMenuRight, kMenuActivate});
  EXPECT_EQ(Row(13), " Saved.");
  EXPECT_NE(ReadFile(ini_).find("scale=4\n"), std::string::npos) << ReadFile(ini_);
  EXPECT_TRUE(EmuSettingsMenuOpen());

  // A settings file in a folder that is not there, and no settings file at all.
  for (std::string path : {dir_ + "/no/such/velka.ini", std::string()}) {
    EmuPublishSettings(start_, path);
    EmuBeginSettingsEdit(nullptr);
    Keys({kMenuUp, kMenuRight, kMenuActivate});
    EXPECT_EQ(Row(13), " Could not write the settings file.") << path;
    // A long path is shown from the left as "..." plus its last 35 characters, 38 in all after the
    // leading space; no path shows as "(none)".
    EXPECT_EQ(Row(23), path.empty() ? " (none)" : " ..." + path.substr(path.size() - 35)) << path;
  }
}

TEST_F(SettingsMenu, LoadReadsTheFileOverDefaultsWithNoRamFigure) {
  EmuBeginSettingsEdit(nullptr);
  // LOAD is two buttons right of APPLY. With no file the edited copy is left as it was.
  Keys({kMenuUp, kMenuRight, kMenuRight, kMenuActivate});
  EXPECT_EQ(Row(13), " There is no settings file yet.");
  EXPECT_EQ(Edited().card_folder, card_);

  // Keys missing from the file take their defaults rather than the values in force: the card
  // folder becomes the default one and ram is empty. Both changed rows get the mark.
  WriteFile(ini_, "scale=5\nsound=off\n");
  Keys({kMenuActivate});
  EXPECT_EQ(Row(13), " Loaded. APPLY to use them.");
  EmulatorSettings e = Edited();
  EXPECT_EQ(e.scale, 5);
  EXPECT_FALSE(e.sound);
  EXPECT_EQ(e.ram, "");
  EXPECT_EQ(e.card_folder, home_ + "/Velka/SD");
  EXPECT_EQ(Row(4), "* Window size  5x");
  EXPECT_EQ(Row(3), "* Card folder  ~/Velka/SD");
}

TEST_F(SettingsMenu, PickFolderFromTheEnvironment) {
  mkdir((home_ + "/cards").c_str(), 0755);
  EmuBeginSettingsEdit(nullptr);
  // The card is taken out first so the test can show that choosing a folder puts it back in.
  Keys({kMenuRight, kMenuDown});  // the card out, then the folder row
  setenv("VELKA_PICK_FOLDER", "", 1);  // set but empty: nothing changes
  Keys({kMenuActivate});
  EXPECT_EQ(Edited().card_folder, card_);
  EXPECT_FALSE(Edited().card_in);
  // "~" is expanded from HOME and the trailing slashes are dropped.
  setenv("VELKA_PICK_FOLDER", "~/cards//", 1);
  Keys({kMenuActivate});
  EXPECT_EQ(Edited().card_folder, home_ + "/cards");
  EXPECT_TRUE(Edited().card_in);
  EXPECT_EQ(Row(3), "* Card folder  ~/cards");
  EXPECT_EQ(Row(2), "  SD card      In");
}

TEST_F(SettingsMenu, WithoutADialogProgramTheStatusSaysSo) {
  // PATH points only at the empty test folder, so the dialog program cannot be found and the
  // status names it.
  setenv("PATH", dir_.c_str(), 1);  // nothing to run there
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuDown, kMenuActivate});
  ASSERT_TRUE(WaitDialogDone());
  EXPECT_EQ(Row(13), " No folder dialog: zenity is not there");
  EXPECT_EQ(Edited().card_folder, card_);
}

// The folder's name holds quotes and a semicolon, so a shell given it would run touch and create
// "ran". The script writes each argument on its own line, sleeps 0.3 s so the test sees the dialog
// still open, and answers with home_ plus a slash.
TEST_F(SettingsMenu, DialogProgramGetsItsArgumentsWithoutAShell) {
  // A stand-in dialog program: notes its arguments, waits a little, answers.
  std::string odd = dir_ + "/it's a \"card\"; touch ran";
  mkdir(odd.c_str(), 0755);
  start_.card_folder = odd;
  EmuPublishSettings(start_, ini_);
  std::string args = dir_ + "/args";
  WriteFile(dir_ + "/zenity",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args +
                "'\nsleep 0.3\necho '" + home_ + "/'\n",
            0755);
  // The standard folders stay on PATH so the script can run sleep.
  setenv("PATH", (dir_ + ":/usr/bin:/bin").c_str(), 1);
  EmuBeginSettingsEdit(nullptr);
  Keys({kMenuDown, kMenuActivate});
  // While the dialog is open every action is ignored.
  Keys({kMenuDown, kMenuClose});
  EXPECT_TRUE(EmuSettingsMenuOpen());
  EXPECT_EQ(Row(13), " Choosing a folder...");
  ASSERT_TRUE(WaitDialogDone());
  // The answer's trailing slash is dropped, and home_ is shown shortened to "~".
  EXPECT_EQ(Edited().card_folder, home_);
  EXPECT_EQ(Row(3).substr(0, 16), "* Card folder  ~");
  std::string got = ReadFile(args);
  EXPECT_NE(got.find("--directory\n"), std::string::npos) << got;
  // The dialog starts in the current folder, passed with a trailing slash.
  EXPECT_NE(got.find("--filename=" + odd + "/\n"), std::string::npos) << got;
  EXPECT_NE(access("ran", F_OK), 0) << "a shell ran the folder name";
  // Help for row 1 still shows: the Down was ignored.
  EXPECT_EQ(Row(18).substr(2, 33), "Return: choose the card's folder.");

  // Cancelled (status 1): nothing changes.
  WriteFile(dir_ + "/zenity", "#!/bin/sh\nexit 1\n", 0755);
  // Back first sets the default folder; a dialog that exits with status 1 then leaves it and
  // clears the status.
  Keys({kMenuBack, kMenuActivate});
  ASSERT_TRUE(WaitDialogDone());
  EXPECT_EQ(Edited().card_folder, home_ + "/Velka/SD");
  EXPECT_EQ(Row(13), "");
}

// ShortenLeft keeps a string that fits and otherwise keeps its last n - 3 characters after "...",
// n long in all. HOME is replaced only as a whole path part, so "/home/ux" keeps its full path,
// and a HOME of "/" shortens nothing.
TEST(SettingsMenuText, ShortenLeftAndHome) {
  EXPECT_EQ(EmuShortenLeft("abcdef", 6), "abcdef");
  EXPECT_EQ(EmuShortenLeft("abcdefg", 6), "...efg");
  std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(EmuShortenHomePath("/home/u"), "~");
  EXPECT_EQ(EmuShortenHomePath("/home/u/Velka/SD"), "~/Velka/SD");
  EXPECT_EQ(EmuShortenHomePath("/home/ux/SD"), "/home/ux/SD");
  setenv("HOME", "/", 1);
  EXPECT_EQ(EmuShortenHomePath("/x"), "/x");
  setenv("HOME", saved.c_str(), 1);
}

// The picture is 320 by 200, one 8 by 8 cell for each of the 25 rows of 40 columns. While the menu
// is closed nothing is drawn and false is returned.
TEST_F(SettingsMenu, OverlayDrawsTheScreenInTheBuiltInFont) {
  std::vector<uint8_t> picture(320 * 200, 7);
  EXPECT_FALSE(EmuRenderSettingsOverlay(picture.data()));
  EXPECT_EQ(picture[0], 7);
  EmuBeginSettingsEdit(nullptr);
  ASSERT_TRUE(EmuRenderSettingsOverlay(picture.data()));
  for (uint8_t p : picture) ASSERT_LE(p, 1);
  // Row 0 is a reversed bar: a reversed space is all foreground.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(picture[y * 320], 1);
  // "S" of "Settings file:" at row 22, column 1, not reversed.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a font row is the leftmost pixel; column 1 starts at x = 8.
      int bit = (rom_font_row('S', y) >> (7 - x)) & 1;
      ASSERT_EQ(picture[(22 * 8 + y) * 320 + 8 + x], bit) << x << "," << y;
    }
  }
  uint32_t palette[64];
  for (uint32_t& c : palette) c = 0x123456;
  // Only index 0, index 1 and the given border index are set; the rest keep what they held. When
  // the border is 1, index 1 keeps the text's value.
  EmuSettingsOverlayPalette(palette, 9);
  EXPECT_EQ(palette[0], 0x000000u);
  EXPECT_EQ(palette[1], 0xF2F2F2u);
  EXPECT_EQ(palette[9], 0x000000u);
  EXPECT_EQ(palette[2], 0x123456u);
  // A border of colour 1 must not hide the text.
  EmuSettingsOverlayPalette(palette, 1);
  EXPECT_EQ(palette[1], 0xF2F2F2u);
}

}  // namespace
