// The main board's pins by name: the host's pin layer, the boards and the
// firmware all speak of them, and name them here once.
#pragma once

// Joystick lines: inputs with pull-up, low while held.
constexpr int PIN_JOY_UP = 3;
constexpr int PIN_JOY_DOWN = 4;
constexpr int PIN_JOY_LEFT = 5;
constexpr int PIN_JOY_RIGHT = 6;
constexpr int PIN_JOY_FIRE = 10;

// The WiFi modem.
constexpr int PIN_MODEM_RESET = 8;     // output: a low pulse resets the modem
constexpr int PIN_MODEM_CARRIER = 12;  // input with pull-up: low while a call is held
constexpr int PIN_MODEM_RTS = 13;      // output while flow control is on

// The key matrix: select pins 33 to 38 carry bits 0 to 5 of the select value;
// return pin 39 reads the cell of columns 0 to 7, pin 40 column 8 (rows 0 to 3).
constexpr int PIN_KEY_SELECT0 = 33;
constexpr int PIN_KEY_SELECT_COUNT = 6;
constexpr int PIN_KEY_RETURN = 39;
constexpr int PIN_KEY_RETURN8 = 40;

// The video board: reset and run (low runs it), and its ready line.
constexpr int PIN_VIDEO_RESET = 52;
constexpr int PIN_VIDEO_READY = 53;
