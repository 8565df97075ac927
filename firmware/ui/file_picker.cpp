// The file picker of the UI kit: a folder list for opening and saving.
#include <cstdio>
#include <cstring>

#include "firmware/ui/ui_base.h"
#include "firmware/ui/ui_kit.h"

namespace {

// The box spans rows 2 to 19: the title on row 2, thirteen list rows from row 3, a rule on row 16,
// the name row 17, the hint row 18 and a closing rule on row 19.
constexpr uint8_t PICK_Y = 2;
constexpr uint8_t PICK_W = 36;
constexpr uint8_t PICK_H = 18;
constexpr uint8_t LIST_TOP = 3;
constexpr uint8_t LIST_ROWS = 13;
constexpr size_t PICK_FOLDER_MAX = 127;  // characters of the folder text
constexpr size_t PICK_NAME_MAX = 63;

// Everything the picker shows and edits. pick_file keeps one static instance of it, which is set
// up again on each call.
struct Picker {
  const UiKit* kit;
  const char* title;
  uint8_t mode;
  uint8_t x;
  char folder[PICK_FOLDER_MAX + 1];
  char name[PICK_NAME_MAX + 1];
  // Its text is name and its capacity is name's size; set_name keeps length and cursor in step
  // with the text.
  EditField field;
  // Each record is a type byte ('/' for a folder) followed by the name, and offsets index those
  // records.
  FolderListing listing;
  bool parent;    // a ".." entry stands first
  int highlight;  // -1: nothing
  int top;        // first entry in the window
  bool typed;     // the name was edited since the last highlight move
};

// When the ".." entry exists it is entry 0, so entry i maps to listing index i-1.
int entry_count(const Picker& p) { return p.listing.count + (p.parent ? 1 : 0); }

bool entry_is_parent(const Picker& p, int i) { return p.parent && i == 0; }

const char* entry_record(const Picker& p, int i) {
  return p.listing.names + p.listing.offsets[i - (p.parent ? 1 : 0)];
}

const char* entry_name(const Picker& p, int i) { return entry_is_parent(p, i) ? ".." : entry_record(p, i) + 1; }

bool entry_is_folder(const Picker& p, int i) { return !entry_is_parent(p, i) && entry_record(p, i)[0] == '/'; }

// Folders first, each group in byte order of the names.
bool sorts_before(const char* a, const char* b) {
  bool fa = a[0] == '/', fb = b[0] == '/';
  if (fa != fb) return fa;
  return strcmp(a + 1, b + 1) < 0;
}

// Treats a failed listing, or one with null arrays, as an empty folder. It then drops names that
// begin with '.' and resets the highlight and the window.
void list_folder_now(Picker& p) {
  p.listing = FolderListing{nullptr, nullptr, 0};
  if (!p.kit->list_folder(p.folder, &p.listing, p.kit->user) || !p.listing.names || !p.listing.offsets) {
    p.listing = FolderListing{nullptr, nullptr, 0};
  }
  FolderListing& l = p.listing;
  uint16_t kept = 0;
  for (uint16_t i = 0; i < l.count; i++) {
    if (l.names[l.offsets[i] + 1] != '.') l.offsets[kept++] = l.offsets[i];
  }
  l.count = kept;
  // The insertion sort moves only the offsets; the name bytes stay where list_folder put them.
  for (uint16_t i = 1; i < l.count; i++) {
    uint16_t moving = l.offsets[i];
    uint16_t j = i;
    while (j > 0 && sorts_before(l.names + moving, l.names + l.offsets[j - 1])) {
      l.offsets[j] = l.offsets[j - 1];
      j--;
    }
    l.offsets[j] = moving;
  }
  // ".." appears only when something follows the first '/': "SD:/" has no parent entry and
  // "SD:/GAMES" has one.
  const char* slash = strchr(p.folder, '/');
  p.parent = slash && slash[1] != 0;
  p.highlight = -1;
  p.top = 0;
}

void draw_title(const Picker& p) {
  // The title is cut to the box; the folder shows its last characters when
  // both do not fit.
  char shown[176];
  size_t tlen = strlen(p.title);
  if (tlen > 28) tlen = 28;
  size_t flen = strlen(p.folder);
  const char* folder = p.folder;
  // For example, a 4-character title leaves 24 characters, so a 30-character folder shows its last
  // 24.
  if (tlen + flen > 28) {
    size_t keep = 28 - tlen;
    folder += flen - keep;
  }
  snprintf(shown, sizeof shown, "%.*s: %s", static_cast<int>(tlen), p.title, folder);
  const uint8_t* st = p.kit->style;
  box_title_row(st[4], p.x, PICK_Y, PICK_W, st[0], st[1], shown);
}

// Window row r shows entry top+r. Rows past the last entry are drawn blank, and a folder's name
// gets a trailing '/'.
void draw_entry_row(const Picker& p, int window_row) {
  int i = p.top + window_row;
  char line[80];
  int n = 0;
  if (i < entry_count(p)) {
    n = snprintf(line, sizeof line, "  %s%s", entry_name(p, i), entry_is_folder(p, i) ? "/" : "");
    // snprintf reports the untruncated length, so n is clamped to what the buffer holds.
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
  } else {
    line[0] = 0;
  }
  box_text_row(p.kit->style, p.x, static_cast<uint8_t>(LIST_TOP + window_row), PICK_W, line, n,
               i == p.highlight ? UI_HIGHLIGHT : UI_TEXT);
}

void draw_list(const Picker& p) {
  for (int r = 0; r < LIST_ROWS; r++) draw_entry_row(p, r);
}

void draw_hint(const Picker& p) {
  const uint8_t* st = p.kit->style;
  char line[48];
  int n = snprintf(line, sizeof line, " RETURN %s  AC+Z cancels", p.mode == PICK_SAVE ? "saves" : "picks");
  box_text_row(st, p.x, 18, PICK_W, line, n, UI_HINT);
}

void draw_name_field(Picker& p) {
  if (p.mode == PICK_SAVE) kit_draw_field(p.kit, &p.field, p.x + 8, 17, 26, UI_HINT);
}

void draw_all(Picker& p) {
  const uint8_t* st = p.kit->style;
  draw_title(p);
  draw_list(p);
  box_title_row(st[4], p.x, 16, PICK_W, st[6], st[7], nullptr);
  if (p.mode == PICK_SAVE) {
    box_text_row(st, p.x, 17, PICK_W, " Name:", 6, UI_HINT);
  } else {
    box_text_row(st, p.x, 17, PICK_W, "", 0, UI_HINT);
  }
  draw_hint(p);
  box_title_row(st[4], p.x, 19, PICK_W, st[2], st[3], nullptr);
  draw_name_field(p);
}

// Copies at most 63 characters and puts the cursor at the end.
void set_name(Picker& p, const char* name) {
  snprintf(p.name, sizeof p.name, "%s", name);
  p.field.length = p.field.cursor = strlen(p.name);
  p.field.scroll = 0;
}

// Moves the highlight; a step of one past the window's edge moves the window's
// rows with a block move and draws the new row, a larger jump redraws it.
void move_highlight(Picker& p, int to) {
  int old = p.highlight;
  p.highlight = to;
  p.typed = false;
  // In save mode, highlighting a file puts its name in the field; a folder or ".." leaves the
  // field alone.
  if (p.mode == PICK_SAVE && !entry_is_parent(p, to) && !entry_is_folder(p, to)) {
    set_name(p, entry_name(p, to));
    draw_name_field(p);
  }
  if (to >= p.top && to < p.top + LIST_ROWS) {
    if (old >= p.top && old < p.top + LIST_ROWS) draw_entry_row(p, old - p.top);
    draw_entry_row(p, to - p.top);
    return;
  }
  // Both rows 0 and 1 are redrawn: row 0 holds the new entry, and row 1 now holds the old
  // highlighted entry, which must lose its highlight.
  if (to == p.top - 1) {
    p.top--;
    screen_move_block(text_screen(), p.x, LIST_TOP, p.x, LIST_TOP + 1, PICK_W, LIST_ROWS - 1);
    draw_entry_row(p, 0);
    draw_entry_row(p, 1);
    return;
  }
  if (to == p.top + LIST_ROWS) {
    p.top++;
    screen_move_block(text_screen(), p.x, LIST_TOP + 1, p.x, LIST_TOP, PICK_W, LIST_ROWS - 1);
    draw_entry_row(p, LIST_ROWS - 2);
    draw_entry_row(p, LIST_ROWS - 1);
    return;
  }
  // A jump puts the target at the window's top or bottom edge. With 20 entries, UP from entry 0
  // wraps to 19, and top becomes 19-13+1 = 7.
  p.top = to < p.top ? to : to - LIST_ROWS + 1;
  draw_list(p);
}

// Folder text after a step up: cut at the last '/', never before the first.
void go_up(Picker& p) {
  // "SD:/A/B" becomes "SD:/A", "SD:/A" becomes "SD:/", and a folder with no '/' is left as it is.
  char* first = strchr(p.folder, '/');
  char* last = strrchr(p.folder, '/');
  if (!first) return;
  if (last == first) {
    first[1] = 0;
  } else {
    *last = 0;
  }
}

// Folder text after a step down; refused (false) when it would grow past the
// folder text's room, so that a deep or long-named tree never cuts a path.
bool go_down(Picker& p, const char* name) {
  size_t flen = strlen(p.folder);
  bool slash = flen > 0 && p.folder[flen - 1] == '/';
  // A '/' is added only when the folder does not end in one: "SD:/" plus "A" gives "SD:/A".
  size_t need = flen + (slash ? 0 : 1) + strlen(name);
  if (need > PICK_FOLDER_MAX) return false;
  snprintf(p.folder + flen, sizeof p.folder - flen, "%s%s", slash ? "" : "/", name);
  return true;
}

// folder + '/' + name into the caller's buffer; false when it does not fit.
bool make_result(const Picker& p, const char* name, char* result, size_t size) {
  size_t flen = strlen(p.folder);
  if (flen > 0 && p.folder[flen - 1] == '/') flen--;
  int n = snprintf(result, size, "%.*s/%s", static_cast<int>(flen), p.folder, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size > 0) result[0] = 0;
    return false;
  }
  return true;
}

