/*
 * Runs a two-panel file manager over the ROM image, the SD card and the network drive. files_app
 * allocates each panel's name pool, offset array and size array, lists both panels, then handles
 * keys until ESC, KEY_AC_Z, a failed wait or a run request from the text editor ends it. Each
 * panel keeps its own drive, folder, selection and scroll top; files_list_folder refills the pool,
 * and the drawing helpers paint from it, so each operation that changes the drives is followed by
 * a relist and a redraw. Copying, moving and deleting whole folders walks the tree one folder
 * listing at a time through a FolderWalk allocated for that operation, and checks for BREAK
 * between steps. files_message holds the result line shown on row 23 until the next key clears it.
 */
#include "firmware/apps/files/files_app.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "firmware/files/card_drive.h"
#include "firmware/apps/editor/text_editor.h"
#include "firmware/apps/files/song_player.h"
#include "firmware/apps/files/viewer.h"
#include "firmware/apps/hexedit/hex_editor.h"
#include "firmware/files/file_layer.h"
#include "firmware/files/rom_image.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/memory.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/charsets.h"
#include "firmware/video/screen_shadow.h"

// The left (0) and right (1) panels; files_active picks the one that takes the keys, and other()
// is the remaining one.
FilesPanel files_panels[2];
uint8_t files_active = 0;
// The message line: 80 characters and the terminator; draw_message pads it across row 23.
char files_message[81];

