// The emulator settings menu: its state, actions, screen and overlay, and the
// folder dialog.
#include "front/settings_menu.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/host.h"
#include "emulator/host_paths.h"
#include "emulator/settings.h"
#include "front/window.h"
#include "rom/charsets/charsets.h"

// Passed to posix_spawnp so that the dialog program runs with the emulator's own environment.
extern char** environ;

namespace {

// A 40 x 25 grid of 8 x 8 cells fills the 320 x 200 picture that EmuRenderSettingsOverlay writes.
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kItems = 8;
// selected_row runs from 0 to 8: rows 0 to 7 are the items, and 8 is the button row.
constexpr int kButtonRow = 8;

const char* const kLabels[kItems] = {"SD card", "Card folder", "Window size", "Full screen",
                                     "Speed",   "Background",  "Sound",       "Volume"};
const char* const kButtons[4] = {"APPLY", "SAVE", "LOAD", "EXIT"};
// This table has nine entries, one for each value of selected_row, so the button row has help of
// its own.
const char* const kHelp[9][2] = {
    {"Left or Right takes the card out", "or puts it back."},
    {"Return: choose the card's folder.", "Delete key: back to ~/Velka/SD."},
    {"Left or Right: the window's starting", "size, times the picture."},
    {"Left or Right turns full screen on", "or off."},
    {"Left or Right: the Velka's speed,", "2 or 4 times it, or flat out."},
    {"Left or Right: pause the Velka when", "its window is not in front, or not."},
    {"Left or Right turns sound on or off.", ""},
    {"Left or Right: the sound's volume,", "in steps of 10%."},
    {"APPLY restarts with these. SAVE", "keeps them and where the window is."},
};

// Menu state, under settings_lock.
bool menu_open = false;
int selected_row = 0;
// An index into kButtons, 0 to 3. It only matters while selected_row is kButtonRow.
int selected_button = 0;
std::string status_text;
// This stays true from the start of a folder dialog until EmuFolderChosen runs. While it is true,
// a second dialog is refused and menu keys are ignored.
bool dialog_open = false;
// The failure reason is kept until the next EmuFolderChosen with a null list, which shows it and
// clears it.
std::string dialog_error;
// There is one byte per cell, row by row, and the grid is rebuilt on each draw.
uint8_t screen_chars[kColumns * kRows];
uint8_t screen_reversed[kColumns * kRows];
// The font is copied from rom_font on the first render and kept from then on.
uint8_t font[ROM_FONT_BYTES];
bool font_taken = false;

// Text is clipped at the right edge, and codes of 128 and above show as '?'. For example, Put(0,
// 38, "ABC", false) writes A and B and drops C. Nothing checks the row, so callers keep it from 0
// to 24.
void Put(int row, int column, const std::string& text, bool reversed) {
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c >= kColumns) break;
    uint8_t code = static_cast<uint8_t>(text[i]);
    screen_chars[row * kColumns + c] = code >= 128 ? '?' : code;
    screen_reversed[row * kColumns + c] = reversed;
  }
}

// Items are compared by their shown texts, so two settings count as equal when their texts match.
bool AnyItemDiffers() {
  for (int i = 0; i < kItems; ++i) {
    if (EmuSettingsItemText(settings_edited, i) != EmuSettingsItemText(settings_in_force, i)) return true;
  }
  return false;
}

