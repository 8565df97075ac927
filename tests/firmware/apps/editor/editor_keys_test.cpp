// The editor's keys: typing limits, RETURN's indent, tabs, joins, cut and
// paste with and without a mark, page and row moves, two-step undo, refused
// memory, and a long random run that keeps the pane's bookkeeping right.
#include <gtest/gtest.h>

#include <random>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/input/keyboard.h"
#include "tests/firmware/apps/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

constexpr int CTRL_A = 129, CTRL_B = 130, CTRL_E = 133, CTRL_K = 139, CTRL_N = 142, CTRL_U = 149,
              CTRL_Y = 153, CTRL_Z = 154;

class EditorKeys : public PaneTest {
 protected:
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < editor_line_count(); i++) out.push_back(line(i));
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST_F(EditorKeys, TypingStopsAt88ButOverwriteAndShorteningWork) {
  load(std::string(88, 'a') + "\n" + std::string(200, 'b'));
  editor_set_insert_mode(true);
  cursor_at(0, 10);
  EXPECT_EQ(editor_key('x'), 1);
  EXPECT_EQ(line(0), std::string(88, 'a'));
  EXPECT_EQ(editor_beeps, 1u);
  editor_key(27);  // ESC: overwrite
  editor_key('x');
  EXPECT_EQ(line(0), std::string(10, 'a') + "x" + std::string(77, 'a'));
  cursor_at(1, 200);
  editor_key('y');  // at the end of a long line: no room even in overwrite
  EXPECT_EQ(line(1).size(), 200u);
  editor_key(8);
  EXPECT_EQ(line(1).size(), 199u);
  editor_key(30);  // INSERT: one space, cursor stays, still overwrite
  EXPECT_EQ(line(1).size(), 199u);
  cursor_at(1, 0);
  keys({127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127});
  for (int i = 0; i < 112; i++) editor_key(127);
  EXPECT_EQ(line(1).size(), 75u);
  cursor_at(1, 3);
  editor_key(30);
  EXPECT_EQ(line(1), "bbb " + std::string(72, 'b'));
  EXPECT_EQ(cursor(), std::make_pair(1u, 3u));
  EXPECT_FALSE(editor_insert_mode());
  expect_consistent();
}

TEST_F(EditorKeys, ReturnSplitsWithIndent) {
  struct Case {
    std::string text;
    uint32_t column;
    Lines after;
    uint32_t indent;
  };
  const Case cases[] = {
      {"    if x:", 9, {"    if x:", "        "}, 8},
      {"abc", 0, {"", "abc"}, 0},
      {"a    b", 1, {"a", "b"}, 0},
      {"  xy", 3, {"  x", "  y"}, 2},
      {"  x:  ", 6, {"  x:  ", "      "}, 6},
      {"    " + std::string(100, 'z'), 4, {"    ", std::string(100, 'z')}, 0},
      {"  " + std::string(86, 'z') + ":", 2, {"  ", " " + std::string(86, 'z') + ":"}, 1},
      {"  " + std::string(80, 'z') + ":", 2, {"  ", "  " + std::string(80, 'z') + ":"}, 2},
  };
  for (const Case& c : cases) {
    fresh_pane();
    load(c.text);
    cursor_at(0, c.column);
    EXPECT_EQ(editor_key(13), 1);
    EXPECT_EQ(lines(), c.after) << c.text;
    EXPECT_EQ(cursor(), std::make_pair(1u, c.indent)) << c.text;
    expect_consistent();
  }
}

TEST_F(EditorKeys, TabsGoToMultiplesOfFour) {
  load("abcde\n      x\nxy");
  editor_set_insert_mode(true);
  cursor_at(0, 5);
  editor_key(9);
  EXPECT_EQ(line(0), "abcde   ");
  EXPECT_EQ(cursor().second, 8u);
  cursor_at(1, 6);
  editor_key(28);
  EXPECT_EQ(line(1), "    x");
  EXPECT_EQ(cursor().second, 4u);
  editor_key(28);
  EXPECT_EQ(line(1), "x");
  cursor_at(2, 1);
  editor_key(28);  // no space before the cursor
  cursor_at(2, 0);
  editor_key(28);  // column 0
  EXPECT_EQ(editor_beeps, 2u);
  EXPECT_EQ(line(2), "xy");
  fresh_pane();
  load(std::string(86, 'q'));
  editor_set_insert_mode(true);
  cursor_at(0, 1);
  editor_key(9);  // three more would make 89
  EXPECT_EQ(line(0).size(), 86u);
  editor_set_insert_mode(false);
  editor_key(9);  // overwrite inside the line: fine
  EXPECT_EQ(line(0), "q   " + std::string(82, 'q'));
}