namespace {

// Glyph codes 226 to 231 in order; upload_icons defines each one from the matching row of
// icon_rows, so the order of these constants and the order of the table must agree.
constexpr uint8_t ICON_FOLDER = 226, ICON_TEXT = 227, ICON_SONG = 228, ICON_UP = 229,
                  ICON_PYTHON = 230, ICON_CHARSET = 231;
const uint8_t icon_rows[6][8] = {
    {0x00, 0x70, 0x8F, 0x81, 0x81, 0x81, 0xFF, 0x00},
    {0x7C, 0x46, 0x42, 0x5A, 0x42, 0x5A, 0x7E, 0x00},
    {0x3F, 0x33, 0x21, 0x21, 0x63, 0xE7, 0xC6, 0x00},
    {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00},
    {0x00, 0x60, 0x30, 0x18, 0x30, 0x60, 0x0F, 0x00},
    {0xFF, 0x81, 0x99, 0xA5, 0xBD, 0xA5, 0xFF, 0x00},
};

// The list fills screen rows 4 to 21, and row 22 holds the entry count.
constexpr uint8_t LIST_ROWS = 18;
constexpr uint8_t FIRST_LIST_ROW = 4;

// Both arrays are indexed by FilesPanel::drive (ROM, SD, NET); ROM paths get no prefix because
// they name folders inside the image.
const char* const drive_place[3] = {"ROM:", "SD:", "NET:"};
const char* const drive_prefix[3] = {"", "SD:", "NET:"};

FilesPanel& active() { return files_panels[files_active]; }
FilesPanel& other() { return files_panels[1 - files_active]; }

// Copies text, cut to fit (paths are checked against their limits before).
void set_text(char* out, size_t size, const char* in) {
  size_t n = strlen(in);
  if (n >= size) n = size - 1;
  memcpy(out, in, n);
  out[n] = 0;
}

bool ends_with(const char* name, const char* ext) { return files_name_ends_with(name, ext); }

uint8_t icon_for(const char* name, bool folder, bool up) {
  // The up entry and folders are decided before any extension test; extensions match without case,
  // and unknown files get a blank.
  if (up) return ICON_UP;
  if (folder) return ICON_FOLDER;
  for (const char* ext : {".txt", ".md", ".ini", ".csv"})
    if (ends_with(name, ext)) return ICON_TEXT;
  if (ends_with(name, ".vgm") || ends_with(name, ".vgz")) return ICON_SONG;
  if (ends_with(name, ".py") || ends_with(name, ".mpy")) return ICON_PYTHON;
  if (ends_with(name, ".chr")) return ICON_CHARSET;
  return ' ';
}

// ---- Listing ------------------------------------------------------------------------

void add_entry(FilesPanel& p, const char* name, bool folder, uint32_t size) {
  // Each entry takes length + 2 pool bytes: a kind byte ('/' for a folder, a space for a file),
  // the name and its terminator. For example, "a.txt" at offset 10 fills bytes 10 to 16 and moves
  // pool_used to 17. An entry that does not fit the count or the pool is dropped silently, so a
  // large folder lists only its first names.
  size_t length = strlen(name);
  if (p.count >= FILES_MAX_ENTRIES || p.pool_used + length + 2 > FILES_POOL) return;
  p.name_offsets[p.count] = p.pool_used;
  p.names[p.pool_used] = folder ? '/' : ' ';
  memcpy(p.names + p.pool_used + 1, name, length + 1);
  // Folders show <DIR> instead of a size, so their stored size is 0.
  p.sizes[p.count] = folder ? 0 : size;
  p.pool_used = uint16_t(p.pool_used + length + 2);
  p.count++;
}

void list_entry(const DirEntry* e, void* user) {
  // Callback of romfs_list and list_folder; `user` is the panel being filled.
  add_entry(*static_cast<FilesPanel*>(user), e->name, e->is_folder != 0, e->size);
}

bool is_up(const FilesPanel& p, uint16_t i) {
  // True only for index 0 of a panel below the root whose first entry is "..", which
  // files_list_folder adds before listing.
  return i == 0 && strcmp(p.folder, "/") != 0 && p.count > 0 &&
         strcmp(p.names + p.name_offsets[0] + 1, "..") == 0;
}

// Folders before files, then by name without case; equal names keep their order.
bool goes_before(const FilesPanel& p, uint16_t a_offset, uint16_t b_offset) {
  const char* x = p.names + a_offset;
  const char* y = p.names + b_offset;
  // The kind byte decides first, so a folder goes before any file whatever the names; for example,
  // "/zeta" sorts before " alpha".
  bool fx = x[0] == '/', fy = y[0] == '/';
  if (fx != fy) return fx;
  return strcasecmp(x + 1, y + 1) < 0;
}

void sort_entries(FilesPanel& p, uint16_t first) {
  // Insertion sort from `first` on, so the ".." entry at 0 stays put. goes_before is strict, so an
  // entry moves only past names that really come later, and equal names keep their listing order.
  // Offsets and sizes move together, and the pool bytes never move.
  for (uint16_t i = uint16_t(first + 1); i < p.count; i++) {
    uint16_t off = p.name_offsets[i];
    uint32_t size = p.sizes[i];
    uint16_t j = i;
    while (j > first && goes_before(p, off, p.name_offsets[j - 1])) {
      p.name_offsets[j] = p.name_offsets[j - 1];
      p.sizes[j] = p.sizes[j - 1];
      j--;
    }
    p.name_offsets[j] = off;
    p.sizes[j] = size;
  }
}

// ---- Drawing --------------------------------------------------------------------------

void draw_captions() {
  static const char* const captions[] = {"Copy", "Move",   "Rename",     "Delete",   "View",
                                         "Edit", "Hex",    "New folder", "Format SD"};
  // Start columns of the nine captions on row 1. Each caption's first letter is the key that runs
  // it in files_app, and only that column gets a different attribute.
  static const uint8_t columns[] = {2, 9, 16, 25, 34, 41, 48, 54, 67};
  char line[81];
  uint8_t attrs[80];
  memset(line, ' ', 80);
  line[80] = 0;
  memset(attrs, UI_TEXT, sizeof attrs);
  for (int i = 0; i < 9; i++) {
    memcpy(line + columns[i], captions[i], strlen(captions[i]));
    attrs[columns[i]] = 63;
  }
  put_text_attrs(0, 1, line, attrs, 80);
}

void draw_header(uint8_t side) {
  FilesPanel& p = files_panels[side];
  bool is_active = side == files_active;
  uint8_t lit = is_active ? UI_TITLE : UI_TEXT;
  char line[81];
  uint8_t attrs[80];
  // Row 2 shows the three drive tabs and lights the current one from the column before its name to
  // the column after it; for example, SD at column 9 lights columns 8 to 11. The light appears
  // only on the active side.
  memset(line, ' ', p.width);
  line[p.width] = 0;
  memset(attrs, 0x11, sizeof attrs);
  static const char* const tabs[3] = {"ROM", "SD", "NET"};
  static const uint8_t tab_columns[3] = {2, 9, 16};
  for (int d = 0; d < 3; d++) memcpy(line + tab_columns[d], tabs[d], strlen(tabs[d]));
  uint8_t from = uint8_t(tab_columns[p.drive] - 1);
  uint8_t to = uint8_t(tab_columns[p.drive] + strlen(tabs[p.drive]));
  for (uint8_t c = from; c <= to; c++) attrs[c] = lit;
  put_text_attrs(p.x, 2, line, attrs, p.width);

  char place[200];
  snprintf(place, sizeof place, "%s%s", drive_place[p.drive], p.folder);
  // Row 3 shows the place, such as "SD:/music". When it is wider than the panel, only its last
  // `width` characters show, so the deepest folder stays visible; otherwise it is centred. For
  // example, "SD:/a" in width 39 starts at column 17.
  size_t n = strlen(place);
  memset(line, ' ', p.width);
  if (n > p.width) memcpy(line, place + n - p.width, p.width);
  else memcpy(line + (p.width - n) / 2, place, n);
  put_text(p.x, 3, line, lit, p.width);
}

void draw_entry(uint8_t side, uint16_t index) {
  FilesPanel& p = files_panels[side];
  // Rows outside the visible window are skipped, so callers may pass any index.
  if (index < p.top || index >= p.top + LIST_ROWS) return;
  uint8_t row = uint8_t(FIRST_LIST_ROW + index - p.top);
  char line[81];
  memset(line, ' ', p.width);
  line[p.width] = 0;
  uint8_t attribute = 17;
  if (index < p.count) {
    bool folder = false;
    const char* name = files_entry_name(p, index, &folder);
    bool up = is_up(p, index);
    line[1] = char(icon_for(name, folder, up));
    // The name gets the width less 14 columns, leaving room for the icon and the right-aligned
    // size; a width of 39 gives 25 characters.
    size_t room = p.width - 14;
    size_t n = strlen(name);
    memcpy(line + 3, name, n < room ? n : room);
    char size[16];
    if (folder) snprintf(size, sizeof size, "<DIR>");
    else snprintf(size, sizeof size, "%lu", (unsigned long)p.sizes[index]);
    size_t s = strlen(size);
    memcpy(line + (p.width - 1 - s), size, s);
    // The selected row is marked in both panels, with a different attribute in the panel that is
    // not taking keys.
    if (index == p.selected) attribute = side == files_active ? 19 : 31;
  } else if (index == 0 && !p.listed) {
    static const char* const failed[3] = {"No ROM image", "No card, or it cannot be read",
                                          "Not connected: Settings connects"};
    memcpy(line + 2, failed[p.drive], strlen(failed[p.drive]));
  }
  put_text(p.x, row, line, attribute, p.width);
}

void draw_list(uint8_t side) {
  FilesPanel& p = files_panels[side];
  for (uint16_t i = 0; i < LIST_ROWS; i++) draw_entry(side, uint16_t(p.top + i));
  char line[100];
  // %-79s pads the word so the count row is cleared across the whole panel; only p.width
  // characters of it are passed on.
  snprintf(line, sizeof line, " %u %-79s", unsigned(p.count), p.count == 1 ? "entry" : "entries");
  put_text(p.x, 22, line, UI_TEXT, p.width);
}

void draw_message() {
  char line[100];
  snprintf(line, sizeof line, " %-79s", files_message);
  put_text(0, 23, line, 17, 80);
}

void draw_panel(uint8_t side) {
  draw_header(side);
  draw_list(side);
}

// Keeps the selection in view; redraws the two rows, or the list when it scrolled.
void follow_selection(uint16_t old_selected) {
  FilesPanel& p = active();
  uint16_t old_top = p.top;
  // Scrolls by the least amount: up so the selection becomes the top row, or down so it becomes
  // the last. For example, selecting 20 with top 0 gives top 3, since rows 3 to 20 are the 18
  // shown.
  if (p.selected < p.top) p.top = p.selected;
  else if (p.selected >= p.top + LIST_ROWS) p.top = uint16_t(p.selected - (LIST_ROWS - 1));
  // Without scrolling, only the old and new selected rows change, so only those two are painted.
  if (p.top == old_top) {
    draw_entry(files_active, old_selected);
    draw_entry(files_active, p.selected);
  } else {
    draw_list(files_active);
  }
}

void select_drive(int step) {
  FilesPanel& p = active();
  // Steps through the three drives with wraparound; adding 3 keeps the sum positive for a step of
  // -1, so ROM (0) gives (0+3-1)%3 = 2, NET. The new drive opens at its root.
  p.drive = uint8_t((p.drive + 3 + step) % 3);
  strcpy(p.folder, "/");
  p.top = p.selected = 0;
  files_list_folder(p);
  draw_panel(files_active);
}

// ---- Walks ------------------------------------------------------------------------

// Runs the idle tasks, takes the waiting keys; true when a BREAK was among them.
bool walk_break() {
  // Called between steps of long walks so background work keeps going and BREAK can stop them.
  // Every waiting key is taken, so other keys typed meanwhile are dropped.
  idle_tasks();
  console_poll_keys();
  bool stop = false;
  for (uint8_t k; (k = get_key()) != 0;)
    if (k == KEY_BREAK) stop = true;
  return stop;
}

void collect_entry(const DirEntry* e, void* user) {
  FolderWalk* w = static_cast<FolderWalk*>(user);
  // Counts every entry in seen but keeps only those after the first `skip`, and at most 12 per
  // listing; the walks list again to reach the rest.
  if (w->seen++ < w->skip || w->collected >= 12) return;
  w->kinds[w->collected] = e->is_folder ? 1 : 0;
  // snprintf cuts a long name to the size of its slot.
  snprintf(w->names[w->collected], sizeof w->names[0], "%s", e->name);
  w->collected++;
}

// Lists a folder (all names) into the walk, skipping the first `skip`.
FileResult collect(FolderWalk* w, const char* path, bool rom, uint16_t skip) {
  w->skip = skip;
  w->seen = 0;
  w->collected = 0;
  if (rom) {
    // a /rom path is the folder inside the image
    return romfs_list(path[0] ? path : "/", collect_entry, w) ? FILE_OK : FILE_NO_FOLDER;
  }
  char out[8];
  // Any listing error goes back to the walk unchanged, and the walk stops on it.
  return list_folder_ex(path, collect_entry, w, out, sizeof out, 1);
}

bool add_name(char* path, const char* name) {
  size_t n = strlen(path);
  // No slash is added after a drive ("SD:") or a root ("/"): "SD:" plus "a" gives "SD:a", and
  // "SD:/x" plus "b" gives "SD:/x/b". Fails, leaving the path unchanged, when the result would
  // exceed FILES_PATH_MAX.
  bool top = n > 0 && path[n - 1] == ':';
  bool root = n > 0 && path[n - 1] == '/';
  size_t need = n + (top || root ? 0 : 1) + strlen(name);
  if (need > FILES_PATH_MAX) return false;
  if (!top && !root) path[n++] = '/';
  strcpy(path + n, name);
  return true;
}

void drop_name(char* path) {
  // Undoes add_name by cutting the last "/name"; a path with no slash is left as it is.
  char* slash = strrchr(path, '/');
  if (slash) *slash = 0;
}

void walk_status(const char* verb, unsigned count, const char* name) {
  // The name is cut to 50 characters so the count and the BREAK hint still fit on the line.
  snprintf(files_message, sizeof files_message, "%s %u: %.50s  (BREAK stops)", verb, count, name);
  draw_message();
}

// Splits a /rom path "/a/b" into folder "/a" and name "b".
FileResult rom_copy_path(const char* source, const char* target) {
  char folder[200];
  set_text(folder, sizeof folder, source);
  char* slash = strrchr(folder, '/');
  const char* name = slash ? slash + 1 : folder;
  // The name is copied out first because it lies inside `folder`, and setting folder[1] for a file
  // at the root would empty it.
  char name_copy[80];
  set_text(name_copy, sizeof name_copy, name);
  // A slash at the start is the root, so "/b" gives folder "/" rather than an empty one.
  if (slash == folder) folder[1] = 0;
  else if (slash) *slash = 0;
  return rom_copy_out(folder, name_copy, target);
}

// ---- Helpers of the operations --------------------------------------------------------

bool selected_entry(const FilesPanel& p, const char** name, bool* folder) {
  // An empty panel, or the ".." entry, gives false, so no operation acts on the parent folder.
  if (p.count == 0) return false;
  *name = files_entry_name(p, p.selected, folder);
  return !is_up(p, p.selected);
}

void walk_summary(FileResult r, const FolderWalk* w, const char* done, const char* not_done,
                  const char* name) {
  // Success reports files and folders, adding an 's' unless the count is 1; failure reports the
  // error text and how many files were done before it.
  if (r == FILE_OK)
    snprintf(files_message, sizeof files_message, "%s %.40s: %u file%s, %u folder%s.", done, name,
             unsigned(w->files), w->files == 1 ? "" : "s", unsigned(w->folders),
             w->folders == 1 ? "" : "s");
  else
    snprintf(files_message, sizeof files_message, "Not all %s: %s, after %u files.", not_done,
             file_error_text(r), unsigned(w->files));
}

FolderWalk* new_walk() {
  FolderWalk* w = static_cast<FolderWalk*>(ram_alloc(sizeof(FolderWalk)));
  // Zeroes the walk so counters, depths and paths start empty; gives null when memory is short.
  if (w) memset(w, 0, sizeof *w);
  return w;
}

void list_both() {
  // Both panels are relisted because an operation on one side can change what the other side
  // shows.
  files_list_folder(files_panels[0]);
  files_list_folder(files_panels[1]);
}

bool lists_as_folder(const char* path) {
  char out[8];
  struct Nothing {
    static void entry(const DirEntry*, void*) {}
  };
  // A path counts as a folder when it can be listed; its entries are ignored.
  return list_folder_ex(path, Nothing::entry, nullptr, out, sizeof out, 1) == FILE_OK;
}

bool opens_as_file(const char* path) {
  uint8_t h = file_free_handle();
  // A path counts as a file when it opens for reading; the answer is also false when no handle
  // below HANDLE_GENERAL is free.
  if (h >= HANDLE_GENERAL) return false;
  if (file_open(h, path, FILE_MODE_READ) != FILE_OK) return false;
  file_close(h);
  return true;
}

bool allocate_panels() {
  // All six blocks are requested first and checked afterwards, so after a failure the caller frees
  // whichever were given; files_app calls free_panels for that.
  for (FilesPanel& p : files_panels) {
    p.names = static_cast<char*>(ram_alloc(FILES_POOL));
    p.name_offsets = static_cast<uint16_t*>(ram_alloc(FILES_MAX_ENTRIES * sizeof(uint16_t)));
    p.sizes = static_cast<uint32_t*>(ram_alloc(FILES_MAX_ENTRIES * sizeof(uint32_t)));
  }
  for (FilesPanel& p : files_panels)
    if (!p.names || !p.name_offsets || !p.sizes) return false;
  return true;
}

void upload_icons() {
  // Six glyphs from ICON_FOLDER on, in the order of icon_rows.
  for (int i = 0; i < 6; i++) define_glyph(0, uint8_t(ICON_FOLDER + i), icon_rows[i]);
}

void free_panels() {
  for (FilesPanel& p : files_panels) {
    ram_free(p.names);
    ram_free(p.name_offsets);
    ram_free(p.sizes);
    // The pointers are set back to null after freeing, so the next allocate_panels starts from
    // nothing.
    p.names = nullptr;
    p.name_offsets = nullptr;
    p.sizes = nullptr;
  }
}

}  // namespace