// Under settings_lock.
void DrawLocked() {
  // Both grids are cleared on each draw, so no cell from an earlier menu state is left behind.
  std::memset(screen_chars, ' ', sizeof screen_chars);
  std::memset(screen_reversed, 0, sizeof screen_reversed);
  const std::string bar(kColumns, ' ');
  Put(0, 0, bar, true);
  Put(0, 1, "VelkaMax Emulator Settings", true);
  for (int i = 0; i < kItems; ++i) {
    int row = 2 + i;
    bool selected = selected_row == i;
    if (selected) Put(row, 0, bar, true);
    std::string value = EmuSettingsItemText(settings_edited, i);
    // A "*" in column 0 marks an item whose edited value differs from the value in force.
    if (value != EmuSettingsItemText(settings_in_force, i)) Put(row, 0, "*", selected);
    Put(row, 2, kLabels[i], selected);
    // The value starts at column 15 and is at most 24 characters wide, so it never passes column
    // 38.
    Put(row, 15, EmuShortenLeft(value, 24), selected);
  }
  int column = 2;
  // Each button takes its name plus a space on each side, then a gap of two. APPLY starts at
  // column 2, SAVE at 11, LOAD at 19 and EXIT at 27.
  for (int b = 0; b < 4; ++b) {
    std::string name = kButtons[b];
    Put(11, column, " " + name + " ", selected_row == kButtonRow && selected_button == b);
    column += static_cast<int>(name.size()) + 4;
  }
  Put(13, 1, dialog_open ? std::string("Choosing a folder...") : EmuShortenLeft(status_text, 38), false);
  if (AnyItemDiffers()) Put(14, 1, "* not applied yet", false);
  // Rows 17 to 20 frame the two help lines in a 40-column box built from the font's own codes.
  std::string top(1, '\x16'), middle(1, '\x15'), bottom(1, '\x13');
  top += std::string(38, '\x1A') + '\x1C';
  middle += std::string(38, ' ') + '\x15';
  bottom += std::string(38, '\x1A') + '\x19';
  Put(17, 0, top, false);
  Put(18, 0, middle, false);
  Put(19, 0, middle, false);
  Put(20, 0, bottom, false);
  Put(18, 2, kHelp[selected_row][0], false);
  Put(19, 2, kHelp[selected_row][1], false);
  Put(22, 1, "Settings file:", false);
  Put(23, 1, settings_path.empty() ? std::string("(none)") : EmuShortenLeft(EmuShortenHomePath(settings_path), 38),
      false);
  Put(24, 0, bar, true);
  Put(24, 1, "F12 or Esc closes, changing nothing", true);
}

// Shows a folder dialog program on a helper thread; its answer comes back
// through EmuFolderChosen. The program is started with an argument vector,
// never through a shell, so no folder name can change what runs.
void RunFolderDialog(std::string start_folder) {
  EmuNameThread("folder dialog");
  std::vector<std::string> args = {"zenity", "--file-selection", "--directory",
                                   "--title=Choose the SD card's folder"};
  // start_folder is empty unless OpenFolderDialog found the edited folder there.
  if (!start_folder.empty()) args.push_back("--filename=" + start_folder + "/");
  std::vector<char*> argv;
  // argv points into the strings in args, which live until the function returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Both pipe ends close on exec. adddup2 gives the child a plain descriptor 1 that writes into
  // the pipe, so the dialog's standard output comes back here.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    EmuSetFolderDialogError(std::strerror(errno));
    EmuFolderChosen(nullptr, nullptr, -1);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read below would never see end of file after the
  // child exits.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    // posix_spawnp returns its error number rather than setting errno. ENOENT means no zenity was
    // found on the PATH.
    EmuSetFolderDialogError(spawned == ENOENT ? "zenity is not there" : std::strerror(spawned));
    EmuFolderChosen(nullptr, nullptr, -1);
    return;
  }
  std::string answer;
  char buffer[512];
  // The loop reads until end of file and retries a read cut short by a signal.
  for (;;) {
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Exit code 0 is taken as a choice and 1 as a cancel. A signal or any other code counts as a
  // failure, reported through the null-list path.
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) > 1) {
    EmuSetFolderDialogError("zenity failed");
    EmuFolderChosen(nullptr, nullptr, -1);
    return;
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (WEXITSTATUS(wstatus) == 1 || answer.empty()) {  // cancelled
    const char* none[] = {nullptr};
    EmuFolderChosen(nullptr, none, 0);
    return;
  }
  // The pointer is valid only during this call, and EmuFolderChosen stores its own string from it.
  const char* chosen[] = {answer.c_str(), nullptr};
  EmuFolderChosen(nullptr, chosen, 0);
}

