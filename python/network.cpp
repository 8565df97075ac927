// Python's network: the network module's single station interface (network.WLAN)
// over the WiFi modem, and the socket protocol that carries one TCP connection
// at a time over the modem's packet-mode connection, which it shares with the
// NET: drive (each side refuses while the other holds it).
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/wifi_info.h"
#include "python/kit/mod_socket.h"
#include "python/port.h"
#include "python/py_errno.h"
#include "python/velka_module.h"

using pykit::Value;

namespace {

// The socket holding the modem connection, or none.
pykit::SocketRec* owner = nullptr;

// Host names are not looked up by the machine: a name is remembered here and
// handed to the modem when a socket connects. Its pseudo address is
// 0.0.generation.(slot + 1).
constexpr int NAME_SLOTS = 4;
// Names longer than this are refused with EINVAL, so a name and its terminator always fit in a
// slot and in the host buffer of nic_connect.
constexpr size_t HOST_NAME_LIMIT = 63;
// The generation tells apart successive names in one slot: a pseudo address handed out before the
// slot was reused no longer matches, so connecting to it gives EHOSTUNREACH.
struct NameSlot {
  char name[HOST_NAME_LIMIT + 1];
  uint8_t generation;  // 0: unused
};
NameSlot names[NAME_SLOTS];
// Slots are reused round-robin: the fifth distinct name overwrites slot 0, whatever its age or
// use.
uint8_t next_slot = 0;

// Static address settings, in the order the modem's four address lines use:
// address, DNS server, gateway, mask.
char settings[4][16];
// True after ifconfig with a tuple or ipconfig with addr4/gw4, and false again after ifconfig with
// a string or ipconfig(dhcp4=True). Only w_connect reads it, to choose between static and
// modem-assigned addresses.
bool settings_in_force = false;
enum { SET_ADDRESS, SET_DNS, SET_GATEWAY, SET_MASK };

char host_name[64] = "velka";

// Installed as python_net_busy, so the NET: drive refuses while any socket holds the modem.
bool busy() { return owner != nullptr; }

// ---- Socket protocol ----------------------------------------------------------------------
int nic_gethostbyname(const char* name, size_t len, uint8_t out[4]) {
  // An empty name gets EINVAL too.
  if (len == 0 || len > HOST_NAME_LIMIT) return PY_EINVAL;
  int slot = -1;
  // A name already held keeps its slot and generation, so looking it up twice gives the same
  // address.
  for (int i = 0; i < NAME_SLOTS; i++) {
    if (names[i].generation && strlen(names[i].name) == len && memcmp(names[i].name, name, len) == 0) slot = i;
  }
  if (slot < 0) {
    slot = next_slot;
    next_slot = static_cast<uint8_t>((next_slot + 1) % NAME_SLOTS);
    memcpy(names[slot].name, name, len);
    names[slot].name[len] = 0;
    // The generation wraps from 255 to 1, never 0, which marks an unused slot. Example: slot 2 on
    // its third use gives 0.0.3.3.
    names[slot].generation = names[slot].generation == 255 ? 1 : static_cast<uint8_t>(names[slot].generation + 1);
  }
  // The zero first two bytes are what nic_connect uses to tell a pseudo address from a real one.
  out[0] = 0;
  out[1] = 0;
  out[2] = names[slot].generation;
  out[3] = static_cast<uint8_t>(slot + 1);
  return 0;
}

int nic_socket(pykit::SocketRec* s) {
  // Only type 1 is accepted. Creating a socket claims nothing; the modem is taken only on a
  // successful connect.
  if (s->type != 1) return PY_EOPNOTSUPP;
  // Refused while another socket owns the modem, or while the NET: drive holds a packet
  // connection.
  if (owner || net_connected()) return PY_EALREADY;
  return 0;
}

void nic_close(pykit::SocketRec* s) {
  // Only the owner hangs up, so closing a socket that never connected leaves another socket's
  // connection alone.
  if (owner != s) return;
  if (net_connected()) net_hang_up();
  owner = nullptr;
}

int nic_connect(pykit::SocketRec* s, const uint8_t ip[4], uint32_t port) {
  char host[HOST_NAME_LIMIT + 1];
  if (ip[0] || ip[1]) {
    snprintf(host, sizeof host, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  } else {
    int slot = ip[3] - 1;
    // The last byte is the slot plus one and the third byte must still equal that slot's
    // generation.
    if (slot < 0 || slot >= NAME_SLOTS || !names[slot].generation || names[slot].generation != ip[2])
      return PY_EHOSTUNREACH;
    snprintf(host, sizeof host, "%s", names[slot].name);
  }
  // The busy check comes after resolving, so a stale or unknown pseudo address reports
  // EHOSTUNREACH even while the modem is held.
  if (owner || net_connected()) return PY_EALREADY;
  if (port == 0 || port > 65535) return PY_ECONNREFUSED;
  if (net_connect(host, static_cast<uint16_t>(port))) {
    owner = s;
    return 0;
  }
  // A connect that failed while BREAK was pressed raises KeyboardInterrupt, and take_key consumes
  // the key; otherwise it reports ECONNREFUSED.
  if (take_key(KEY_BREAK)) pykit::raise_keyboard_interrupt();
  return PY_ECONNREFUSED;
}

// Ownership alone is not enough: once the modem's line drops, the owner counts as not connected
// for send and poll.
bool owns_connection(pykit::SocketRec* s) { return owner == s && net_connected(); }

int nic_send(pykit::SocketRec* s, const uint8_t* buf, size_t len, size_t* sent) {
  if (!owns_connection(s)) return PY_ENOTCONN;
  size_t done = 0;
  while (done < len) {
    // Data goes to the modem in pieces of at most 255 bytes, e.g. 600 bytes as 255, 255 and 90.
    uint16_t piece = static_cast<uint16_t>(len - done > 255 ? 255 : len - done);
    net_write(buf + done, piece);
    done += piece;
  }
  *sent = len;
  return 0;
}

int nic_recv(pykit::SocketRec* s, uint8_t* buf, size_t len, size_t* got) {
  *got = 0;
  // Only ownership is checked here, not the line, so after a drop the loop below can still drain
  // buffered bytes and then return 0 bytes.
  if (owner != s) return PY_ENOTCONN;
  uint32_t start = EmuMillis();
  for (;;) {
    // Reads whatever is buffered, up to len, and returns as soon as at least one byte arrived
    // rather than waiting to fill the buffer.
    while (*got < len && net_available()) {
      int b = net_read_byte();
      if (b < 0) break;
      buf[(*got)++] = static_cast<uint8_t>(b);
    }
    if (*got > 0 || !net_connected()) return 0;  // 0 bytes: the peer closed
    // A timeout of 0 is non-blocking, a positive one waits that many ms, and a negative one waits
    // until data or a hang-up. The unsigned subtraction stays correct when EmuMillis wraps.
    if (s->timeout_ms == 0) return PY_EAGAIN;
    if (s->timeout_ms > 0 && EmuMillis() - start >= static_cast<uint32_t>(s->timeout_ms)) return PY_ETIMEDOUT;
    python_delay_ms(1);
  }
}

// Every option is accepted and ignored.
int nic_setsockopt(pykit::SocketRec*, int, int, const void*, size_t) { return 0; }

int nic_settimeout(pykit::SocketRec* s, int32_t ms) {
  s->timeout_ms = ms;
  return 0;
}

// The stream poll: readable 1, writable 4, hang-up 16.
constexpr uint32_t STREAM_POLL = 3;
constexpr uintptr_t POLL_RD = 1, POLL_WR = 4, POLL_HUP = 16;

// A socket that doesn't own a live connection is reported hung up, together with whichever of read
// and write were asked for. The owner is always writable and readable only when the modem has
// bytes waiting.
int nic_ioctl(pykit::SocketRec* s, uint32_t request, uintptr_t arg, uintptr_t* result) {
  if (request != STREAM_POLL) return PY_EINVAL;
  if (!owns_connection(s)) {
    *result = (arg & (POLL_RD | POLL_WR)) | POLL_HUP;
    return 0;
  }
  uintptr_t ready = arg & POLL_WR;
  if ((arg & POLL_RD) && net_available()) ready |= POLL_RD;
  *result = ready;
  return 0;
}

// Built once at static start-up and registered both for each WLAN instance and, at interpreter
// start, with nic 0.
pykit::NetInterface modem_nic = [] {
  pykit::NetInterface n;
  n.gethostbyname = nic_gethostbyname;
  n.socket = nic_socket;
  n.close = nic_close;
  n.connect = nic_connect;
  n.send = nic_send;
  n.recv = nic_recv;
  n.setsockopt = nic_setsockopt;
  n.settimeout = nic_settimeout;
  n.ioctl = nic_ioctl;
  return n;
}();

// ---- network.WLAN ---------------------------------------------------------------------------
// The modem's first answer line to a query (empty when it gave none).
struct FirstLine {
  char text[MODEM_INFO_SLOT];
};
// Keeps only the first non-empty line that is neither OK nor ERROR. The caller must zero the
// struct, because a non-empty text marks that a line was already taken.
void first_line(const char* line, void* user) {
  FirstLine* f = static_cast<FirstLine*>(user);
  if (f->text[0] || !*line || modem_reply_is(line, "OK") || modem_reply_is(line, "ERROR")) return;
  snprintf(f->text, sizeof f->text, "%s", line);
}

void modem_address(char out[MODEM_INFO_SLOT]) { modem_info(out, MODEM_INFO_SLOT, MODEM_INFO_ADDRESS); }

bool has_address() {
  char a[MODEM_INFO_SLOT];
  modem_address(a);
  return a[0] && strcmp(a, "0.0.0.0") != 0;
}

const char* text_of(Value v, const char* what) {
  if (!pykit::is_str(v)) pykit::raise_type_error(what);
  return pykit::str_data(v, nullptr);
}

void store_setting(int which, Value v) {
  const char* t = text_of(v, "an address is text");
  // Fifteen characters is the longest dotted IPv4 text. The content is not checked here; wifi_join
  // reports a malformed address later, with code 3.
  if (strlen(t) > 15) velka::value_error("not an IPv4 address");
  snprintf(settings[which], sizeof settings[which], "%s", t);
}

// There is one station interface: every WLAN() is the same object.
Value the_wlan = 0;

// argv[0] is the class. The single instance survives collection through the root added in
// python_network_init.
Value w_make(int, Value* argv, Value) {
  if (!the_wlan) the_wlan = pykit::instance_new(argv[0]);
  return the_wlan;
}

Value w_init(int argc, Value* argv, Value) {
  int32_t interface = argc > 1 ? velka::arg_to_int32(argv[1]) : 0;
  // Only AP_IF (1) is refused; any other interface number is treated as the station.
  if (interface == 1) velka::value_error("only STA");
  pykit::register_nic(argv[0], &modem_nic);
  return pykit::none();
}

// Asking gives True; a request to set the state is ignored and gives None.
Value w_active(int argc, Value*, Value) { return argc > 1 ? pykit::none() : pykit::from_bool(true); }

Value w_config(int argc, Value* argv, Value kw) {
  if (kw || argc != 2) velka::value_error("config is read-only");
  const char* name = text_of(argv[1], "config(name)");
  if (strcmp(name, "hostname") == 0) return pykit::from_str(host_name);
  if (strcmp(name, "ssid") == 0) {
    FirstLine f{};
    modem_query("ATI3", 2000, first_line, &f);
    return pykit::from_str(f.text);
  }
  if (strcmp(name, "mac") == 0) {
    char text[MODEM_INFO_SLOT];
    modem_info(text, sizeof text, MODEM_INFO_HARDWARE);
    unsigned b[6];
    char tail;
    // The trailing %c makes the count 7 when anything follows the sixth byte, so only an exact
    // six-pair address passes.
    if (sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
      pykit::raise_os_error(PY_EIO);
    uint8_t mac[6];
    for (int i = 0; i < 6; i++) mac[i] = static_cast<uint8_t>(b[i]);
    return pykit::from_bytes(mac, 6);
  }
  velka::value_error("unknown config param");
}

Value w_connect(int argc, Value* argv, Value kw) {
  Value ssid = argc > 1 ? argv[1] : (kw ? pykit::dict_get(kw, pykit::from_str("ssid")) : 0);
  if (!ssid) pykit::raise_type_error("connect(ssid, key=None)");
  Value key = argc > 2 ? argv[2] : (kw ? pykit::dict_get(kw, pykit::from_str("key")) : 0);
  const char* name = text_of(ssid, "the ssid is text");
  // A missing key or None joins with an empty password.
  const char* password = key && key != pykit::none() ? text_of(key, "the key is text") : "";
  // Any packet connection is hung up before joining.
  if (net_connected()) net_hang_up();
  // The join line takes them in the order they are kept, the order the modem
  // gives its four address lines back in.
  const char* addresses[4] = {settings[SET_ADDRESS], settings[SET_DNS], settings[SET_GATEWAY], settings[SET_MASK]};
  uint8_t r = wifi_join(name, password, settings_in_force ? addresses : nullptr);
  // 0 means joined, 2 and 3 are argument errors, and any other result is reported as a timeout.
  if (r == 0) return pykit::none();
  if (r == 2) velka::value_error("comma or quote in ssid or key");
  if (r == 3) velka::value_error("not an IPv4 address");
  pykit::raise_os_error(PY_ETIMEDOUT);
}

Value w_disconnect(int, Value*, Value) { pykit::raise_os_error(PY_EOPNOTSUPP); }

// The modem's four address lines: 4 when it gave them.
int ip_lines(char lines[4][MODEM_INFO_SLOT]) { return modem_ip_config(lines); }

Value w_ifconfig(int argc, Value* argv, Value) {
  if (argc > 1) {
    if (pykit::is_str(argv[1])) {
      settings_in_force = false;  // 'dhcp'
    } else {
      Value items[5];
      // items has room for five, so a sequence with a fifth element is caught as not exactly four.
      if (velka::sequence_items(argv[1], items, 5) != 4) pykit::raise_type_error("(address, mask, gateway, DNS)");
      store_setting(SET_ADDRESS, items[0]);
      store_setting(SET_MASK, items[1]);
      store_setting(SET_GATEWAY, items[2]);
      store_setting(SET_DNS, items[3]);
      settings_in_force = true;
    }
  }
  char address[MODEM_INFO_SLOT];
  modem_address(address);
  char lines[4][MODEM_INFO_SLOT];
  bool full = ip_lines(lines) == 4;
  Value items[4] = {pykit::from_str(address), pykit::from_str(full ? lines[3] : "0.0.0.0"),
                    pykit::from_str(full ? lines[2] : "0.0.0.0"), pykit::from_str(full ? lines[1] : "0.0.0.0")};
  return pykit::new_tuple(4, items);
}

Value w_ipconfig(int argc, Value* argv, Value kw) {
  if (kw) {
    Value dhcp = pykit::dict_get(kw, pykit::from_str("dhcp4"));
    if (dhcp && pykit::truthy(dhcp)) {
      settings_in_force = false;
      return pykit::none();
    }
    Value addr = pykit::dict_get(kw, pykit::from_str("addr4"));
    Value gw = pykit::dict_get(kw, pykit::from_str("gw4"));
    if (!addr || !gw) velka::value_error("addr4 and gw4 together");
    Value pair[3];
    // pair has room for three, so an addr4 longer than a pair is caught.
    if (velka::sequence_items(addr, pair, 3) != 2) pykit::raise_type_error("addr4=(address, mask)");
    bool had = settings_in_force;
    store_setting(SET_ADDRESS, pair[0]);
    store_setting(SET_MASK, pair[1]);
    store_setting(SET_GATEWAY, gw);
    // The DNS defaults to the gateway only when no static settings were in force, so a DNS set
    // earlier through ifconfig is kept.
    if (!had) snprintf(settings[SET_DNS], sizeof settings[SET_DNS], "%s", settings[SET_GATEWAY]);
    settings_in_force = true;
    return pykit::none();
  }
  if (argc != 2) velka::value_error("one parameter");
  const char* name = text_of(argv[1], "ipconfig(name)");
  char lines[4][MODEM_INFO_SLOT];
  bool full = ip_lines(lines) == 4;
  // DHCP is reported whenever the modem did not give all four address lines.
  if (strcmp(name, "dhcp4") == 0) return pykit::from_bool(!full);
  if (strcmp(name, "addr4") == 0) {
    char address[MODEM_INFO_SLOT];
    modem_address(address);
    Value items[2] = {pykit::from_str(address), pykit::from_str(full ? lines[3] : "0.0.0.0")};
    return pykit::new_tuple(2, items);
  }
  if (strcmp(name, "gw4") == 0) return pykit::from_str(full ? lines[2] : "0.0.0.0");
  velka::value_error("unknown config param");
}

Value w_isconnected(int, Value*, Value) { return pykit::from_bool(has_address()); }

Value w_status(int argc, Value*, Value) {
  if (argc > 1) velka::value_error("unknown status param");
  // 3 and 0 are the values of STAT_GOT_IP and STAT_IDLE set on the class.
  return pykit::from_int(has_address() ? 3 : 0);
}

void scan_entry(const char* name, int signal, bool secured, void* user) {
  Value list = *static_cast<Value*>(user);
  // Fields the modem does not report are filled with empty bytes, 0 and False; a secured network
  // shows 3.
  Value items[6] = {pykit::from_bytes(name, strlen(name)), pykit::from_bytes("", 0), pykit::from_int(0),
                    pykit::from_int(signal), pykit::from_int(secured ? 3 : 0), pykit::from_bool(false)};
  pykit::list_append(list, pykit::new_tuple(6, items));
}

Value w_scan(int, Value*, Value) {
  Value list = pykit::new_list();
  // EALREADY means the packet connection holds the modem; any other failure is reported as a
  // timeout.
  if (wifi_scan(scan_entry, &list) < 0) pykit::raise_os_error(net_connected() ? PY_EALREADY : PY_ETIMEDOUT);
  return list;
}

Value n_hostname(int argc, Value* argv, Value) {
  if (argc == 0) return pykit::from_str(host_name);
  // Longer names are cut to 63 characters.
  snprintf(host_name, sizeof host_name, "%s", text_of(argv[0], "a host name is text"));
  return pykit::none();
}

void module_init_network(Value m) {
  Value cls = pykit::new_native_class("WLAN", 0);
  pykit::class_add_method(cls, "__init__", w_init, 1, 2);
  pykit::class_add_method(cls, "active", w_active, 1, 2);
  pykit::class_add_method(cls, "config", w_config, 1, 3, true);
  pykit::class_add_method(cls, "connect", w_connect, 1, 3, true);
  pykit::class_add_method(cls, "disconnect", w_disconnect, 1, 1);
  pykit::class_add_method(cls, "ifconfig", w_ifconfig, 1, 2);
  pykit::class_add_method(cls, "ipconfig", w_ipconfig, 1, -1, true);
  pykit::class_add_method(cls, "isconnected", w_isconnected, 1, 1);
  pykit::class_add_method(cls, "scan", w_scan, 1, 1);
  pykit::class_add_method(cls, "status", w_status, 1, 2);
  Value names = pykit::new_dict();
  pykit::dict_set(names, pykit::from_str("_make"), pykit::new_native_function("_make", w_make, 1, 1));
  // The lambda sends WLAN(...) with any arguments to _make, so each call yields the one instance;
  // __init__ still runs each time and registers the interface again.
  pykit::set_attr(cls, "__new__", pykit::exec_source("staticmethod(lambda cls, *a: _make(cls))", "network", 2, names));
  pykit::set_attr(cls, "IF_STA", pykit::from_int(0));
  pykit::set_attr(cls, "STAT_IDLE", pykit::from_int(0));
  pykit::set_attr(cls, "STAT_GOT_IP", pykit::from_int(3));
  pykit::module_set(m, "WLAN", cls);
  pykit::module_set(m, "STA_IF", pykit::from_int(0));
  pykit::module_set(m, "AP_IF", pykit::from_int(1));
  pykit::module_add_function(m, "hostname", n_hostname, 0, 1);
}

}  // namespace

// The hang-up comes before owner is cleared, so a line left open by the last interpreter's socket
// is closed.
void python_network_init() {
  // A socket left holding the modem by the last interpreter lets it go.
  if (owner && net_connected()) net_hang_up();
  owner = nullptr;
  the_wlan = 0;  // it lived on the last interpreter's heap
  // The root is added after the reset, so the collector never follows the old heap's object.
  pykit::add_root(&the_wlan);
  pykit::register_nic(0, &modem_nic);
}

// Only hooks and registers here; the module body is built by module_init_network when it is
// imported.
void install_python_network() {
  python_net_busy = busy;
  pykit::register_module("network", module_init_network);
}
