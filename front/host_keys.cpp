// Host keys, text and gamepad to key-matrix and joystick changes.
#include "front/host_keys.h"

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include "emulator/key_events.h"

HostKeyPlan EmuPlanKeyDown(int32_t keycode, const HostKeyMods& mods, bool repeat) {
  using A = HostKeyAction;
  // Repeats and GUI combinations come back as kIgnored, which EmuApplyKeyPlan counts as handled
  // even though nothing happens.
  if (repeat || mods.gui) return {A::kIgnored, 0};
  switch (keycode) {
    case SDLK_F12: return {A::kOpenMenu, 0};
    case SDLK_F3: return {A::kRestart, 0};
    case SDLK_LCTRL:
    case SDLK_RCTRL: return {A::kHoldModifier, KEY_REF_CTRL};
    case SDLK_LALT:
    case SDLK_RALT: return {A::kHoldModifier, KEY_REF_AC};
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {A::kHoldChar, 13};
    case SDLK_BACKSPACE: return {A::kTapChar, 8};
    // Shift turns Tab into 28 and Escape into 24 instead of 9 and 27.
    case SDLK_TAB: return {A::kTapChar, mods.shift ? 28 : 9};
    case SDLK_ESCAPE: return {A::kTapChar, mods.shift ? 24 : 27};
    case SDLK_DELETE: return {A::kTapChar, 127};
    case SDLK_RIGHT: return {A::kHoldChar, 2};
    case SDLK_LEFT: return {A::kHoldChar, 4};
    case SDLK_DOWN: return {A::kHoldChar, 3};
    case SDLK_UP: return {A::kHoldChar, 1};
    default: break;
  }
  // Keypad keys are checked after the fixed keys and before letters, so a keypad key never falls
  // through to the character cases below.
  int line = EmuKeypadJoystickLine(keycode);
  if (line >= 0) return {A::kJoystick, line};
  // Letters are held from any layer, and Shift subtracts 32 to get upper case: 'q' (113) becomes
  // 'Q' (81).
  if (keycode >= 'a' && keycode <= 'z') return {A::kHoldChar, mods.shift ? keycode - 32 : keycode};
  // Unshifted digits and this punctuation come from the plain layer only; shifted, they fall
  // through to kNone, so the text event that follows types the character the host produced.
  if (!mods.shift && ((keycode >= '0' && keycode <= '9') || keycode == ' ' || keycode == ',' || keycode == '.' ||
                      keycode == '-' || keycode == ';')) {
    return {A::kHoldPlain, keycode};
  }
  // With Ctrl or Alt, any ASCII key is held from the plain layer, with upper-case codes folded
  // down: 'M' (77) becomes 'm' (109).
  if (keycode >= 0 && keycode < 128 && (mods.ctrl || mods.alt)) {
    int32_t c = keycode >= 'A' && keycode <= 'Z' ? keycode + 32 : keycode;
    return {A::kHoldPlain, c};
  }
  // Anything else is left unhandled, for text input to type.
  return {A::kNone, 0};
}

int EmuKeypadJoystickLine(int32_t keycode) {
  switch (keycode) {
    case SDLK_KP_8: return 0;
    case SDLK_KP_2: return 1;
    case SDLK_KP_4: return 2;
    case SDLK_KP_6: return 3;
    case SDLK_KP_5:
    case SDLK_KP_0: return 4;
    default: return -1;
  }
}

int EmuMenuActionForKey(int32_t keycode) {
  switch (keycode) {
    case SDLK_UP: return 0;
    case SDLK_DOWN: return 1;
    case SDLK_LEFT: return 2;
    case SDLK_RIGHT: return 3;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: return 4;
    case SDLK_ESCAPE:
    case SDLK_F12: return 5;
    case SDLK_BACKSPACE:
    case SDLK_DELETE: return 6;
    default: return -1;
  }
}

int EmuMenuActionForButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 0;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 1;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 3;
    case SDL_CONTROLLER_BUTTON_A: return 4;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return 5;
    default: return -1;
  }
}

void EmuGamepadLines(const GamepadState& pad, bool lines[5]) {
  // A stick deflection beyond 12000 either way, or the matching d-pad button, sets a line; a
  // negative y counts as up.
  lines[0] = pad.left_y < -12000 || pad.dpad_up;
  lines[1] = pad.left_y > 12000 || pad.dpad_down;
  lines[2] = pad.left_x < -12000 || pad.dpad_left;
  lines[3] = pad.left_x > 12000 || pad.dpad_right;
  lines[4] = pad.south || pad.east;
}

bool EmuApplyKeyPlan(const HostKeyPlan& plan, int32_t scancode) {
  KeyRef ref;
  uint8_t row = 0, column = 0;
  switch (plan.action) {
    case HostKeyAction::kNone: return false;
    case HostKeyAction::kHoldModifier:
      // The modifier key is found by its kind and held with no extra modifier, since the key
      // itself is the modifier.
      EmuFindModifierKey(plan.value, row, column);
      EmuHoldKey(scancode, row, column, KEY_REF_NONE);
      break;
    case HostKeyAction::kHoldChar:
      // Holding under the scancode is what lets EmuHostKeyUp release exactly what this key
      // pressed.
      if (EmuFindKeyForChar(static_cast<uint8_t>(plan.value), ref)) EmuHoldKey(scancode, ref.row, ref.column, ref.modifier);
      break;
    case HostKeyAction::kHoldPlain:
      // A zero value is never looked up in the layout.
      if (plan.value != 0 && EmuFindKeyInLayout(key_layout_plain, static_cast<uint8_t>(plan.value), KEY_REF_NONE, ref)) {
        EmuHoldKey(scancode, ref.row, ref.column, KEY_REF_NONE);
      }
      break;
    case HostKeyAction::kTapChar:
      // Taps go through the queue rather than being held, so the key up has nothing to release for
      // them.
      if (EmuFindKeyForChar(static_cast<uint8_t>(plan.value), ref)) EmuQueueKeyTap(ref);
      break;
    case HostKeyAction::kJoystick: EmuSetJoystickLine(plan.value, true); break;
    case HostKeyAction::kIgnored:
    case HostKeyAction::kOpenMenu:
    case HostKeyAction::kRestart: break;
  }
  // Every action except kNone counts as handled, including menu and restart, which the caller
  // carries out.
  return true;
}

void EmuHostKeyUp(int32_t keycode, int32_t scancode) {
  // A GUI key up releases every held key, not only what its own scancode held.
  if (keycode == SDLK_LGUI || keycode == SDLK_RGUI) {
    EmuReleaseAllHeldKeys();
    return;
  }
  int line = EmuKeypadJoystickLine(keycode);
  if (line >= 0) {
    EmuSetJoystickLine(line, false);
    return;
  }
  EmuReleaseHeldKey(scancode);
}

void EmuHostText(const char* text, bool key_down_handled) {
  if (key_down_handled || text == nullptr) return;
  for (const char* p = text; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    // Bytes of 128 and above are skipped, and characters that no layout has are dropped without a
    // tap.
    if (c >= 128) continue;
    KeyRef ref;
    if (EmuFindKeyForChar(c, ref)) EmuQueueKeyTap(ref);
  }
}
