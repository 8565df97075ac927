// Every save (and move) that replaces a card file, stopped dead: a child process runs the
// save over a card drive that raises SIGKILL right after its Nth operation, for
// N = 1, 2, ... until the save runs to its end. After each stop the target must
// hold the old file or the new one, whole; and a save run again afterwards must
// finish over whatever the stop left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firmware/apps/editor/text_editor.h"
#include "firmware/apps/hexedit/hex_editor.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/net_settings.h"
#include "firmware/system/time_zone.h"
#include "firmware/system/memory.h"
#include "firmware/video/charsets.h"
#include "python/kit/kit.h"
#include "python/port.h"
#include "python/velka_module.h"
#include "tests/firmware/apps/editor/editor_fixture.h"
#include "tests/firmware/apps/files/files_fixture.h"
#include "tests/support/card_fixture.h"

namespace {

// ---- A card drive that stops the process after a number of operations ------------

int operations_left = 0;  // the operation that brings this to 0 is the last

void after_operation() {
  if (--operations_left == 0) raise(SIGKILL);
}

template <auto Slot>
struct Counted;
template <typename R, typename... A, R (*DriveOps::*Slot)(A...)>
struct Counted<Slot> {
  static R call(A... a) {
    R r = (sd_drive_ops.*Slot)(a...);
    after_operation();
    return r;
  }
};

// The line and glyph writers also stop between the lines and glyphs they
// take: a stop there finds the file they write half done.
LineProducer lines_given;
GlyphProducer glyphs_given;

bool counted_line(char* buffer, size_t size, void* user) {
  bool more = lines_given(buffer, size, user);
  after_operation();
  return more;
}

void counted_glyph(uint8_t glyph, uint8_t* rows, void* user) {
  glyphs_given(glyph, rows, user);
  after_operation();
}

template <>
struct Counted<&DriveOps::write_lines> {
  static FileResult call(const char* path, uint8_t overwrite, LineProducer producer, void* user) {
    lines_given = producer;
    FileResult r = sd_drive_ops.write_lines(path, overwrite, counted_line, user);
    after_operation();
    return r;
  }
};

template <>
struct Counted<&DriveOps::write_font> {
  static FileResult call(const char* path, uint8_t overwrite, uint8_t first, GlyphProducer producer,
                         void* user) {
    glyphs_given = producer;
    FileResult r = sd_drive_ops.write_font(path, overwrite, first, counted_glyph, user);
    after_operation();
    return r;
  }
};

const DriveOps stopping_sd = {
    Counted<&DriveOps::open>::call,          Counted<&DriveOps::close>::call,
    Counted<&DriveOps::read>::call,          Counted<&DriveOps::readline>::call,
    Counted<&DriveOps::write>::call,         Counted<&DriveOps::println>::call,
    Counted<&DriveOps::seek>::call,          Counted<&DriveOps::rewind>::call,
    Counted<&DriveOps::available>::call,     Counted<&DriveOps::for_each_line>::call,
    Counted<&DriveOps::write_lines>::call,   Counted<&DriveOps::read_font>::call,
    Counted<&DriveOps::write_font>::call,    Counted<&DriveOps::list>::call,
    Counted<&DriveOps::chdir>::call,         Counted<&DriveOps::mkdir>::call,
    Counted<&DriveOps::remove>::call,        Counted<&DriveOps::rmdir>::call,
    Counted<&DriveOps::rename>::call,        Counted<&DriveOps::copy>::call,
    Counted<&DriveOps::exists>::call,        Counted<&DriveOps::replace>::call,
    Counted<&DriveOps::create>::call,
};

// ---- The saves ------------------------------------------------------------------------

std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

// XMODEM from a sender that has already said everything: one CRC block, then EOT.
std::deque<uint8_t> sender_bytes;
int SenderRead(uint32_t, void*) {
  if (sender_bytes.empty()) return -1;
  uint8_t b = sender_bytes.front();
  sender_bytes.pop_front();
  return b;
}
void SenderWrite(const uint8_t*, uint16_t, void*) {}
bool NeverStop(void*) { return false; }

bool receive_xmodem(const std::string& data) {
  sender_bytes = {XM_SOH, 1, 0xFE};
  sender_bytes.insert(sender_bytes.end(), data.begin(), data.end());
  uint16_t crc = xmodem_crc16(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  sender_bytes.push_back(static_cast<uint8_t>(crc >> 8));
  sender_bytes.push_back(static_cast<uint8_t>(crc));
  sender_bytes.push_back(XM_EOT);
  static uint8_t packet[XM_PACKET_BYTES];
  TransferLink link{SenderRead, SenderWrite, NeverStop, nullptr, nullptr, packet, HANDLE_GENERAL};
  TransferProgress progress{};
  return xmodem_receive(PROTO_XMODEM, "SD:/DOWNLOAD.BIN", &link, &progress) == XFER_COMPLETE;
}

// The editors read their keys through the key wait's idle tasks.
void run_with_keys(const std::vector<int>& keys) {
  ui_fixture::fresh_state(true);
  ui_fixture::go_wide();
  editor_fixture::install_feeder();
  editor_fixture::queue_keys(keys);
}

constexpr int CTRL_O = 143;

// Files with the left panel on `from` (its one file selected), the right on the
// top of the card, and the keys to answer its questions.
void files_copy_with_keys(const char* from, bool move, const std::vector<int>& keys) {
  static files_fixture::PanelBlocks blocks;
  run_with_keys(keys);
  files_fixture::set_up_panels(blocks);
  strcpy(files_panels[0].folder, from);
  for (FilesPanel& p : files_panels) files_list_folder(p);
  files_panels[0].selected = 1;  // after ".."
  files_copy_move(move);
}

// Python statements at a fresh prompt; true when they ran without an exception.
bool run_python(const char* source) {
  ui_fixture::fresh_state(true);
  set_ram_limit(167936);
  python_port_install();
  install_velka_module();
  repl_start(nullptr);
  if (!python_alive()) return false;
  int here = 0;
  pykit::set_stack(&here, PYTHON_STACK_LIMIT);
  try {
    pykit::exec_source(source, "<save>", 0);
  } catch (pykit::PyError&) {
    return false;
  }
  return true;
}

const uint8_t kMarkGlyph[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

// Glyphs 240..255 of the text set as the board starts, with glyph 250 redefined.
std::string saved_glyphs() {
  std::string bytes;
  for (int g = 240; g <= 255; g++) {
    uint8_t rows[8];
    if (g == 250) memcpy(rows, kMarkGlyph, 8);
    else rom_glyph(uint8_t(g), rows);
    bytes.append(reinterpret_cast<const char*>(rows), 8);
  }
  return bytes;
}

struct SavePath {
  const char* name;
  const char* target;  // the file's name at the top of the card
  std::string old_bytes, new_bytes;
  std::function<bool()> save;  // true when it reports the file saved
  // Files on the card besides the target (a source the save reads), by path.
  std::vector<std::pair<std::string, std::string>> others = {};
  // The one of them that a move takes away, holding the new bytes until then.
  const char* moved_from = nullptr;
};

std::vector<SavePath> save_paths() {
  const std::string block = pattern(128);
  return {
      {"text editor", "NOTE.TXT", "keep\n", "Xeep\n",
       [] {
         run_with_keys({'X', CTRL_O, KEY_AC_Z});
         editor_set_insert_mode(false);
         text_editor("SD:/NOTE.TXT", "/sd/NOTE.TXT", nullptr, 0);
         return editor_fixture::pending.empty();
       }},
      {"hex editor", "DATA.BIN", std::string("\x00\x01\x02", 3), std::string("\x41\x01\x02", 3),
       [] {
         run_with_keys({'4', '1', CTRL_O, KEY_AC_Z});
         hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/DATA.BIN", "SD:/DATA.BIN",
                    nullptr, 0, editor_fixture::test_hook);
         return editor_fixture::pending.empty();
       }},
      {"time zone", "TIMEZONE.TXT", "60 0\n", "-300 1\n", [] { return time_zone_save(-300, 1); }},
      {"netconnect.ini", "netconnect.ini", "host=old\nport=1\n", "host=new.example\nport=2000\n",
       [] { return netconnect_save("new.example", 2000); }},
      {"capture buffer", "CAPTURE.TXT", "old capture\n", pattern(600),
       [] {
         if (!capture_buffer_alloc()) return false;
         capture_buffer_clear();
         for (char c : pattern(600)) capture_byte(static_cast<uint8_t>(c));
         return capture_buffer_save("SD:/CAPTURE.TXT") == FILE_OK;
       }},
      {"XMODEM download", "DOWNLOAD.BIN", "old download", block,
       [block] { return receive_xmodem(block); }},
      {"phone book", "PHONE.TRM", "ATD,old,23,Old\r\n", "ATDT,one,23,One\r\nATD,two,6400,Two\r\n",
       [] {
         static uint8_t count = 2;
         static PhoneEntry book[TERM_PHONE_MAX] = {{"One", "one", 23, 1, 0},
                                                   {"Two", "two", 6400, 0, 0}};
         term.term_phone_count = &count;
         term.term_phone_book = book;
         ui_fixture::fresh_state(true);
         key_buffer_put(' ');  // a message that the save failed would take it
         phone_book_save();
         return key_buffer_has_keys();
       }},
      {"character set", "FONT.CHR", pattern(128), saved_glyphs(),
       [] {
         ui_fixture::fresh_state(true);
         define_glyph(0, 250, kMarkGlyph);
         return save_charset_file("SD:/FONT.CHR", 1, 0, 240) == FILE_OK;
       }},
      {"hex editor, save as over another file", "DATA.BIN", "old data", std::string("\x41\x01\x02", 3),
       [] {
         std::vector<int> keys = {'4', '1', KEY_MENU, '2'};  // Save as
         keys.insert(keys.end(), 11, KEY_DEL);              // "SD:/SRC.BIN"
         for (char c : std::string("SD:/DATA.BIN")) keys.push_back(c);
         keys.insert(keys.end(), {KEY_RETURN, '2', KEY_AC_Z});  // "Replace it", then leave
         run_with_keys(keys);
         hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/SRC.BIN", "SD:/SRC.BIN", nullptr,
                    0, editor_fixture::test_hook);
         return editor_fixture::pending.empty();
       },
       {{"SRC.BIN", std::string("\x00\x01\x02", 3)}}},
      {"Files copy over a file", "NOTE.TXT", "old note\n", pattern(700),
       [] {
         files_copy_with_keys("/IN", false, {'2'});  // "Replace it"
         return strcmp(files_message, "Copied NOTE.TXT.") == 0;
       },
       {{"IN/NOTE.TXT", pattern(700)}}},
      {"Files move over a file on one drive", "NOTE.TXT", "old note\n", pattern(700),
       [] {
         files_copy_with_keys("/IN", true, {'2'});  // "Replace it"
         return strcmp(files_message, "Moved NOTE.TXT.") == 0;
       },
       {{"IN/NOTE.TXT", pattern(700)}},
       "IN/NOTE.TXT"},
      {"Python editor", "NOTE.PY", "print('old')\n", "print('new')\n",
       [] {
         return run_python(
             "import edit\n"
             "edit._kept = {}\n"
             "edit._pane(0, '/sd/NOTE.PY')\n"
             "edit._pane(1, b\"print('new')\")\n"
             "edit._pane(2)\n"
             "edit._save('/sd/NOTE.PY')\n");
       }},
      {"Python shutil.move over a file", "NOTE.TXT", "old note\n", pattern(700),
       [] { return run_python("import shutil\nshutil.move('/sd/IN/NOTE.TXT', '/sd/NOTE.TXT')\n"); },
       {{"IN/NOTE.TXT", pattern(700)}},
       "IN/NOTE.TXT"},
      {"Skyfort scores", "skyfort.json", "[[10, \"OLD\"]]", "[[990, \"NEW\"], [10, \"OLD\"]]",
       [] {
         return run_python("import skyfort\nskyfort._save_scores([[990, 'NEW'], [10, 'OLD']])\n");
       }},
  };
}

// Files and folders of the user's that bear the names the saves write first
// (the first choice of each, and the second of some): no save may write over,
// remove or stumble on any of them.
const std::vector<std::pair<std::string, bool>> kNamesTaken = {  // name, folder
    {"_SAVE.TMP", false},    {"_SAVE2.TMP", true},    {"edsave.tmp", false},
    {"hexsave.tmp", false},  {"hexsave2.tmp", true},  {"CAPSAVE.TMP", false},
    {"_XMODEM.TMP", true},   {"_COPY.TMP", true},     {"netconnect.tmp", false},
    {"TIMEZONE.NEW", true},  {"_EDSAVE.TMP", false},  {"_skyfort.tmp", true},
};
constexpr const char* kMine = "the user's own";
const std::filesystem::perms kTargetMode = std::filesystem::perms(0751);

// How a child that ran a save ended.
enum class Ended { killed, saved, failed };

class SaveKillTest : public CardTest {
 protected:
  // The card as it is before a save: the old file alone.
  void fresh_card(const SavePath& path) {
    std::filesystem::remove_all(card_);
    std::filesystem::create_directory(card_);
    put(path.target, path.old_bytes);
    std::filesystem::permissions(host(path.target), kTargetMode);
    for (const auto& [name, bytes] : path.others) put(name, bytes);
    for (const auto& [name, folder] : kNamesTaken) {
      if (folder) std::filesystem::create_directories(host(name) + "/inside");
      else put(name, kMine);
    }
  }

