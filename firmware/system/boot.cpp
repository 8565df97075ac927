#include "firmware/system/boot.h"

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/system/links.h"
#include "firmware/ui/main_menu.h"
#include "firmware/ui/serial_console.h"
#include "firmware/video/charsets.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "protocol/pins.h"

std::atomic<bool> menu_request{false};
std::atomic<bool> python_running{false};

const char* const GAME_STATEMENT = "import skyfort; skyfort.main()";
const char* const NEWS_STATEMENT =
    "exec(\"import velka\\ntry:\\n velka.netconnect()\\n velka.run('/net/pagero/pagero.py')\\n"
    "except BaseException as e:\\n print()\\n print('Pagero did not start:')\\n print(e)\\n"
    " print('Check WiFi and TNFS in Settings.')\\n print('A key: back to the menu.')\\n try:\\n"
    "  velka.getkey()\\n except BaseException:\\n  pass\\nvelka.menu()\")";

namespace {

constexpr uint32_t BOARD_RESET_MS = 1500;
constexpr uint32_t BOARD_START_MS = 250;

void load_card_charsets() {
  load_charset_file("SD:/CHARROM.CHR", 0);
  load_charset_file("SD:/GFXROM.CHR", 1);
}

// The boards' resets and the first screen, shared by setup and the soft reset.
void start_boards_and_screen() {
  snd_user_reset();
  EmuDelay(BOARD_RESET_MS);
  snd_hello();
  EmuPinWrite(PIN_VIDEO_RESET, LOW);
  EmuDelay(BOARD_START_MS);
  clear_screen(' ');
  vid_auto_advance(1);
  set_cursor_blink_default();
}

// The interpreter may not have started (too little memory): the prompt is then
// dead and nothing may be fed to it.
bool python_alive() { return python_links.python_alive && python_links.python_alive(); }

}  // namespace

void carry_out_menu_choice(uint8_t choice) {
  if (!python_alive()) return;
  switch (choice) {
    case 1:
      if (python_links.repl_control_key) python_links.repl_control_key(29);  // AC+Z at the prompt: the Python editor
      break;
    case 2:
      if (python_links.repl_feed_line) python_links.repl_feed_line(GAME_STATEMENT);
      break;
    case 3:
      if (python_links.repl_feed_line) python_links.repl_feed_line(NEWS_STATEMENT);
      break;
    default:
      break;
  }
}

void machine_setup() {
  modem_init();
  Serial.begin(115200);
  Serial2.begin(750000);
  Serial3.begin(750000);
  EmuPinMode(PIN_VIDEO_RESET, OUTPUT);
  EmuPinWrite(PIN_VIDEO_RESET, HIGH);
  // Debounce records, key and joystick pins and the key ring are made ready
  // before scanning starts: the scan thread uses them at once.
  keyboard_setup();
  clear_shadow();
  start_boards_and_screen();
  EmuSetScanEnabled(true);
  EmuCardBegin();
  file_layer_reset(DRIVE_SD);
  load_card_charsets();
}

void firmware_setup() {
  machine_setup();
  Serial.print("VELKA MICROPYTHON\r\n");
  uint8_t choice = main_menu();
  if (python_links.repl_restart) python_links.repl_restart();
  carry_out_menu_choice(choice);
}

bool take_menu_request() { return menu_request.exchange(false); }

void firmware_loop() {
  if (take_menu_request()) {
    menu_reset();
    if (python_links.repl_overwrite_mode) python_links.repl_overwrite_mode();
    uint8_t choice = main_menu();
    if (python_links.repl_restart) python_links.repl_restart();
    carry_out_menu_choice(choice);
  }
  idle_tasks();
  if (python_links.repl_console_input)
    python_links.repl_console_input();
  else
    EmuKeyPollBackoff();  // no prompt to read keys yet: idle as an empty key wait does
  key_click_service();
  console_poll();
}

void idle_tasks() {
  console_dump_service();
  vid_service();
  snd_service();
  if (app_links.idle_tick) app_links.idle_tick();
}

void menu_reset() {
  file_close_all();
  if (in_80_columns()) {
    hide_cursor();
    set_columns(40);
  }
  // A modem connection that is up stays up.
  if (python_links.reset_screen_for_python) python_links.reset_screen_for_python();
  for (uint8_t n = 0; n < 16; n++) {
    const uint8_t trigger[6] = {n, 0, 0, 0, 0, 0};
    const uint8_t animate[7] = {n, 1, 0, 1, 0, 255, 0};
    const uint8_t motion[6] = {n, 0, 0, 0, 0, 0};
    vid_send_raw(VID_SPRITE_TRIGGER, trigger, sizeof trigger);
    vid_send_raw(VID_SPRITE_ANIMATE, animate, sizeof animate);
    vid_send_raw(VID_SPRITE_MOTION, motion, sizeof motion);
  }
  sound_board_reset();
  buttons_clear_hits();
  function_keys_clear();
  set_ctrl_c_break(0);
  set_key_click(0);
  key_buffer_discard();
}

void machine_soft_reset() {
  file_close_all();
  EmuPinWrite(PIN_VIDEO_RESET, HIGH);
  forget_80_columns();
  modem_init();
  buttons_clear_hits();
  function_keys_clear();
  key_buffer_discard();
  set_key_click(0);
  clear_shadow();
  vid_link_reset();
  start_boards_and_screen();
  EmuCardRemount();
  file_layer_reset(DRIVE_SD);
  load_card_charsets();
}
