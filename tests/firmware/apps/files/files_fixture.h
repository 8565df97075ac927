// A card, a started video board in 80 columns, and two Files panels whose
// blocks the test holds.
#pragma once
#include <cstdio>
#include <string>

#include "firmware/apps/files/files_app.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/links.h"
#include "tests/support/app_card_fixture.h"

namespace files_fixture {

// The blocks of both panels, held by the test.
struct PanelBlocks {
  char names[2][FILES_POOL];
  uint16_t offsets[2][FILES_MAX_ENTRIES];
  uint32_t sizes[2][FILES_MAX_ENTRIES];
};

// Both panels on `blocks`, each on SD at the top (not listed yet), the left
// one active, no message.
inline void set_up_panels(PanelBlocks& blocks) {
  for (int i = 0; i < 2; i++) {
    FilesPanel& p = files_panels[i];
    p = FilesPanel{};
    p.names = blocks.names[i];
    p.name_offsets = blocks.offsets[i];
    p.sizes = blocks.sizes[i];
    p.x = uint8_t(i * 40);
    p.width = uint8_t(39 + i);
    p.drive = FILES_DRIVE_SD;
    strcpy(p.folder, "/");
  }
  files_active = 0;
  files_message[0] = 0;
}

}  // namespace files_fixture

class FilesTest : public AppCardTest {
 protected:
  void SetUp() override {
    AppCardTest::SetUp();
    files_fixture::set_up_panels(blocks_);
  }
  void TearDown() override {
    for (FilesPanel& p : files_panels) p = FilesPanel{};
    AppCardTest::TearDown();
  }
  // Shows a folder in a panel and selects an entry by name.
  void show(int side, uint8_t drive, const char* folder, const char* select = nullptr) {
    FilesPanel& p = files_panels[side];
    p.drive = drive;
    strcpy(p.folder, folder);
    p.top = p.selected = 0;
    files_list_folder(p);
    if (select) {
      for (uint16_t i = 0; i < p.count; i++)
        if (std::string(files_entry_name(p, i, nullptr)) == select) p.selected = i;
    }
  }
  // Copies (move: moves) /in/note.txt ("new") over /note.txt ("old"), the
  // source going while "Replace it" is asked.
  void replace_while_the_source_goes(bool move) {
    put("in/note.txt", "new");
    put("note.txt", "old");
    show(0, FILES_DRIVE_SD, "/in", "note.txt");
    show(1, FILES_DRIVE_SD, "/");
    static std::string source;
    source = host("in/note.txt");
    app_links.idle_tick = [] { std::remove(source.c_str()); };
    key_buffer_put('2');
    files_copy_move(move);
    app_links.idle_tick = nullptr;
  }
  std::vector<std::string> listing(int side) {
    std::vector<std::string> out;
    FilesPanel& p = files_panels[side];
    for (uint16_t i = 0; i < p.count; i++) {
      bool folder;
      const char* n = files_entry_name(p, i, &folder);
      out.push_back(std::string(folder ? "/" : "") + n);
    }
    return out;
  }
  static std::string row80(int row) {
    VideoBoardSnapshot snap = link_fixture::board_snapshot();
    return std::string(reinterpret_cast<const char*>(snap.chars80 + row * 80), 80);
  }
  files_fixture::PanelBlocks blocks_;
};