// ---- Public ---------------------------------------------------------------------------

bool files_name_ends_with(const char* name, const char* ext) {
  size_t n = strlen(name), e = strlen(ext);
  // Compares the tail without case, so "SONG.VGM" ends with ".vgm"; a name shorter than the
  // extension never matches.
  return n >= e && strcasecmp(name + n - e, ext) == 0;
}

const char* files_entry_name(const FilesPanel& p, uint16_t index, bool* is_folder) {
  // Returns the name after the kind byte, or null past the last entry; is_folder may be null.
  if (index >= p.count) return nullptr;
  const char* e = p.names + p.name_offsets[index];
  if (is_folder) *is_folder = e[0] == '/';
  return e + 1;
}

bool files_entry_path(const FilesPanel& p, const char* name, char* out, size_t size) {
  // Joins prefix, folder and name: at the root, "SD:" + "/" + "x" gives "SD:/x"; elsewhere, "SD:"
  // + "/a" + "/" + "x" gives "SD:/a/x". Returns false when the text was cut to fit `size` or is
  // longer than FILES_PATH_MAX.
  bool top = strcmp(p.folder, "/") == 0;
  int n = snprintf(out, size, "%s%s%s%s", drive_prefix[p.drive], top ? "/" : p.folder,
                   top ? "" : "/", name);
  return n > 0 && size_t(n) < size && n <= FILES_PATH_MAX;
}