  // What the card's top holds after a whole save: the target, the others and
  // the user's files of scratch names.
  static std::vector<std::string> names_after(const SavePath& path) {
    std::vector<std::string> names{path.target};
    for (const auto& other : path.others) names.push_back(other.first.substr(0, other.first.find('/')));
    for (const auto& taken : kNamesTaken) names.push_back(taken.first);
    std::sort(names.begin(), names.end());
    return names;
  }

  void names_taken_untouched() const {
    for (const auto& [name, folder] : kNamesTaken) {
      if (folder) EXPECT_TRUE(std::filesystem::is_directory(host(name) + "/inside")) << name;
      else EXPECT_EQ(slurp(host(name)), kMine) << name;
    }
  }

  std::filesystem::perms mode_of(const std::string& name) const {
    return std::filesystem::status(host(name)).permissions() & std::filesystem::perms::mask;
  }

  // Runs the save in a child whose drive stops it after `stop_after`
  // operations (0: never).
  Ended run_save(const SavePath& path, int stop_after) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      zone_loaded = 0;
      file_layer_reset(DRIVE_SD);
      operations_left = stop_after;
      file_drives[DRIVE_SD] = &stopping_sd;
      _exit(path.save() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return Ended::failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Ended::killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::saved : Ended::failed;
  }