// Activate on the card-folder row. Called without settings_lock: the answer may
// come at once on this thread.
void OpenFolderDialog() {
  std::string start;
  {
    std::lock_guard<std::mutex> hold(settings_lock);
    // A second Activate while a dialog is up does nothing.
    if (dialog_open) return;
    dialog_open = true;
    // The starting folder is offered only when EmuStatFolder reports the low bit for it.
    if (EmuStatFolder(settings_edited.card_folder) & 1) start = settings_edited.card_folder;
  }
  // With VELKA_PICK_FOLDER set, no program runs: a non-empty value is chosen at once, and an empty
  // one counts as a cancel. This answer comes on the calling thread, which is why settings_lock
  // was released first: EmuFolderChosen takes it, and std::mutex is not recursive.
  if (const char* pick = std::getenv("VELKA_PICK_FOLDER")) {
    if (*pick) {
      const char* list[] = {pick, nullptr};
      EmuFolderChosen(nullptr, list, 0);
    } else {
      const char* none[] = {nullptr};
      EmuFolderChosen(nullptr, none, 0);
    }
    return;
  }
  // The thread gets its own copy of start and is detached, so this key handler returns at once.
  std::thread(RunFolderDialog, start).detach();
}

// Activate on the button row, under settings_lock.
void PressButton() {
  switch (selected_button) {
    case 0: {  // APPLY
      const EmulatorSettings& e = settings_edited;
      // APPLY is refused only when the card is in, the folder fails the EmuStatFolder test, and
      // the folder is not the default one.
      if (e.card_in && !(EmuStatFolder(e.card_folder) & 1) && e.card_folder != EmuDefaultCardFolder()) {
        status_text = "The card folder is not there.";
        return;
      }
      status_text.clear();
      // The edited copy waits in settings_pending, and the window loop takes it and restarts on
      // its next pass.
      settings_pending = settings_edited;
      settings_pending_flag = true;
      menu_open = false;
      return;
    }
    case 1:  // SAVE
      // SAVE writes the edited copy, which includes the window position stored by
      // EmuBeginSettingsEdit, and not the settings in force.
      status_text = EmuSaveSettingsFile(settings_path, settings_edited) ? "Saved."
                                                                          : "Could not write the settings file.";
      return;
    case 2: {  // LOAD
      // The load starts from default settings with the default card folder and an empty ram.
      // settings_edited is replaced only when the load succeeds.
      EmulatorSettings loaded;
      loaded.card_folder = EmuDefaultCardFolder();
      loaded.ram.clear();
      if (!settings_path.empty() && EmuLoadSettingsFile(settings_path, loaded)) {
        settings_edited = loaded;
        status_text = "Loaded. APPLY to use them.";
      } else {
        status_text = "There is no settings file yet.";
      }
      return;
    }
    default:  // EXIT
      // The edits are dropped, since the next EmuBeginSettingsEdit copies settings_in_force again.
      menu_open = false;
      return;
  }
}

}  // namespace

// For example, "abcdefgh" with n = 6 gives "...fgh". When n is below 3, only the first n dots are
// returned, so n = 2 gives "..".
std::string EmuShortenLeft(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  if (n < 3) return std::string("...").substr(0, n);
  return "..." + text.substr(text.size() - (n - 3));
}

std::string EmuShortenHomePath(const std::string& path) {
  std::string home = EmuHomeFolder();
  if (home.empty() || home == "/") return path;
  if (path == home) return "~";
  // A '/' must follow the home folder. With home "/home/u", the path "/home/u/SD" becomes "~/SD",
  // while "/home/ux" is left unchanged.
  if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
    return "~" + path.substr(home.size());
  }
  return path;
}