void files_set_message(const char* text) {
  snprintf(files_message, sizeof files_message, "%s", text);
  draw_message();
}

void files_list_folder(FilesPanel& p) {
  // Refills the pool from empty. Below the root, ".." is added first and the sort starts after it
  // so it stays on top. listed records whether the drive could be read, which draw_entry uses for
  // its message.
  p.count = 0;
  p.pool_used = 0;
  p.listed = true;
  uint16_t first = 0;
  if (strcmp(p.folder, "/") != 0) {
    add_entry(p, "..", true, 0);
    first = 1;
  }
  if (p.drive == FILES_DRIVE_ROM) {
    p.listed = romfs_list(p.folder, list_entry, &p);
  } else {
    char path[140];
    snprintf(path, sizeof path, "%s%s", drive_prefix[p.drive], p.folder);
    char out[8];
    p.listed = list_folder(path, list_entry, &p, out, sizeof out) == FILE_OK;
  }
  sort_entries(p, first);
  // The selection is clamped into the new list rather than reset, so a relist after a change keeps
  // the place; for example, selected 9 in a list now 5 long becomes 4.
  if (p.count == 0) p.selected = 0;
  else if (p.selected > p.count - 1) p.selected = uint16_t(p.count - 1);
  // Only pulls top down to the selection; follow_selection scrolls the other way.
  if (p.top > p.selected) p.top = p.selected;
}

