// The applications' side of the firmware's upward table (firmware/system/links.h).
#pragma once

// Fills app_links: Files, Settings, the terminal and the firmware update behind
// the main menu, the terminal's width and rows for the dialog kit, and the
// editor's status clock in the idle tasks. Called once at start-up, before
// firmware_setup.
void install_apps();
