// The velka module's modem calls: carrier, the WiFi link, the NET: drive's
// server and the modem's clock.
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/net_settings.h"
#include "firmware/net/tnfs.h"
#include "firmware/net/wifi_info.h"
#include "python/port.h"
#include "python/py_errno.h"
#include "python/velka_internal.h"

namespace velka {

Value f_carrier(int, Value*, Value) { return pykit::from_bool(modem_carrier()); }
Value f_srq(int, Value*, Value) { return pykit::from_bool(EmuSrqLow()); }
Value f_netconnected(int, Value*, Value) { return pykit::from_bool(net_connected()); }
Value f_netdisconnect(int, Value*, Value) {
  net_hang_up();
  return pykit::none();
}

Value f_resetwifi(int, Value*, Value) {
  // A result of 0 is success and 2 is a break, which is taken from the keyboard and raised as
  // KeyboardInterrupt; any other result gives False.
  uint8_t r = modem_restart(MODEM_RESTART_MS);
  if (r == 2) {
    take_key(KEY_BREAK);
    pykit::raise_keyboard_interrupt();
  }
  return pykit::from_bool(r == 0);
}

// The NET: drive's TNFS server: the host given, or the one in netconnect.ini.
Value f_netconnect(int argc, Value* argv, Value) {
  // Arguments are either () or (host, port); a host alone raises TypeError.
  if (argc == 1) pykit::raise_type_error("a host needs a port");
  char host[NETCONNECT_HOST_SIZE];
  uint16_t port = 0;
  if (argc == 2) {
    size_t n = 0;
    const char* text = text_arg(argv[0], &n);
    int32_t p = arg_to_int32(argv[1]);
    // The host needs 1 to NETCONNECT_HOST_SIZE - 1 bytes so its terminator fits, and the port must
    // be 1 to 65535; otherwise OSError EINVAL is raised.
    if (n == 0 || n >= sizeof host || p < 1 || p > 65535) pykit::raise_os_error(PY_EINVAL);
    memcpy(host, text, n);
    host[n] = 0;
    port = static_cast<uint16_t>(p);
  }
  if (python_net_busy && python_net_busy()) pykit::raise_os_error(PY_EALREADY);
  FileResult r = argc == 2 ? FileResult(FILE_OK) : netconnect_load(host, &port);
  // An open link is hung up first; if that fails and a break key was waiting, the result becomes
  // 10, the break case below.
  if (r == FILE_OK && net_connected() && !net_hang_up() && take_key(KEY_BREAK)) r = 10;
  // A failed connection becomes 9, which falls to the default and raises ETIMEDOUT; a successful
  // one mounts the TNFS drive, and the mount's result decides the outcome.
  if (r == FILE_OK) r = net_connect(host, port) ? tnfs_mount() : 9;
  switch (r) {
    case FILE_OK:
      return pykit::none();
    case 2:
      pykit::raise_os_error(PY_ENOENT);
    case 6:
      pykit::raise_os_error(PY_ENODEV);
    case 7:
      pykit::raise_os_error(PY_EINVAL);
    case 10:
      take_key(KEY_BREAK);
      pykit::raise_keyboard_interrupt();
    default:
      pykit::raise_os_error(PY_ETIMEDOUT);
  }
}

// The modem's date-and-time text (its ATI7 answer).
Value f_modemclock(int, Value*, Value) {
  // Zeroed so the text is empty rather than undefined when modem_info writes nothing.
  char text[MODEM_INFO_SLOT] = {};
  modem_info(text, sizeof text, MODEM_INFO_CLOCK);
  return pykit::from_str(text);
}

}  // namespace velka