void files_redraw() {
  message_page("VelkaMax Files");
  // the page puts every glyph back to the built-in set, the icons too
  upload_icons();
  draw_captions();
  // Clears column 39, between the two panels, on rows 2 to 22.
  for (uint8_t row = 2; row <= 22; row++) put_text(39, row, " ", UI_TEXT, 1);
  draw_panel(0);
  draw_panel(1);
  draw_message();
  status_message("TAB Side  \236\237 Drive  \234\235 Choose  RETURN Open  BREAK Back");
}

void files_open() {
  FilesPanel& p = active();
  if (p.count == 0) return;
  bool folder = false;
  const char* name = files_entry_name(p, p.selected, &folder);
  // The ".." entry cuts the folder's last part; when that part is the only one, the root "/" is
  // kept.
  if (is_up(p, p.selected)) {
    char* slash = strrchr(p.folder, '/');
    if (slash == p.folder) p.folder[1] = 0;
    else if (slash) *slash = 0;
  } else if (folder) {
    bool top = strcmp(p.folder, "/") == 0;
    size_t need = strlen(p.folder) + (top ? 0 : 1) + strlen(name);
    // A folder whose path would exceed FILES_FOLDER_MAX is not entered at all.
    if (need > FILES_FOLDER_MAX) return;
    if (!top) strcat(p.folder, "/");
    strcat(p.folder, name);
  } else if (ends_with(name, ".vgm") || ends_with(name, ".vgz")) {
    song_player(p, name);
    files_redraw();
    return;
  } else {
    viewer_load();
    return;
  }
  // Entering or leaving a folder starts at its first entry.
  p.top = p.selected = 0;
  files_list_folder(p);
  draw_panel(files_active);
}

uint8_t files_edit_file(bool hex) {
  FilesPanel& p = active();
  const char* name;
  bool folder;
  if (!selected_entry(p, &name, &folder) || folder) {
    files_set_message("Choose a file to edit.");
    return 0;
  }
  // Display names put "/rom", "/sd" or "/net" before the folder, such as "/sd/a.txt" at the root
  // or "/sd/docs/a.txt" below it; real paths come from files_entry_path.
  static const char* const shown[3] = {"/rom", "/sd", "/net"};
  bool top = strcmp(p.folder, "/") == 0;
  char display[220], path[220], copy[80];
  snprintf(copy, sizeof copy, "%s", name);
  snprintf(display, sizeof display, "%s%s/%s", shown[p.drive], top ? "" : p.folder, copy);
  uint8_t result = 0;
  // ROM files are edited from the image's memory block and other files by path; the block hook's
  // five recorded sizes are cleared before each editor starts.
  if (p.drive == FILES_DRIVE_ROM) {
    const uint8_t* data;
    uint32_t size;
    // A ROM file that the image does not find returns without a message.
    if (!romfs_find_file(p.folder, copy, &data, &size)) return 0;
    files_block_hook_clear();
    if (hex)
      hex_editor("VelkaMax Hex Editor", "Exit to Files", nullptr, display, data, size,
                 files_block_hook);
    else
      result = text_editor(nullptr, display, data, size);
  } else {
    if (!files_entry_path(p, copy, path, sizeof path)) return 0;
    files_block_hook_clear();
    if (hex)
      hex_editor("VelkaMax Hex Editor", "Exit to Files", path, display, nullptr, 0,
                 files_block_hook);
    else
      result = text_editor(path, display, nullptr, 0);
  }
  // A run request returns at once, without relisting, so files_app can end.
  if (result) return result;
  // The editors may have created or changed files, so both panels are relisted.
  list_both();
  for (FilesPanel& q : files_panels)
    if (q.count && q.selected >= q.count) q.selected = uint16_t(q.count - 1);
  files_redraw();
  return 0;
}

FileResult files_delete_tree(FolderWalk* w) {
  // Deletes the tree at w->source depth first without a stack. Each pass lists up to 12 entries of
  // the current folder, deletes the files among them and enters the first subfolder. A folder that
  // lists empty is removed, and the path goes back up one name. Listing always from 0 works
  // because deleted entries no longer appear.
  size_t base = strlen(w->source);
  for (;;) {
    if (walk_break()) return FILE_STOPPED;
    FileResult r = collect(w, w->source, false, 0);
    if (r != FILE_OK) return r;
    if (w->collected == 0) {
      r = remove_folder(w->source);
      if (r != FILE_OK) return r;
      w->folders++;
      // The walk ends once the folder just removed is the starting one, whose path length is
      // `base`.
      if (strlen(w->source) <= base) return FILE_OK;
      drop_name(w->source);
      continue;
    }
    int folder = -1;
    for (uint8_t i = 0; i < w->collected; i++) {
      if (w->kinds[i]) {
        if (folder < 0) folder = i;
        continue;
      }
      // The count shown includes the file being deleted, so the first one is 1.
      walk_status("Deleting", unsigned(w->files + 1), w->names[i]);
      if (!add_name(w->source, w->names[i])) return FILE_BAD_NAME;
      r = file_delete(w->source);
      drop_name(w->source);
      if (r != FILE_OK) return r;
      w->files++;
    }
    // Only the first subfolder is entered; the others come up in later passes once it is gone.
    if (folder >= 0 && !add_name(w->source, w->names[folder])) return FILE_BAD_NAME;
  }
}

