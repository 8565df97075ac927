// The text console: teletype output and line input. In 40 columns it works on
// the screen shadow (rows that wrap are linked into logical lines of at most four
// rows); in 80 columns it prints through the 80-column text path and edits one
// line of at most 255 characters that follows its text when the board scrolls.
#pragma once
#include <cstddef>
#include <cstdint>

// Output.
void console_putchar(uint8_t ch);
void console_newline();
void console_write(const char* text, size_t length);
void console_print(const char* text);
void console_cursor_move(uint8_t code);  // 1 up, 2 right, 3 down, 4 left

// Editing within a logical line (the prompt's screen editor).
void console_insert_char(uint8_t ch);
void console_delete_char();
uint8_t logical_line_start(uint8_t row);
uint8_t logical_line_rows(uint8_t start);
uint8_t cursor_col();
uint8_t cursor_row();
uint8_t text_row();
void clear_row_link(uint8_t row);
bool console_line_full();
void console_type_char(uint8_t ch);
bool console_insert_mode();
void set_console_insert_mode(bool on);
void insert_mode_off();

// 80-column new line and line editor.
void wide_newline();
void line_edit_begin();
int8_t line_edit_key(uint8_t key, char* buffer, size_t size);  // 1 done, -1 BREAK, 0 going on
bool line_edit_empty();

// Line input with echo, and the 40-column status row.
bool line_input(char* buffer, size_t size);
void status_show(const char* text);
bool status_prompt(const char* text, char* buffer, size_t size);