TEST_F(EditorKeys, JoinsStopPast88) {
  load(std::string(40, 'a') + "\n" + std::string(49, 'b') + "\n" + std::string(48, 'c') + "\n");
  cursor_at(1, 0);
  editor_key(8);
  EXPECT_EQ(editor_line_count(), 3u);
  EXPECT_EQ(editor_beeps, 1u);
  cursor_at(2, 0);
  editor_key(8);  // 49 + 48 > 88 as well
  EXPECT_EQ(editor_beeps, 2u);
  fresh_pane();
  load(std::string(40, 'a') + "\n" + std::string(48, 'b') + "\n\nlast");
  cursor_at(1, 0);
  editor_key(8);
  EXPECT_EQ(lines(), (Lines{std::string(40, 'a') + std::string(48, 'b'), "", "last"}));
  EXPECT_EQ(cursor(), std::make_pair(0u, 40u));
  keys({CTRL_E, 127});  // DELETE at the end: joins the empty line
  EXPECT_EQ(lines(), (Lines{std::string(40, 'a') + std::string(48, 'b'), "last"}));
  cursor_at(1, 4);
  editor_key(127);  // end of the last line: nothing
  EXPECT_EQ(line(1), "last");
  cursor_at(0, 0);
  editor_key(8);  // start of the text
  EXPECT_EQ(editor_beeps, 1u);
  expect_consistent();
}

TEST_F(EditorKeys, RowMovesOverWrappedLinesAndPages) {
  load(std::string(100, 'w') + "\nshort");
  cursor_at(1, 5);
  editor_key(1);  // up: the long line's last row, same screen column
  EXPECT_EQ(cursor(), std::make_pair(0u, 85u));
  editor_key(1);
  EXPECT_EQ(cursor(), std::make_pair(0u, 45u));
  editor_key(3);
  editor_key(3);  // last row of the line: to the next line
  EXPECT_EQ(cursor(), std::make_pair(1u, 5u));
  keys({4, 4, 4, 4, 4, 4});  // left past column 0: end of the line above
  EXPECT_EQ(cursor(), std::make_pair(0u, 100u));
  editor_key(2);
  EXPECT_EQ(cursor(), std::make_pair(1u, 0u));

  fresh_pane();
  std::string t;
  for (int i = 0; i < 100; i++) t += std::to_string(i) + "\n";
  load(t);
  cursor_at(5, 0);
  editor_key(CTRL_N);
  EXPECT_EQ(cursor().first, 27u);
  EXPECT_EQ(editor_cursor_row(99), 5u);  // the cursor keeps its screen row
  editor_key(CTRL_N);
  editor_key(CTRL_Y);
  EXPECT_EQ(cursor().first, 27u);
  EXPECT_EQ(editor_cursor_row(99), 5u);
  expect_consistent();
}

TEST_F(EditorKeys, CutAndPasteWholeLines) {
  load("one\ntwo\nthree");
  cursor_at(2, 3);
  editor_key(CTRL_K);
  EXPECT_EQ(lines(), (Lines{"one", "two"}));
  EXPECT_EQ(cursor(), std::make_pair(1u, 0u));
  editor_key(CTRL_U);  // goes in above the cursor line
  EXPECT_EQ(lines(), (Lines{"one", "three", "two"}));
  EXPECT_EQ(cursor(), std::make_pair(2u, 0u));
  cursor_at(0, 1);
  editor_key(CTRL_K);  // a line with one after it
  EXPECT_EQ(lines(), (Lines{"three", "two"}));
  EXPECT_EQ(cursor(), std::make_pair(0u, 0u));
  keys({CTRL_K, CTRL_K});
  EXPECT_EQ(lines(), (Lines{""}));  // the only line keeps its place, emptied
  keys({CTRL_U, CTRL_U});
  EXPECT_EQ(lines(), (Lines{"two", "two", ""}));
  expect_consistent();
  editor_free();
  EXPECT_EQ(editor_pane.clip_length, 0u);
  ASSERT_TRUE(editor_new("n"));
  editor_key(CTRL_U);
  EXPECT_EQ(editor_beeps, 1u);
}