FileResult files_copy_tree(FolderWalk* w, uint8_t source_drive) {
  // Copies the tree at w->source to w->target depth first. depth_done[d] counts the entries
  // already handled in the folder at depth d, and each listing skips that many. Entering a
  // subfolder starts a new count at 0; an empty listing goes back up one name in both paths. This
  // relies on each folder listing in the same order each time.
  bool rom = source_drive == FILES_DRIVE_ROM;
  FileResult r = make_folder(w->target);
  if (r != FILE_OK) return r;
  // The target folder itself counts as the first folder made.
  w->folders = 1;
  int depth = 0;
  w->depth_done[0] = 0;
  for (;;) {
    if (walk_break()) return FILE_STOPPED;
    r = collect(w, w->source, rom, w->depth_done[depth]);
    // For ROM, every listing failure is reported as FILE_NO_FOLDER.
    if (r != FILE_OK) return rom ? FileResult(FILE_NO_FOLDER) : r;
    if (w->collected == 0) {
      if (depth == 0) return FILE_OK;
      depth--;
      drop_name(w->source);
      drop_name(w->target);
      continue;
    }
    bool entered = false;
    for (uint8_t i = 0; i < w->collected && !entered; i++) {
      // An entry is counted before it is handled, so a folder that is entered is skipped when its
      // parent is listed again.
      w->depth_done[depth]++;
      bool folder = w->kinds[i] != 0;
      // No folder is entered from depth 15 or deeper; such a folder stops the walk with
      // FILE_BAD_NAME.
      if (folder && depth > 14) return FILE_BAD_NAME;
      if (!add_name(w->source, w->names[i]) || !add_name(w->target, w->names[i]))
        return FILE_BAD_NAME;
      // A folder is made on the target and entered at once; the rest of this listing is left to
      // later passes.
      if (folder) {
        r = make_folder(w->target);
        if (r != FILE_OK) return r;
        w->folders++;
        depth++;
        w->depth_done[depth] = 0;
        entered = true;
        continue;
      }
      walk_status("Copying", unsigned(w->files + 1), w->names[i]);
      // ROM files are copied out of the image by folder and name, and others by path.
      r = rom ? rom_copy_path(w->source, w->target) : file_copy(w->source, w->target);
      drop_name(w->source);
      drop_name(w->target);
      if (r != FILE_OK) return r;
      w->files++;
    }
  }
}

// Copies one file of a panel (from /rom by its folder and name) to `target`.
static FileResult copy_file(const FilesPanel& from, const char* name, const char* source,
                            const char* target) {
  // `source` is not used for ROM, whose files are found by the panel's folder and the name.
  if (from.drive == FILES_DRIVE_ROM) return rom_copy_out(from.folder, name, target);
  return file_copy(source, target);
}

// Copies a file over an existing one: the copy goes to a scratch file beside
// the target and takes its place only once whole, so a copy that fails or stops
// halfway leaves the old file as it was.
static FileResult copy_over_file(const FilesPanel& from, const char* name,
                                 const char* source, const char* target) {
  char temporary[FILES_PATH_MAX + 16];
  FileResult r = file_open_scratch(HANDLE_GENERAL, target, "_COPY.TMP", temporary, sizeof temporary);
  if (r != FILE_OK) return r;
  // The name is the copy's now: the copy makes the file itself.
  file_close(HANDLE_GENERAL);
  file_delete(temporary);
  r = copy_file(from, name, source, temporary);
  if (r != FILE_OK) return r;  // the copy removed what it had written
  return file_replace(temporary, target);
}