std::string EmuSettingsItemText(const EmulatorSettings& s, int item) {
  char text[64];
  switch (item) {
    case 0: return s.card_in ? "In" : "Out (no card)";
    case 1: return EmuShortenHomePath(s.card_folder);
    case 2:
      std::snprintf(text, sizeof text, "%dx", s.scale);
      return text;
    case 3: return s.fullscreen ? "On" : "Off";
    case 4:
      if (s.speed == 0) return "Flat out";
      if (s.speed == 1) return "The Velka's own";
      // %g prints 2 as "2" and 4 as "4", so the text reads "2x the Velka".
      std::snprintf(text, sizeof text, "%gx the Velka", s.speed);
      return text;
    case 5: return s.pause_in_background ? "Pauses" : "Keeps running";
    case 6: return s.sound ? "On" : "Off";
    case 7: {
      // The volume is clamped to 0 to 10 tenths, then drawn as a bar of ten cells. For example, 35
      // gives three filled cells, seven empty ones and " 35%".
      int tens = s.volume < 0 ? 0 : (s.volume > 100 ? 10 : s.volume / 10);
      std::string bar(static_cast<size_t>(tens), '\x0F');
      bar += std::string(static_cast<size_t>(10 - tens), '\x7F');
      std::snprintf(text, sizeof text, " %d%%", s.volume);
      return bar + text;
    }
    default: return "";
  }
}

// Item 1, the card folder, has no step, so Left and Right leave it unchanged.
void EmuSettingsItemStep(EmulatorSettings& s, int item, int d) {
  switch (item) {
    case 0: s.card_in = !s.card_in; break;
    case 2: {
      int64_t scale = static_cast<int64_t>(s.scale) + d;
      // The sum is widened to 64 bits so that it cannot overflow, then clamped to 1 to 6; a scale
      // of 6 stepped right stays 6.
      s.scale = static_cast<int32_t>(scale < 1 ? 1 : (scale > 6 ? 6 : scale));
      break;
    }
    case 3: s.fullscreen = !s.fullscreen; break;
    case 4: {
      // Right: 1 -> 2 -> 4 -> flat out (0) -> 1; Left the other way.
      static const double kCycle[4] = {1, 2, 4, 0};
      int at = -1;
      for (int i = 0; i < 4; ++i) {
        if (s.speed == kCycle[i]) at = i;
      }
      // A speed outside the cycle, such as 3, resets to 1. Otherwise (at + d + 4) % 4 wraps: flat
      // out (at 3) stepped right goes to 1, and 1 stepped left goes to flat out.
      s.speed = at < 0 ? 1 : kCycle[(at + d + 4) % 4];
      break;
    }
    case 5: s.pause_in_background = !s.pause_in_background; break;
    case 6: s.sound = !s.sound; break;
    case 7: {
      // A value inside the range is rounded down to a multiple of 10 after the step. So 35 becomes
      // 40 when stepped right and 20 when stepped left.
      int64_t v = static_cast<int64_t>(s.volume) + 10 * d;
      if (v < 0) v = 0;
      else if (v > 100) v = 100;
      else v -= v % 10;
      s.volume = static_cast<int32_t>(v);
      break;
    }
    default: break;
  }
}

void EmuBeginSettingsEdit(SDL_Window* window) {
  std::lock_guard<std::mutex> hold(settings_lock);
  menu_open = true;
  settings_edited = settings_in_force;
  // The window's position is stored into the copy so that SAVE keeps it.
  EmuSaveWindowPosition(window, settings_edited);
  selected_row = 0;
  selected_button = 0;
  status_text.clear();
}

bool EmuSettingsMenuOpen() {
  std::lock_guard<std::mutex> hold(settings_lock);
  return menu_open;
}

