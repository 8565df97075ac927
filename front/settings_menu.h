// The emulator's own settings menu (F12 or the gamepad's back button): a 40 x 25
// two-colour text screen drawn over the machine's picture in the built-in font.
// It edits a copy of the settings in force; APPLY leaves the copy for the window
// loop, which restarts the program with it; SAVE and LOAD use velka.ini. All
// state sits under settings_lock (emulator/settings.h).
#pragma once
#include <cstdint>
#include <string>

struct EmulatorSettings;
struct SDL_Window;

// Menu actions (the window maps keys and gamepad buttons to them).
constexpr int kMenuUp = 0;
constexpr int kMenuDown = 1;
constexpr int kMenuLeft = 2;
constexpr int kMenuRight = 3;
constexpr int kMenuActivate = 4;
constexpr int kMenuClose = 5;
constexpr int kMenuBack = 6;

// Opens the menu on a fresh copy of the settings in force, with the window's
// current position stored into it.
void EmuBeginSettingsEdit(SDL_Window* window);
bool EmuSettingsMenuOpen();
void EmuSettingsMenuKey(int action, SDL_Window* window);

// Open menu: draws it into the 320 x 200 index picture (0 background, 1 text)
// and gives true; closed: false.
bool EmuRenderSettingsOverlay(uint8_t* picture);
// Black background, light grey text and a black border.
void EmuSettingsOverlayPalette(uint32_t palette[64], int border_index);
// For the script runner: empty while the menu is closed; otherwise its 25 rows
// as raw character codes, trailing spaces removed, each followed by LF.
std::string EmuSettingsMenuText();

// The folder dialog's completion: list is null when no dialog could be shown
// (the reason is then taken from error, or "unknown"), empty (list[0] null)
// when it was cancelled, else the chosen folder is list[0].
void EmuFolderChosen(void* user, const char* const* list, int filter);
// The reason a failed dialog gives, for the next EmuFolderChosen with no list.
void EmuSetFolderDialogError(const std::string& error);

// "..." and the last n - 3 characters of a text longer than n.
std::string EmuShortenLeft(const std::string& text, size_t n);
// The home folder at the start of a path shown as "~".
std::string EmuShortenHomePath(const std::string& path);

// One item's value text and its Left/Right step (d = -1 or +1), rows 0 to 7.
std::string EmuSettingsItemText(const EmulatorSettings& settings, int item);
void EmuSettingsItemStep(EmulatorSettings& settings, int item, int d);
