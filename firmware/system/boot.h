// VelkaOS start-up and main loop: the firmware thread calls firmware_setup once
// and then firmware_loop for ever.
#pragma once
#include <atomic>
#include <cstdint>

// Set when the user leaves Python for the main menu; read and cleared by
// take_menu_request.
extern std::atomic<bool> menu_request;
// True while a statement or program runs in the interpreter.
extern std::atomic<bool> python_running;

void firmware_setup();
void firmware_loop();
void machine_setup();
bool take_menu_request();
void menu_reset();
void idle_tasks();
void machine_soft_reset();

// What the main menu's choice does, carried out at the prompt as if typed:
// 0 Python, 1 editor, 2 game, 3 news service.
void carry_out_menu_choice(uint8_t choice);

// The statements the game and news choices feed to the prompt.
extern const char* const GAME_STATEMENT;
extern const char* const NEWS_STATEMENT;
