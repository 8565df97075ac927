// The UI kit: text placement for 40 and 80 columns, boxes with a drop shadow,
// the input box, the list chooser, the file picker, message and confirm boxes,
// and the status row with its clock. Dialogs draw through a UiKit record (glyph
// style and callbacks), so the same dialogs serve the firmware's menus, the
// terminal and Python programs.
#pragma once
#include <cstddef>
#include <cstdint>

// A folder listing filled by a kit's list_folder: each entry at names + offset is
// a kind byte ('/' for a folder, anything else for a file) and the name with its
// terminator. The storage belongs to the lister; the picker reorders the offsets.
struct FolderListing {
  const char* names;
  uint16_t* offsets;
  uint16_t count;
};

struct UiKit {
  // Glyphs: top-left, top-right, bottom-left, bottom-right, horizontal,
  // vertical, left tee, right tee.
  const uint8_t* style;
  int (*read_key)(void* user);  // negative for BREAK
  bool (*list_folder)(const char* folder, FolderListing* listing, void* user);
  void (*save_area)(uint8_t x, uint8_t y, uint8_t w, uint8_t h, void* user);  // may be null
  void (*place_cursor)(uint8_t x, uint8_t y, void* user);                     // may be null
  void* user;
};

extern const uint8_t standard_style[8];
extern const UiKit standard_kit;

// Attribute bytes of the kit.
constexpr uint8_t UI_TEXT = 31;
constexpr uint8_t UI_HIGHLIGHT = 14;
constexpr uint8_t UI_TITLE = 6;
constexpr uint8_t UI_HINT = 175;
constexpr uint8_t UI_SHADOW = 171;
constexpr uint8_t UI_PAGE = 17;

void set_ui_palette();

// ---- Text placement -------------------------------------------------------------
uint8_t screen_columns();
uint8_t box_left(uint8_t w);  // the column that centres a box w wide on the screen
void put_text_clipped(uint8_t x, uint8_t y, const uint8_t* chars, const uint8_t* attributes, uint8_t n);
void put_text(uint8_t x, uint8_t y, const char* text, uint8_t attribute, uint8_t n);
void put_text_attrs(uint8_t x, uint8_t y, const char* text, const uint8_t* attributes, uint8_t n);
// The text centred in a field of `width` cells (at most 80) at (x, y), blanks
// around it, cut to the field.
void put_text_centred(uint8_t x, uint8_t y, uint8_t width, const char* text, uint8_t attribute);
void centred_row(uint8_t row, const char* text, uint8_t attribute);
void blank_row(uint8_t row, uint8_t attribute);
void centred_row40(uint8_t row, const char* text);
void message_page(const char* text);
void status_message(const char* text);
void status_clock();
void status_clock_fit();

// ---- Boxes ---------------------------------------------------------------------------
void box_text_row(const uint8_t* style, uint8_t x, uint8_t y, uint8_t width, const char* text,
                  size_t length, uint8_t attribute);
void draw_box_row(const uint8_t* style, uint8_t x, uint8_t y, uint8_t width, const char* text,
                  size_t length, uint8_t attribute);
void box_title_row(uint8_t fill, uint8_t x, uint8_t y, uint8_t width, uint8_t first, uint8_t last,
                   const char* title);
void draw_shadow(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void kit_open_box(const UiKit* kit, uint8_t x, uint8_t y, uint8_t w, uint8_t h);

// ---- Dialogs -------------------------------------------------------------------------------
bool input_box(const UiKit* kit, const char* title, const char* prompt, char* buffer, size_t capacity,
               const char* hint);
int choose_from_list(const UiKit* kit, const char* title, const char* const* items, int count,
                     const char* hint);
constexpr uint8_t PICK_OPEN = 0;
constexpr uint8_t PICK_SAVE = 1;
bool pick_file(const UiKit* kit, const char* title, uint8_t mode, const char* default_name,
               const char* start_folder, char* result, size_t result_size);
bool confirm_choice(const char* title, const char* action);
void message_box(const char* title, const char* text);
int wait_key();
int kit_read_key(void* user);
// The standard place_cursor: keeps the position (and the 80-column cursor) and
// holds the cursor shown while wait_key waits.
void kit_place_cursor(uint8_t x, uint8_t y, void* user);

// Edit field: text (terminated), capacity in bytes with the terminator, length,
// cursor index and scroll offset.
struct EditField {
  char* text;
  size_t capacity;
  size_t length;
  size_t cursor;
  size_t scroll;
};
void kit_draw_field(const UiKit* kit, EditField* field, uint8_t x, uint8_t y, uint8_t width,
                    uint8_t attribute);
int8_t kit_field_key(EditField* field, int key);  // 1 changed, 0 unchanged, -1 not an edit key