void files_copy_move(bool move) {
  FilesPanel& from = active();
  FilesPanel& to = other();
  const char* picked;
  bool folder;
  if (!selected_entry(from, &picked, &folder)) {
    files_set_message("Choose a file or a folder.");
    return;
  }
  // Nothing may go onto ROM, and a move from ROM would have to delete there; copying out of ROM is
  // allowed.
  if (to.drive == FILES_DRIVE_ROM || (move && from.drive == FILES_DRIVE_ROM)) {
    files_set_message("ROM cannot be changed.");
    return;
  }
  char name[80], source[220], target[220];
  snprintf(name, sizeof name, "%s", picked);
  // Both paths must be within FILES_PATH_MAX before anything changes.
  if (!files_entry_path(from, name, source, sizeof source) ||
      !files_entry_path(to, name, target, sizeof target)) {
    snprintf(files_message, sizeof files_message, "Not %s: %s.", move ? "moved" : "copied",
             file_error_text(FILE_BAD_NAME));
    list_both();
    return;
  }
  const char* verb = move ? "moved" : "copied";
  if (from.drive == to.drive) {
    // These checks apply on one drive only. The same folder on both sides would put an entry onto
    // itself, and names compare without case.
    if (strcasecmp(from.folder, to.folder) == 0) {
      files_set_message("The other side shows this same folder.");
      return;
    }
    size_t n = strlen(source);
    // For example, source "SD:/a" and target "SD:/a/b/a": the target starts with the source
    // followed by '/', so the copy would walk into its own output.
    if (folder && strncasecmp(target, source, n) == 0 && target[n] == '/') {
      files_set_message("A folder cannot go inside itself.");
      return;
    }
    // A target that holds the source (SD:/a/a onto SD:/a) would be replaced,
    // source and all, before anything is copied.
    size_t t = strlen(target);
    if (strncasecmp(source, target, t) == 0 && source[t] == '/') {
      files_set_message("A folder cannot go inside itself.");
      return;
    }
  }
  FolderWalk* walk = nullptr;
  // A walk record is needed only for a folder; a file goes in one call.
  if (folder) {
    walk = new_walk();
    if (!walk) {
      files_set_message("Not enough memory for a whole folder.");
      return;
    }
  }
  char question[64];
  // What already has the target name decides the question: a folder, a file, or nothing.
  bool target_folder = lists_as_folder(target);
  bool target_file = !target_folder && opens_as_file(target);
  // A file put over a file keeps the old one until the new one takes its place
  // in one step where the drive can (copy_over_file, or a move on one drive);
  // a folder needs the name free.
  bool replace_later = target_file && !folder;
  if (target_folder || target_file) {
    snprintf(question, sizeof question, "%.40s is there", name);
    if (!confirm_choice(question, target_folder ? "Replace it and all in it" : "Replace it")) {
      ram_free(walk);
      return;
    }
    FileResult r;
    // An existing target folder is deleted whole before copying. The operation's own walk record
    // is used when there is one and zeroed afterwards, so the copy starts from clean counters.
    if (target_folder) {
      FolderWalk* eraser = walk ? walk : new_walk();
      if (!eraser) {
        files_set_message("Not enough memory for a whole folder.");
        return;
      }
      set_text(eraser->source, sizeof eraser->source, target);
      r = files_delete_tree(eraser);
      if (eraser != walk) ram_free(eraser);
      else memset(walk, 0, sizeof *walk);
    } else {
      // A file over a file is kept until copy_over_file or file_rename_over replaces it; a file in
      // the way of an incoming folder is deleted first.
      r = replace_later ? FileResult(FILE_OK) : file_delete(target);
    }
    if (r != FILE_OK) {
      snprintf(files_message, sizeof files_message, "Not %s: %s.", verb, file_error_text(r));
      ram_free(walk);
      list_both();
      return;
    }
  }
  files_set_message(move ? "Moving..." : "Copying...");
  FileResult r;
  // A move on one drive is a rename, which needs no walk even for a folder.
  if (move && from.drive == to.drive) {
    r = replace_later ? file_rename_over(source, target) : file_rename(source, target);
    if (r == FILE_OK) snprintf(files_message, sizeof files_message, "Moved %.40s.", name);
    else snprintf(files_message, sizeof files_message, "Not moved: %s.", file_error_text(r));
  } else if (!folder) {
    r = replace_later ? copy_over_file(from, name, source, target)
                      : copy_file(from, name, source, target);
    // A move between drives copies and then deletes the source; a failed copy deletes nothing.
    if (r == FILE_OK && move) r = file_delete(source);
    if (r == FILE_OK)
      snprintf(files_message, sizeof files_message, "%s %.40s.", move ? "Moved" : "Copied", name);
    else
      snprintf(files_message, sizeof files_message, "Not %s: %s.", verb, file_error_text(r));
  } else {
    set_text(walk->source, sizeof walk->source, source);
    set_text(walk->target, sizeof walk->target, target);
    r = files_copy_tree(walk, from.drive);
    // The copy counts are saved across the delete walk, which starts from a zeroed record, so the
    // summary reports what was copied.
    uint16_t copied = walk->files, made = walk->folders;
    if (r == FILE_OK && move) {
      memset(walk, 0, sizeof *walk);
      set_text(walk->source, sizeof walk->source, source);
      r = files_delete_tree(walk);
      walk->files = copied;
      walk->folders = made;
    }
    walk_summary(r, walk, move ? "Moved" : "Copied", verb, name);
  }
  ram_free(walk);
  list_both();
}

namespace {

// The panel's own drive may change (not the ROM), and an entry is chosen.
bool changeable_entry(const FilesPanel& p, const char** picked, bool* folder) {
  if (p.drive == FILES_DRIVE_ROM) {
    files_set_message("ROM cannot be changed.");
    return false;
  }
  return selected_entry(p, picked, folder);
}

}  // namespace

void files_delete() {
  FilesPanel& p = active();
  const char* picked;
  bool folder;
  if (!changeable_entry(p, &picked, &folder)) return;
  char name[80], path[220], question[64];
  snprintf(name, sizeof name, "%s", picked);
  // A path that exceeds FILES_PATH_MAX ends the delete without a message.
  if (!files_entry_path(p, name, path, sizeof path)) return;
  if (folder) {
    // A folder gets its own question and is removed bottom up by files_delete_tree.
    snprintf(question, sizeof question, "Delete %.40s and all in it?", name);
    if (!confirm_choice(question, "Delete it all")) return;
    FolderWalk* walk = new_walk();
    if (!walk) {
      files_set_message("Not enough memory for a whole folder.");
      return;
    }
    set_text(walk->source, sizeof walk->source, path);
    FileResult r = files_delete_tree(walk);
    walk_summary(r, walk, "Deleted", "deleted", name);
    ram_free(walk);
  } else {
    snprintf(question, sizeof question, "Delete %.40s?", name);
    if (!confirm_choice(question, "Delete it")) return;
    FileResult r = file_delete(path);
    if (r == FILE_OK) snprintf(files_message, sizeof files_message, "Deleted %.40s.", name);
    else snprintf(files_message, sizeof files_message, "Not deleted: %s.", file_error_text(r));
  }
  list_both();
}