  std::vector<std::string> card_names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(card_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void stop_at_every_step(const SavePath& path) {
    const std::string target = host(path.target);
    bool saw_old = false, saw_new = false;
    int step = 1;
    for (;; ++step) {
      ASSERT_LT(step, 400) << "the save never ran to its end";
      SCOPED_TRACE("stopped after operation " + std::to_string(step));
      fresh_card(path);
      // A move brings its own file, mode and all; every other save keeps the
      // mode of the file it replaces.
      std::filesystem::perms mode_after = path.moved_from ? mode_of(path.moved_from) : kTargetMode;
      Ended ended = run_save(path, step);
      ASSERT_NE(ended, Ended::failed);
      std::string bytes = slurp(target);
      ASSERT_TRUE(std::filesystem::is_regular_file(target)) << "neither file is there";
      ASSERT_TRUE(bytes == path.old_bytes || bytes == path.new_bytes) << "cut short: " << bytes.size() << " bytes";
      // A moved file not yet in the target's place is still whole where it was.
      bool moving = path.moved_from && std::filesystem::exists(host(path.moved_from));
      if (path.moved_from && bytes != path.new_bytes) {
        ASSERT_TRUE(moving) << "the moved file is lost";
        EXPECT_EQ(slurp(host(path.moved_from)), path.new_bytes);
      }
      names_taken_untouched();
      if (ended == Ended::saved) {
        EXPECT_EQ(bytes, path.new_bytes);
        EXPECT_FALSE(moving);
        EXPECT_EQ(card_names(), names_after(path));
        EXPECT_EQ(mode_of(path.target), mode_after);
        break;
      }
      (bytes == path.old_bytes ? saw_old : saw_new) = true;
      // A stop may leave a scratch file of its own, under a name nothing held;
      // the next save goes through beside it and adds nothing (a move that
      // got through has nothing left to do).
      std::vector<std::string> left = card_names();
      std::vector<std::string> expected = names_after(path);
      for (const std::string& name : left) {
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(upper.size() > 4 && (upper.ends_with(".TMP") || upper.ends_with(".NEW"))) << name;
      }
      if (!path.moved_from || moving) {
        ASSERT_EQ(run_save(path, 0), Ended::saved);
      }
      EXPECT_EQ(slurp(target), path.new_bytes);
      EXPECT_EQ(card_names(), left);
      names_taken_untouched();
      for (const auto& [name, kept] : path.others) {
        if (path.moved_from && name == path.moved_from)
          EXPECT_FALSE(std::filesystem::exists(host(name)));
        else
          EXPECT_EQ(slurp(host(name)), kept) << name;
      }
    }
    // The stops reached both sides of the moment the new file took the old one's place.
    EXPECT_TRUE(saw_old);
    EXPECT_TRUE(saw_new);
    EXPECT_GT(step, 3);
  }
};

TEST_F(SaveKillTest, EveryStopLeavesTheOldFileOrTheNewOneWhole) {
  // Each path on its own, so that one that fails does not hide the others.
  for (const SavePath& path : save_paths()) {
    SCOPED_TRACE(path.name);
    stop_at_every_step(path);
  }
}

}  // namespace