// Only files count, so a folder with the typed name brings no replace question.
int listed_file(const Picker& p, const char* name) {
  for (int i = 0; i < entry_count(p); i++) {
    if (!entry_is_parent(p, i) && !entry_is_folder(p, i) && strcmp(entry_name(p, i), name) == 0) return i;
  }
  return -1;
}

// Any key other than Y or y refuses and puts the hint row back.
bool ask_replace(Picker& p) {
  char line[96];
  int n = snprintf(line, sizeof line, " Replace %s? (Y/N)", p.name);
  if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
  box_text_row(p.kit->style, p.x, 18, PICK_W, line, n, UI_TITLE);
  int key = p.kit->read_key ? p.kit->read_key(p.kit->user) : wait_key();
  if (key == 'Y' || key == 'y') return true;
  draw_hint(p);
  return false;
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The search starts after the highlight and wraps around, so pressing one letter again steps
// through its matches. With 8 entries and entry 5 highlighted, the order is 6, 7, 0 … 5. With
// nothing highlighted it starts at entry 0. Letters match without regard to case.
void jump_to_letter(Picker& p, int key) {
  int count = entry_count(p);
  for (int step = 1; step <= count; step++) {
    int i = (p.highlight + step + count) % count;
    if (p.highlight < 0) i = step - 1;
    const char* name = entry_name(p, i);
    if (lower(static_cast<uint8_t>(name[0])) == lower(key)) {
      move_highlight(p, i);
      return;
    }
  }
}

}  // namespace