void files_rename() {
  FilesPanel& p = active();
  const char* picked;
  bool folder;
  if (!changeable_entry(p, &picked, &folder)) return;
  char old_name[64], new_name[64], from[220], to[220];
  snprintf(old_name, sizeof old_name, "%s", picked);
  // new_name starts as the old name because input_box edits it in place.
  snprintf(new_name, sizeof new_name, "%s", picked);
  if (!input_box(&standard_kit, "Rename", "The new name:", new_name, sizeof new_name,
                 "RETURN renames  BREAK leaves it"))
    return;
  // A name that makes either path too long is reported as FILE_BAD_NAME without trying the rename.
  FileResult r = FILE_BAD_NAME;
  if (files_entry_path(p, old_name, from, sizeof from) &&
      files_entry_path(p, new_name, to, sizeof to))
    r = file_rename(from, to);
  if (r == FILE_OK) snprintf(files_message, sizeof files_message, "Renamed to %.40s.", new_name);
  else snprintf(files_message, sizeof files_message, "Not renamed: %s.", file_error_text(r));
  // Only this panel is relisted here; files_app redraws the screen afterwards.
  files_list_folder(p);
}

void files_new_folder() {
  FilesPanel& p = active();
  if (p.drive == FILES_DRIVE_ROM) {
    files_set_message("ROM cannot be changed.");
    return;
  }
  char name[64] = "";
  // An empty answer, like BREAK, makes nothing.
  if (!input_box(&standard_kit, "New folder", "Its name:", name, sizeof name,
                 "RETURN makes it  BREAK leaves it") ||
      !name[0])
    return;
  char path[220];
  FileResult r = files_entry_path(p, name, path, sizeof path) ? make_folder(path) : FileResult(FILE_BAD_NAME);
  if (r == FILE_OK) snprintf(files_message, sizeof files_message, "Made %.40s.", name);
  else snprintf(files_message, sizeof files_message, "Not made: %s.", file_error_text(r));
  list_both();
}

void files_format() {
  if (!confirm_choice("Format the SD card? Everything on it goes.", "Format it")) return;
  files_set_message("Formatting...");
  // The format reports only success or failure.
  bool done = EmuCardFormat();
  snprintf(files_message, sizeof files_message, "%s",
           done ? "The card is formatted." : "Formatting failed.");
  // Each panel showing SD goes back to its root, since the old folders are gone; files_app redraws
  // afterwards.
  for (FilesPanel& p : files_panels) {
    if (p.drive != FILES_DRIVE_SD) continue;
    strcpy(p.folder, "/");
    p.top = p.selected = 0;
    files_list_folder(p);
  }
}

uint8_t files_app() {
  // On a failed allocation, whatever was given is freed and 0 is returned without drawing
  // anything.
  if (!allocate_panels()) {
    free_panels();
    return 0;
  }
  FilesPanel& left = files_panels[0];
  FilesPanel& right = files_panels[1];
  // SD starts on the left and ROM on the right, with the left panel taking the keys.
  left.drive = FILES_DRIVE_SD;
  right.drive = FILES_DRIVE_ROM;
  for (FilesPanel* p : {&left, &right}) {
    strcpy(p->folder, "/");
    p->count = p->pool_used = p->top = p->selected = 0;
  }
  left.x = 0;
  // The panels are separated by column 39, which files_redraw keeps blank.
  left.width = 39;
  right.x = 40;
  right.width = 40;
  files_active = 0;
  files_message[0] = 0;
  message_page("VelkaMax Files");
  upload_icons();
  list_both();
  files_redraw();
  uint8_t result = 0;
  for (;;) {
    int key = wait_key();
    if (key < 0 || key == KEY_ESC || key == KEY_AC_Z) break;
    // Any key first clears the previous message, so each result shows until the next key.
    if (files_message[0]) {
      files_message[0] = 0;
      draw_message();
    }
    FilesPanel& p = active();
    uint16_t old_selected = p.selected;
    bool whole = false;
    switch (key) {
      // '-' and '=' move like the up and down arrows, and '*' and '+' like right and left.
      case KEY_UP: case '-':
        if (p.selected > 0) p.selected--;
        follow_selection(old_selected);
        break;
      case KEY_DOWN: case '=':
        if (p.selected + 1 < p.count) p.selected++;
        follow_selection(old_selected);
        break;
      case KEY_RIGHT: case '*':
        select_drive(1);
        break;
      case KEY_LEFT: case '+':
        select_drive(-1);
        break;
      case KEY_TAB: case KEY_SHIFT_TAB:
        // Switching sides repaints both headers and both selected rows, since their lighting
        // depends on files_active.
        files_active = uint8_t(1 - files_active);
        draw_header(0);
        draw_header(1);
        draw_entry(0, files_panels[0].selected);
        draw_entry(1, files_panels[1].selected);
        break;
      case KEY_RETURN:
        files_open();
        // files_open may have changed the folder and the selection, so the view follows it.
        follow_selection(active().selected);
        break;
      case 'C': case 'c': files_copy_move(false); whole = true; break;
      case 'M': case 'm': files_copy_move(true); whole = true; break;
      case 'D': case 'd': files_delete(); whole = true; break;
      case 'R': case 'r': files_rename(); whole = true; break;
      case 'N': case 'n': files_new_folder(); whole = true; break;
      case 'V': case 'v': viewer_load(); break;
      // Only the text editor can set result; a nonzero result ends the loop.
      case 'E': case 'e': result = files_edit_file(false); break;
      case 'H': case 'h': files_edit_file(true); break;
      case 'F': case 'f': files_format(); whole = true; break;
      default: break;
    }
    if (result) break;
    // Operations that change files or open questions and dialogs get a full redraw afterwards.
    if (whole) files_redraw();
  }
  // On leaving, the video is reset and the panel blocks are freed; the result is nonzero only
  // after the editor's run request.
  reset_video();
  free_panels();
  return result;
}
