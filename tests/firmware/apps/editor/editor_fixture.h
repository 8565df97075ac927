// Fixtures for the editor tests: a block hook over host memory that can be
// told to refuse, a fresh pane, the 40-column shadow or a stand-in 80-column
// screen, and a key feeder that hands keys to wait_key one by one (more than
// the key ring holds) and stops a run that waits for keys it was never given.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/apps/editor/editor_core.h"
#include "tests/support/ui_fixture.h"

namespace editor_fixture {

// ---- Block hook over host memory ----------------------------------------------
inline uint32_t slot_size[5];
inline int refuse_slot = -1;      // this slot is refused (-1: none)
inline int refuse_after = -1;     // refuse every request after this many more (-1: never)
inline unsigned requests = 0;

inline void* test_hook(uint8_t slot, void* old, uint32_t size) {
  requests++;
  if (slot >= 5) return nullptr;
  if (size == 0) {
    std::free(old);
    slot_size[slot] = 0;
    return nullptr;
  }
  if (slot == refuse_slot) return nullptr;
  if (refuse_after == 0) return nullptr;
  if (refuse_after > 0) refuse_after--;
  void* block = std::malloc(size);
  if (old) {
    std::memcpy(block, old, slot_size[slot] < size ? slot_size[slot] : size);
    std::free(old);
  }
  slot_size[slot] = size;
  return block;
}

// A fresh pane on the test hook, in overwrite mode, nothing loaded.
inline void fresh_pane() {
  refuse_slot = -1;
  refuse_after = -1;
  editor_set_allocator(test_hook);
  editor_free();
  editor_set_insert_mode(false);
  editor_set_colouring(false);
  editor_set_title(nullptr);
  editor_set_key_help(nullptr);
  editor_beeps = 0;
}

// A buffer holding `text` as loaded from a file (lines by LF, no final LF kept).
inline void load(const std::string& text, const char* name = "t.txt") {
  ASSERT_TRUE(editor_new(name));
  ASSERT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())), 0);
  editor_finish_load();
}

inline std::string text() {
  uint32_t n = 0;
  const uint8_t* t = editor_text(&n);
  return std::string(reinterpret_cast<const char*>(t), n);
}

inline std::string line(uint32_t n) {
  uint32_t length = 0;
  const uint8_t* t = editor_line_text(n, &length);
  return std::string(reinterpret_cast<const char*>(t), length);
}

inline void keys(const std::vector<int>& codes) {
  for (int c : codes) editor_key(c);
}

inline void type(const std::string& s) {
  for (char c : s) editor_key(static_cast<uint8_t>(c));
}

inline void cursor_at(uint32_t line, uint32_t column) { editor_goto(line, column, -1); }

inline std::pair<uint32_t, uint32_t> cursor() {
  uint32_t l, t;
  uint16_t c;
  editor_get_cursor(&l, &c, &t);
  return {l, c};
}

// The pane's own bookkeeping agrees with its text.
inline void expect_consistent() {
  const EditorPane& p = editor_pane;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < p.line_count; i++) sum += p.line_lengths[i] + 1u;
  EXPECT_EQ(sum - 1, p.text_length);
  uint32_t breaks = 0;
  for (uint32_t i = 0; i < p.text_length; i++) breaks += p.text[i] == '\n';
  EXPECT_EQ(breaks + 1, p.line_count);
  uint32_t top = 0;
  for (uint32_t i = 0; i < p.top_line; i++) top += p.line_lengths[i] + 1u;
  EXPECT_EQ(top, p.top_offset);
  EXPECT_LT(p.cursor_line, p.line_count);
  EXPECT_LE(p.cursor_column, p.line_lengths[p.cursor_line]);
  EXPECT_LE(p.top_line, p.cursor_line);
}

// A test of the editor core alone: a fresh console and a fresh pane, the pane
// freed after.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fixture::fresh_state(true);
    fresh_pane();
  }
  void TearDown() override {
    editor_free();
    EmuSetVideoPortWriter(nullptr);
  }
};

// ---- Keys for wait_key ------------------------------------------------------------
struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the run waited for more keys than the test gave") {}
};

inline std::deque<uint8_t> pending;
inline unsigned idle_passes = 0;

// Runs in the idle tasks of every key wait: one key into the empty ring.
inline void feed_key() {
  if (key_buffer_has_keys()) return;
  if (!pending.empty()) {
    key_buffer_put(pending.front());
    pending.pop_front();
    idle_passes = 0;
    return;
  }
  if (++idle_passes > 2000) {
    idle_passes = 0;
    throw OutOfKeys();
  }
}

inline void queue_keys(const std::vector<int>& codes) {
  for (int c : codes) pending.push_back(static_cast<uint8_t>(c));
}
inline void queue_text(const std::string& s) {
  for (char c : s) pending.push_back(static_cast<uint8_t>(c));
}

// The feeder stands in for the applications' share of the idle tasks.
inline void install_feeder() {
  pending.clear();
  idle_passes = 0;
  app_links.idle_tick = feed_key;
}

}  // namespace editor_fixture
