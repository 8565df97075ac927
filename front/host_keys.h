// What a host key, typed text or gamepad state means for the machine. Pure
// decisions over SDL key codes, so the tables can be tested without a window;
// the window loop carries them out.
#pragma once
#include <cstdint>
#include <string>

enum class HostKeyAction {
  kNone,          // not handled: the text-input event that follows types it
  kIgnored,       // a repeat or a GUI-modified key: handled, nothing happens
  kOpenMenu,      // F12
  kRestart,       // F3
  kHoldModifier,  // value = modifier kind (2 CTRL, 3 AC), held for this scancode
  kHoldChar,      // value = character, found in any layer
  kHoldPlain,     // value = character, plain layer only
  kTapChar,       // value = character, tapped through the queue
  kJoystick,      // value = joystick line pressed
};

struct HostKeyPlan {
  HostKeyAction action = HostKeyAction::kNone;
  int32_t value = 0;
};

struct HostKeyMods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool gui = false;
};

// A key down with the menu closed.
HostKeyPlan EmuPlanKeyDown(int32_t keycode, const HostKeyMods& mods, bool repeat);
// The joystick line a keypad key drives, or -1.
int EmuKeypadJoystickLine(int32_t keycode);
// The settings menu's action (0 up, 1 down, 2 left, 3 right, 4 activate,
// 5 close, 6 back) for a key down or a gamepad button while it is open, or -1.
int EmuMenuActionForKey(int32_t keycode);
int EmuMenuActionForButton(int button);

// Joystick lines from a gamepad's left stick and buttons.
struct GamepadState {
  int16_t left_x = 0;
  int16_t left_y = 0;
  bool south = false, east = false;                          // buttons 0, 1
  bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;  // 11-14
};
void EmuGamepadLines(const GamepadState& pad, bool lines[5]);

// Carries out a key-down plan (holds, taps, joystick lines). Returns true when
// the key counts as handled. Menu and restart plans are left to the caller.
bool EmuApplyKeyPlan(const HostKeyPlan& plan, int32_t scancode);
// Key up: GUI keys release everything, keypad keys their joystick line, any
// other key what was held for its scancode.
void EmuHostKeyUp(int32_t keycode, int32_t scancode);
// Text input: dropped when the key down before it was handled; otherwise every
// byte below 128 that a layout has is tapped.
void EmuHostText(const char* text, bool key_down_handled);