TEST_F(EditorKeys, MarkedRegionCutsAndPastesBack) {
  load("abcdef\nghijkl\nmn");
  cursor_at(0, 3);
  editor_key(CTRL_B);
  keys({3, CTRL_A, 2, 2});
  EXPECT_EQ(editor_key(CTRL_K), 1);
  EXPECT_EQ(lines(), (Lines{"abcijkl", "mn"}));
  EXPECT_EQ(cursor(), std::make_pair(0u, 3u));
  EXPECT_FALSE(editor_pane.mark_on);
  editor_key(CTRL_U);
  EXPECT_EQ(lines(), (Lines{"abcdef", "ghijkl", "mn"}));
  EXPECT_EQ(cursor(), std::make_pair(1u, 2u));
  cursor_at(2, 1);
  editor_key(CTRL_U);  // again, into the middle of another line
  EXPECT_EQ(lines(), (Lines{"abcdef", "ghijkl", "mdef", "ghn"}));
  // A mark after the cursor works the same; an empty region only unmarks.
  cursor_at(0, 1);
  keys({CTRL_B, CTRL_B, CTRL_B});
  editor_key(CTRL_K);
  EXPECT_EQ(line(0), "abcdef");
  cursor_at(0, 4);
  editor_key(CTRL_B);
  cursor_at(0, 1);
  editor_key(CTRL_K);
  EXPECT_EQ(line(0), "aef");
  EXPECT_EQ(editor_pane.clip_length, 3u);
  expect_consistent();
}

TEST_F(EditorKeys, PasteRefusesALineLongerThanTheScreen) {
  std::string t = std::string(900, 'p') + "\nxy";
  load(t);
  cursor_at(0, 10);
  editor_key(CTRL_B);
  editor_key(CTRL_E);
  editor_key(CTRL_K);  // 890 bytes
  EXPECT_EQ(line(0).size(), 10u);
  cursor_at(1, 1);
  editor_key(CTRL_U);
  cursor_at(1, 0);
  editor_key(CTRL_U);  // 892 + 890 > 919
  EXPECT_EQ(line(1).size(), 892u);
  EXPECT_EQ(editor_beeps, 1u);
}

TEST_F(EditorKeys, UndoTakesBackTheLastTwoCommands) {
  load("start");
  editor_set_insert_mode(true);
  cursor_at(0, 5);
  type("abc");
  keys({4, 4, CTRL_A});  // cursor moves are not commands
  editor_key(CTRL_Z);
  EXPECT_EQ(line(0), "startab");
  EXPECT_EQ(cursor(), std::make_pair(0u, 7u));
  EXPECT_TRUE(editor_is_modified());
  type("d");
  editor_key(CTRL_Z);
  EXPECT_EQ(line(0), "startab");
  editor_key(CTRL_Z);
  EXPECT_EQ(line(0), "starta");
  editor_key(CTRL_Z);
  EXPECT_EQ(line(0), "starta");
  EXPECT_EQ(editor_beeps, 1u);

  // Each kind of change comes back: a split, a join, a cut region, an overwrite.
  fresh_pane();
  load("alpha beta\ngamma");
  cursor_at(0, 5);
  editor_key(13);
  editor_key(8);
  EXPECT_EQ(lines(), (Lines{"alphabeta", "gamma"}));
  keys({CTRL_Z, CTRL_Z});
  EXPECT_EQ(lines(), (Lines{"alpha beta", "gamma"}));
  editor_key(CTRL_B);
  keys({3, 3});
  editor_key(CTRL_K);
  editor_set_insert_mode(false);
  cursor_at(0, 0);
  editor_key('A');
  EXPECT_EQ(lines(), (Lines{"Alpha"}));
  editor_key(CTRL_Z);
  EXPECT_EQ(lines(), (Lines{"alpha"}));
  editor_key(CTRL_Z);
  EXPECT_EQ(lines(), (Lines{"alpha beta", "gamma"}));
  EXPECT_EQ(cursor(), std::make_pair(1u, 5u));
  expect_consistent();
}

TEST_F(EditorKeys, AnUnrecordableCommandEmptiesBothJournals) {
  load("one\ntwo");
  editor_set_insert_mode(true);
  type("x");
  refuse_slot = 3;
  refuse_slot = 3 + (1 - editor_pane.last_journal);  // the journal the next command writes to
  editor_key(CTRL_K);  // its saved bytes find no memory: the cut happens, unrecorded
  EXPECT_EQ(lines(), (Lines{"two"}));
  editor_key(CTRL_Z);
  EXPECT_EQ(lines(), (Lines{"two"}));
  EXPECT_EQ(editor_beeps, 1u);

  // A seventh change in one command is not recorded either.
  editor_pane.current_journal = 0;
  editor_pane.journals[0] = UndoJournal{};
  editor_pane.journals[0].valid = 1;
  for (int i = 0; i < 6; i++) editor_journal(0, 0, 1, nullptr);
  EXPECT_EQ(editor_pane.journals[0].valid, 1);
  editor_journal(0, 0, 1, nullptr);
  EXPECT_EQ(editor_pane.journals[0].valid, 0);
  EXPECT_EQ(editor_pane.journals[0].count, 6);
  editor_pane.current_journal = -1;
}

