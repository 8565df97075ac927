/*
 * Holds the ui_links record and install_ui, which hands boot the main menu and the console poll.
 */
#include "firmware/ui/ui_links.h"

#include "firmware/system/seams.h"
#include "firmware/ui/main_menu.h"
#include "firmware/ui/serial_console.h"

UiLinks ui_links;

void install_ui() {
  firmware_seams.main_menu = main_menu;
  firmware_seams.console_poll = console_poll;
}