void EmuSettingsMenuKey(int action, SDL_Window*) {
  {
    std::lock_guard<std::mutex> hold(settings_lock);
    if (!menu_open || dialog_open) return;
    switch (action) {
      // Adding 8 modulo 9 moves up one row with wrap-around: from row 0, Up goes to the button
      // row.
      case kMenuUp: selected_row = (selected_row + 8) % 9; return;
      case kMenuDown: selected_row = (selected_row + 1) % 9; return;
      case kMenuLeft:
      case kMenuRight: {
        int d = action == kMenuLeft ? -1 : 1;
        if (selected_row == kButtonRow) selected_button = (selected_button + d + 4) % 4;
        else EmuSettingsItemStep(settings_edited, selected_row, d);
        return;
      }
      case kMenuActivate:
        if (selected_row == kButtonRow) {
          PressButton();
          return;
        }
        if (selected_row != 1) {
          EmuSettingsItemStep(settings_edited, selected_row, 1);
          return;
        }
        // Only Activate on row 1 leaves the switch. The dialog then opens after the lock is
        // released.
        break;  // the folder dialog, outside the lock
      case kMenuClose: menu_open = false; return;
      case kMenuBack:
        // Back resets the folder to the default only on the card-folder row.
        if (selected_row == 1) settings_edited.card_folder = EmuDefaultCardFolder();
        return;
      default: return;
    }
  }
  OpenFolderDialog();
}

void EmuSetFolderDialogError(const std::string& error) {
  std::lock_guard<std::mutex> hold(settings_lock);
  dialog_error = error;
}

void EmuFolderChosen(void*, const char* const* list, int) {
  std::lock_guard<std::mutex> hold(settings_lock);
  dialog_open = false;
  // A null list means no dialog was shown. The stored reason is cleared, so a later failure does
  // not repeat it.
  if (!list) {
    status_text = "No folder dialog: " + (dialog_error.empty() ? std::string("unknown") : dialog_error);
    dialog_error.clear();
    return;
  }
  if (!list[0]) return;  // cancelled
  settings_edited.card_folder = EmuExpandHome(list[0]);
  // Choosing a folder also puts the card back in.
  settings_edited.card_in = true;
  status_text.clear();
}

bool EmuRenderSettingsOverlay(uint8_t* picture) {
  std::lock_guard<std::mutex> hold(settings_lock);
  if (!menu_open) return false;
  // The font is copied under the lock, once, on the first open render.
  if (!font_taken) {
    std::memcpy(font, rom_font, sizeof font);
    font_taken = true;
  }
  DrawLocked();
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      uint8_t g = screen_chars[r * kColumns + c];
      uint8_t invert = screen_reversed[r * kColumns + c] ? 0xFF : 0x00;
      for (int y = 0; y < 8; ++y) {
        // Row y of glyph g lies at font[y * 256 + g], with the leftmost pixel in the high bit. A
        // reversed cell is XORed with 0xFF, which swaps indexes 0 and 1.
        uint8_t bits = font[y * 256 + g] ^ invert;
        // Cell (r, c) starts at pixel (r * 8) * 320 + c * 8. For example, cell (1, 2) starts at
        // 2576.
        uint8_t* out = picture + (r * 8 + y) * 320 + c * 8;
        for (int x = 0; x < 8; ++x) out[x] = (bits >> (7 - x)) & 1;
      }
    }
  }
  return true;
}

void EmuSettingsOverlayPalette(uint32_t palette[64], int border_index) {
  // The border goes black first, so a border colour of index 0 or 1 cannot
  // take the text's colour away.
  if (border_index >= 0) palette[border_index & 63] = 0x000000;
  palette[0] = 0x000000;
  palette[1] = 0xF2F2F2;
}

std::string EmuSettingsMenuText() {
  std::lock_guard<std::mutex> hold(settings_lock);
  if (!menu_open) return "";
  DrawLocked();
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    // Codes are returned raw, and a row of only spaces becomes an empty line.
    std::string row(reinterpret_cast<const char*>(screen_chars + r * kColumns), kColumns);
    size_t end = row.find_last_not_of(' ');
    text += end == std::string::npos ? std::string() : row.substr(0, end + 1);
    text += '\n';
  }
  return text;
}