TEST_F(EditorKeys, RefusedMemoryLeavesTheTextAsItWas) {
  std::string t = "a    b\n";
  while (t.size() + 10 <= 1025) t += "123456789\n";
  t.resize(1025, 'z');
  load(t);
  ASSERT_EQ(editor_pane.text_capacity, 1025u);
  editor_set_insert_mode(true);
  std::string before;
  refuse_slot = -1;
  cursor_at(3, 0);
  editor_key(CTRL_K);
  editor_key(CTRL_U);  // the line back: the text fills its block again
  ASSERT_EQ(editor_pane.text_length, editor_pane.text_capacity);
  before = text();
  refuse_slot = 0;
  for (int code : {int('q'), 13, CTRL_U, 9}) {
    EXPECT_EQ(editor_key(code), -1) << code;
    EXPECT_EQ(text(), before) << code;
    expect_consistent();
  }
  refuse_slot = 2;
  editor_key(CTRL_B);
  editor_key(3);
  EXPECT_EQ(editor_key(CTRL_K), -1);
  EXPECT_TRUE(editor_pane.mark_on);
  EXPECT_EQ(text(), before);
  refuse_slot = -1;
  EXPECT_EQ(editor_key(CTRL_K), 1);
  EXPECT_NE(text(), before);
  EXPECT_EQ(editor_key(CTRL_Z), 1);
  EXPECT_EQ(text(), before);
}

TEST_F(EditorKeys, NothingLoadedOrAnOwnersKeyIsNotHandled) {
  EXPECT_EQ(editor_key('a'), 0);
  load("x");
  for (int code : {135, 140, 143, 146, 151, 14, 29, 0, 200}) EXPECT_EQ(editor_key(code), 0) << code;
  EXPECT_EQ(editor_key(CTRL_Z), 1);  // nothing to undo: a beep
  EXPECT_EQ(editor_beeps, 1u);
}

// The text rows show the text from the top line on, wrapped at the width.
void expect_screen_shows_text(bool wide) {
  const EditorPane& p = editor_pane;
  uint32_t w = wide ? 80 : 40;
  std::vector<std::string> rows;
  for (uint32_t l = p.top_line; l < p.line_count && rows.size() < 23; l++) {
    std::string text = line(l);
    for (uint32_t k = 0; k <= text.size() / w && rows.size() < 23; k++) {
      std::string row = text.substr(std::min<size_t>(k * w, text.size()), w);
      rows.push_back(row + std::string(w - row.size(), ' '));
    }
  }
  while (rows.size() < 23) rows.push_back(std::string(w, ' '));
  for (uint32_t r = 0; r < 23; r++) {
    std::string shown = wide ? ui_fixture::wide_row(static_cast<uint8_t>(r + 1)) : ui_fixture::row_text(static_cast<uint8_t>(r + 1));
    ASSERT_EQ(shown, rows[r]) << "text row " << r;
  }
}

// Random keys with a hook that refuses now and then: after every key the line
// table, the text and the top offset still agree, a refused key changed
// nothing, and the partial redraws left the screen showing the text.
TEST_F(EditorKeys, RandomRunKeepsTheBookkeeping) {
  for (bool wide : {false, true}) {
    fresh_pane();
    if (wide) ui_fixture::go_wide();
    std::string t;
    for (int i = 0; i < 60; i++) t += std::string(i % 7 * 13, 'a' + i % 26) + (i % 5 ? "  x:" : "") + "\n";
    load(t);
    editor_redraw();
    std::mt19937 random(wide ? 7 : 3);
    const int codes[] = {1, 2, 3, 4, 8, 9, 13, 27, 28, 30, 127, CTRL_A, CTRL_B, CTRL_E, CTRL_K, CTRL_N,
                         CTRL_U, CTRL_Y, CTRL_Z, 136, 'a', ' ', ':', 'q', 'Z'};
    for (int step = 0; step < 4000; step++) {
      int code = codes[random() % (sizeof codes / sizeof codes[0])];
      refuse_after = random() % 40 == 0 ? 0 : -1;
      std::string before = text();
      int result = editor_key(code);
      refuse_after = -1;
      if (result < 0) {
        ASSERT_EQ(text(), before) << "step " << step << " key " << code;
      }
      expect_consistent();
      expect_screen_shows_text(wide);
      if (HasFailure()) FAIL() << "step " << step << " key " << code;
    }
  }
}

}  // namespace
