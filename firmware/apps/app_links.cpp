/*
 * Points the firmware's app_links table at the applications' entry points: Files, Settings, the
 * terminal, the firmware update and the editor's status clock tick.
 */
#include "firmware/apps/app_links.h"

#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/files/files_app.h"
#include "firmware/apps/settings/settings_app.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/update/firmware_update.h"
#include "firmware/system/links.h"

void install_apps() {
  app_links.files_app = [] { return files_app() != 0; };
  app_links.settings_app = settings_app;
  app_links.terminal = terminal;
  app_links.firmware_update = firmware_update;
  app_links.idle_tick = editor_clock_tick;
}
