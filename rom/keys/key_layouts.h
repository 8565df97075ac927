// The machine's key layout: the character of every cell of the 8 x 9 key
// matrix on each of the four layers. The firmware's scanner turns presses into
// key codes with it, and the host finds the cell (and modifier) that types a
// character with it, so both read this one table.
#pragma once
#include <cstdint>

constexpr uint8_t KEY_ROWS = 8;
constexpr uint8_t KEY_COLUMNS = 9;

// Plain-layer codes of the modifier keys.
constexpr uint8_t KEY_CODE_AC = 5;
constexpr uint8_t KEY_CODE_SHIFT = 15;
constexpr uint8_t KEY_CODE_CTRL = 17;

// The four layers, [row][column].
// clang-format off
inline constexpr uint8_t key_layout_plain[KEY_ROWS][KEY_COLUMNS] = {
  {'a', '>', 'q', 5,   '1', 'z', '=', '*', 24},
  {'s', '<', 'w', '/', '2', 'x', '-', '+', 0},
  {'g', '8', 't', 'm', '5', 'b', 'i', 'k', 15},
  {231, 8,   9,   0,   27,  0,   13,  0,   17},
  {0,   '7', 'y', 'n', '6', 0,   'u', 0,   0},
  {'d', '0', 'e', '.', '3', 'c', 'p', ';', 0},
  {'h', 0,   0,   32,  0,   0,   0,   'j', 0},
  {'f', '9', 'r', ',', '4', 'v', 'o', 'l', 0},
};
inline constexpr uint8_t key_layout_shift[KEY_ROWS][KEY_COLUMNS] = {
  {'A', 30,  'Q', 0,   '!', 'Z', 124, '^', 24},
  {'S', 12,  'W', '?', 34,  'X', '_', 92,  0},
  {'G', '@', 'T', 'M', '%', 'B', 'I', 'K', 0},
  {231, 127, 28,  0,   27,  0,   13,  0,   0},
  {0,   39,  'Y', 'N', '&', 0,   'U', 0,   0},
  {'D', ')', 'E', ']', '#', 'C', 'P', ':', 0},
  {'H', 0,   0,   32,  0,   0,   0,   'J', 0},
  {'F', '(', 'R', '[', '$', 'V', 'O', 'L', 0},
};
inline constexpr uint8_t key_layout_ctrl[KEY_ROWS][KEY_COLUMNS] = {
  {129, '}', 145, 0,   232, 154, 3,   2,   24},
  {147, '{', 151, 0,   233, 152, 1,   4,   0},
  {135, 239, 148, 141, 236, 130, 137, 139, 0},
  {0,   8,   9,   0,   27,  0,   18,  0,   0},
  {0,   238, 153, 142, 237, 0,   149, 0,   0},
  {132, 92,  133, 155, 234, 131, 144, 160, 0},
  {136, 0,   0,   30,  0,   0,   0,   138, 0},
  {134, ')', 146, 128, 235, 150, 143, 140, 0},
};
inline constexpr uint8_t key_layout_ac[KEY_ROWS][KEY_COLUMNS] = {
  {'@', 30,  'q', 0,   124, 29,  '=', '*', 24},
  {'s', 12,  'w', '/', '2', 'x', '~', '+', 0},
  {'g', '8', 9,   14,  '5', 'b', '/', 227, 0},
  {231, 8,   9,   0,   27,  0,   16,  0,   0},
  {0,   96,  'y', 'n', '^', 0,   'u', 0,   0},
  {'d', '0', 27,  '_', '3', 'c', '+', '{', 0},
  {'h', 0,   0,   27,  0,   0,   0,   'j', 0},
  {'f', '9', 28,  '^', '4', 'v', '*', 244, 0},
};
// clang-format on
