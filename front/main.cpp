// The velka program: reads its settings, wires the boards and the firmware to the
// host's ports, pins and threads, and runs one of its three modes.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "emulator/host.h"
#include "emulator/settings.h"
#include "emulator/startup.h"

#include "boards/modem/modem.h"
#include "boards/modem/modem_port.h"
#include "boards/sound/sound_board.h"
#include "boards/video/video_board.h"
#include "firmware/apps/app_links.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/system/boot.h"
#include "firmware/system/links.h"
#include "firmware/system/memory.h"
#include "firmware/video/screen_shadow.h"
#include "front/script_runner.h"
#include "front/shadow_copy.h"
#include "front/window.h"
#include "python/port.h"
#include "python/velka_module.h"

namespace {

// The hidden window beside a script has ended: turn its result into the exit.
[[noreturn]] void EndScriptWindow(int result) {
  std::fflush(stdout);
  if (result == 0) EmuExit(EmuScriptStatus());
  if (result == -1) {
    EmulatorSettings pending;
    if (EmuTakePendingSettings(pending)) {
      std::string line = "velka: apply";
      for (const std::string& option : EmuSettingsToOptions(pending)) line += " " + option;
      line += "\n";
      std::fputs(line.c_str(), stderr);
    } else {
      std::fputs("velka: reset\n", stderr);
    }
    EmuExit(3);
  }
  EmuExit(result);
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that goes away, or a closed pipe on standard error, must not kill
  // the emulator; failed writes report errors instead.
  std::signal(SIGPIPE, SIG_IGN);
  EmuEndAtOnceOnExit();

  // 1. Binary standard streams.
  EmuSetBinaryStdio();

  // 2. Command line and settings file.
  CommandLine cl;
  if (int status = EmuReadCommandLine(argc, argv, cl)) return status;
  EmulatorSettings& settings = cl.settings;
  if (cl.console) EmuSetConsoleEcho(true);
  if (cl.has_clock) EmuAddClockOffset(static_cast<int64_t>(cl.clock_offset_ms));

  // 3. The firmware's memory budget.
  set_ram_limit(static_cast<uint32_t>(cl.ram_bytes));

  // 4. The card folder.
  EmuPrepareCardFolder(settings.card_folder, settings.card_in);

  // 5-8. Settings for the menu, console, timers, speed.
  EmuPublishSettings(settings, cl.settings_path);
  if (!cl.console) EmuReleaseConsoleIfAlone();
  EmuSetTimerResolution();
  EmuSetSpeed(settings.speed != 0, settings.speed);

  // 9. The video board on port 2 and pin 52.
  HostHooks hooks;
  EmuVideoBoardInit();
  EmuSetVideoPortWriter(EmuVideoBoardWrite);
  EmuSetBoardResetHandler(EmuVideoBoardResetPin);
  hooks.video_frame = EmuVideoBoardFrame;
  hooks.video_link_counters = EmuVideoLinkCounters;
  hooks.shadow_copy = EmuShadowCopy;
  EmuSetShadowSource(shadow_char, shadow_colour);

  // 10. The modem (port 1, pins 8 and 12), then the sound board (port 3).
  EmuModemStart();
  EmuSetModemPortWriter(EmuModemReceive);
  EmuSetModemPortReader(&modem_port_reader);
  hooks.modem_power_on = EmuModemPowerOn;
  hooks.modem_has_socket = EmuModemHasSocket;
  EmuSoundBoardStart();
  EmuSetSoundPortWriter(EmuSoundBoardWrite);

  // The firmware's entry points for the host threads.
  hooks.key_scan_step = key_scan_step;
  hooks.flow_control_tick = flow_control_tick;
  hooks.scan_at_rest = [] { return key_scan_at_rest() && flow_control_at_rest(); };
  hooks.firmware_setup = firmware_setup;
  hooks.firmware_loop = firmware_loop;
  EmuRequireFullTable("host", hooks);
  EmuSetHostHooks(hooks);

  // The layers above the firmware's core: the applications behind the main
  // menu, and Python behind the menu, the console and the editor.
  install_apps();
  python_port_install();
  install_velka_module();  // the machine's own modules, registered with the kit
  EmuRequireFullTable("applications", app_links);
  EmuRequireFullTable("Python", python_links);

  // 11-13. The threads: scan, frame tick, firmware.
  EmuStartScanThread();
  no_script.store(!cl.has_script);
  std::thread(EmuFrameTickThread).detach();
  std::thread(EmuFirmwareThread).detach();

  // 14. The run mode.
  if (cl.has_script) {
    if (!cl.window) {
      int status = EmuRunScript(cl.script_path.c_str());
      std::fflush(stdout);
      EmuExit(status);
    }
    std::thread(EmuScriptThread, cl.script_path).detach();
    EmulatorSettings hidden = settings;
    hidden.fullscreen = false;
    hidden.sound = false;
    EndScriptWindow(EmuRunWindow(hidden, true));
  }

  if (cl.console) std::thread(EmuConsoleReaderThread).detach();
  int result = EmuRunWindow(settings, false);
  if (result != -1) EmuExit(result);
  EmuRestartSelf(EmuBuildRestartArgs(argv[0], cl.config_path, cl.console, settings));
  std::perror("velka: restart");
  EmuExit(1);
}