bool pick_file(const UiKit* kit, const char* title, uint8_t mode, const char* default_name,
               const char* start_folder, char* result, size_t result_size) {
  // Without a listing callback or any room for the result, nothing is shown.
  if (!kit || !kit->list_folder || !result || result_size == 0) return false;
  static Picker p;
  p.kit = kit;
  p.title = title ? title : "";
  p.mode = mode == PICK_SAVE ? PICK_SAVE : PICK_OPEN;
  p.x = box_left(PICK_W);
  snprintf(p.folder, sizeof p.folder, "%s", start_folder ? start_folder : "");
  // Trailing slashes are trimmed, except one right after the first '/': "SD:/A//" becomes "SD:/A",
  // and "SD:/" stays as it is.
  size_t flen = strlen(p.folder);
  const char* first = strchr(p.folder, '/');
  while (flen > 0 && p.folder[flen - 1] == '/' && &p.folder[flen - 1] != first) p.folder[--flen] = 0;
  p.field.text = p.name;
  p.field.capacity = sizeof p.name;
  set_name(p, default_name ? default_name : "");
  p.typed = false;

  kit_open_box(kit, p.x, PICK_Y, PICK_W, PICK_H);
  list_folder_now(p);
  draw_all(p);

  for (;;) {
    int key = kit->read_key ? kit->read_key(kit->user) : wait_key();
    // These keys cancel with false and leave result untouched.
    if (key < 0 || key == KEY_AC_Z || key == KEY_MENU) return false;
    int count = entry_count(p);
    if (key == KEY_UP || key == KEY_DOWN) {
      if (count == 0) continue;
      int to;
      if (p.highlight < 0) {
        // With nothing highlighted, UP goes to the last entry and DOWN to the first; after that,
        // moves wrap at both ends.
        to = key == KEY_UP ? count - 1 : 0;
      } else {
        to = (p.highlight + (key == KEY_UP ? count - 1 : 1)) % count;
      }
      move_highlight(p, to);
      continue;
    }
    if (key == KEY_RETURN) {
      int h = p.highlight;
      // The typed name is saved when it was edited since the last highlight move, when nothing is
      // highlighted, or when a file is highlighted. RETURN on a folder or ".." navigates instead.
      bool use_name = p.mode == PICK_SAVE && (p.typed || h < 0 || (!entry_is_parent(p, h) && !entry_is_folder(p, h)));
      if (use_name) {
        if (p.name[0] == 0) continue;
        if (listed_file(p, p.name) >= 0 && !ask_replace(p)) continue;
        return make_result(p, p.name, result, result_size);
      }
      if (h < 0) continue;
      if (entry_is_parent(p, h)) {
        go_up(p);
      } else if (entry_is_folder(p, h)) {
        // A step down that would not fit leaves the folder and the screen as they were.
        if (!go_down(p, entry_name(p, h))) continue;
      } else {
        // Opening a file.
        return make_result(p, entry_name(p, h), result, result_size);
      }
      list_folder_now(p);
      draw_all(p);
      continue;
    }
    if (p.mode == PICK_SAVE) {
      // Only a result of 1 from the field marks the name as typed, so RETURN then saves it even
      // while a file is highlighted.
      if (kit_field_key(&p.field, key) == 1) p.typed = true;
      draw_name_field(p);
    } else if (key >= 33 && key <= 126 && count > 0) {
      jump_to_letter(p, key);
    }
  }
}
