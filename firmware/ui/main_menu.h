// The main menu: the machine's start screen of picture tiles, its Online
// submenu, the date line and status icons, the modem watch and the screen saver.
#pragma once
#include <cstdint>

// Results handed to boot.
constexpr uint8_t MENU_PYTHON = 0;
constexpr uint8_t MENU_EDITOR = 1;
constexpr uint8_t MENU_GAME = 2;
constexpr uint8_t MENU_NEWS = 3;

uint8_t main_menu();
void menu_screen();
void menu_tile(uint8_t item, bool selected);
void menu_clock_line();
void menu_icons();
void menu_logo(uint8_t x, uint8_t y);
void screen_saver(void (*callback)());

// Weekday of a date, 0 = Sunday (a month outside 1..12 counts as January of
// the year before).
uint8_t menu_weekday(int year, int month, int day);

// The menu's remembered state, for inspection.
uint8_t menu_current_item();
bool menu_in_submenu();
