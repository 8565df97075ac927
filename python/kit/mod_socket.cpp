// socket: sockets carried by the registered network interface.
#include <cstdio>
#include <string>

#include "python/kit/mod_socket.h"
#include "python/kit/mod_util.h"

namespace pykit {

namespace {

// MAXSOCK and the two references alias the kit's shared State, so every function here works on one
// table of socket records, indexed by a socket object's "_n" attribute; a slot counts as taken
// only while its sock_used entry is true.
const int MAXSOCK = State::MAXSOCK;
SocketRec (&socks)[MAXSOCK] = S.socks;
bool (&sock_used)[MAXSOCK] = S.sock_used;

void check(int r) {
  if (r) raise_os_error(r);
}

// Maps a socket object to its record through "_n", raising EBADF when "_n" is absent or negative,
// out of range, names a free slot, or (with need_open) names a record no longer open.
SocketRec* rec_of(Value self, bool need_open = true) {
  Value n = get_attr_or_0(self, "_n");
  int64_t i = n ? to_int(n) : -1;
  if (i < 0 || i >= MAXSOCK || !sock_used[i] || (need_open && !socks[i].open))
    raise_os_error(SOCK_EBADF);
  return &socks[i];
}

bool parse_ip(const std::string& s, uint8_t ip[4]) {
  unsigned a, b, c, d;
  char tail;
  if (sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  ip[0] = uint8_t(a), ip[1] = uint8_t(b), ip[2] = uint8_t(c), ip[3] = uint8_t(d);
  return true;
}

void resolve(Value host, uint8_t ip[4]) {
  size_t n = 0;
  const char* h = str_data(host, &n);
  // A dotted address is parsed here and needs no interface; only a name goes to the registered
  // interface's gethostbyname, and without one it raises ENODEV.
  if (parse_ip(std::string(h, n), ip)) return;
  if (!S.nic || !S.nic->gethostbyname) raise_os_error(SOCK_ENODEV);
  check(S.nic->gethostbyname(h, n, ip));
}

Value ip_str(const uint8_t ip[4]) {
  char b[20];
  snprintf(b, sizeof b, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  return from_str(b);
}

Value s_init(int argc, Value* argv, Value) {
  Value self = argv[0];
  // Defaults 2, 1 and 0 match AF_INET, SOCK_STREAM and IPPROTO_IP registered below.
  int64_t af = argc > 1 ? to_int(argv[1]) : 2, type = argc > 2 ? to_int(argv[2]) : 1,
          proto = argc > 3 ? to_int(argv[3]) : 0;
  // Marks the object as having no slot before anything can raise, so close and the finaliser treat
  // a half-built socket as already closed.
  set_attr(self, "_n", from_int(-1));
  if (!S.nic || !S.nic->socket) raise_os_error(SOCK_ENODEV);
  int slot = -1;
  for (int i = 0; i < MAXSOCK; i++)
    if (!sock_used[i]) {
      slot = i;
      break;
    }
  if (slot < 0) {
    // When every slot is taken, a collection runs finalisers (__del__ is s_close), and the search
    // is repeated before giving up with EMFILE.
    gc_collect();  // unreachable sockets give their records back
    for (int i = 0; i < MAXSOCK; i++)
      if (!sock_used[i]) {
        slot = i;
        break;
      }
  }
  if (slot < 0) raise_os_error(SOCK_EMFILE);
  SocketRec& r = socks[slot];
  // The record is cleared and filled before the interface's socket call sees it; the slot is
  // marked used only after that call succeeds, so a failed open leaves it free.
  r = SocketRec();
  r.nic = S.nic;
  r.domain = int(af);
  r.type = int(type);
  r.proto = int(proto);
  check(S.nic->socket(&r));
  r.open = true;
  sock_used[slot] = true;
  set_attr(self, "_n", from_int(slot));
  // Registers the finaliser, so a socket dropped without close still gives its slot back.
  set_finaliser(self);
  return none();
}

Value s_close(int, Value* argv, Value) {
  Value n = get_attr_or_0(argv[0], "_n");
  int64_t i = n ? to_int(n) : -1;
  // Closing twice, or closing a socket that never got a slot, does nothing.
  if (i < 0 || i >= MAXSOCK || !sock_used[i]) return none();
  SocketRec& r = socks[i];
  if (r.open && r.nic && r.nic->close) r.nic->close(&r);
  r.open = false;
  sock_used[i] = false;
  set_attr(argv[0], "_n", from_int(-1));
  return none();
}

Value s_connect(int, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  Value addr = argv[1];
  uint8_t ip[4];
  // The address is indexed as (host, port); the host goes through resolve, so either a dotted
  // address or a name is accepted.
  resolve(getitem(addr, from_int(0)), ip);
  int64_t port = to_int(getitem(addr, from_int(1)));
  if (port < 0 || port > 65535) raise_os_error(SOCK_EINVAL);
  if (!r->nic->connect) raise_os_error(SOCK_EOPNOTSUPP);
  check(r->nic->connect(r, ip, uint32_t(port)));
  return none();
}

size_t send_some(SocketRec* r, Value data, bool all) {
  void* p = nullptr;
  size_t n = 0;
  // Anything with a readable buffer is sent as is; a str falls back to its character data, and
  // other types raise TypeError.
  if (!get_buffer(data, &p, &n, false)) {
    if (is_str(data)) p = const_cast<char*>(str_data(data, &n));
    else raise_type_error("object with buffer protocol required");
  }
  std::string copy(static_cast<const char*>(p), n);
  if (!r->nic->send) raise_os_error(SOCK_EOPNOTSUPP);
  size_t done = 0;
  // With all set the call repeats on the unsent tail, e.g. 10 bytes sent as 4 then 6; without it
  // one call is made. A call that sends 0 ends the loop, so the count returned can be short.
  do {
    size_t sent = 0;
    check(r->nic->send(r, reinterpret_cast<const uint8_t*>(copy.data()) + done, n - done, &sent));
    done += sent;
    if (!sent) break;
  } while (all && done < n);
  return done;
}

Value s_send(int, Value* argv, Value) {
  return from_int(int64_t(send_some(rec_of(argv[0]), argv[1], false)));
}
Value s_sendall(int, Value* argv, Value) {
  send_some(rec_of(argv[0]), argv[1], true);
  return none();
}
Value s_write(int, Value* argv, Value) {
  // Unlike sendall, write keeps sending until done but returns the byte count instead of None.
  return from_int(int64_t(send_some(rec_of(argv[0]), argv[1], true)));
}

std::string recv_some(SocketRec* r, size_t n) {
  if (!r->nic->recv) raise_os_error(SOCK_EOPNOTSUPP);
  std::string buf(n, '\0');
  size_t got = 0;
  // A request for 0 bytes skips the interface and returns empty; otherwise the buffer is cut to
  // what arrived, and an empty result means the peer closed.
  if (n) check(r->nic->recv(r, reinterpret_cast<uint8_t*>(&buf[0]), n, &got));
  buf.resize(got);
  return buf;
}

Value s_recv(int, Value* argv, Value) {
  int64_t n = to_int(argv[1]);
  if (n < 0) raise_os_error(SOCK_EINVAL);
  std::string b = recv_some(rec_of(argv[0]), size_t(n));
  return from_bytes(b.data(), b.size());
}

// Stream reads: read(n) gathers until n bytes or the peer closes; read() until closed.
Value s_read(int argc, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  // A missing or None size gives -1, which reads in 256-byte chunks until the peer closes.
  int64_t want = argc > 1 && argv[1] != none() ? to_int(argv[1]) : -1;
  std::string all;
  while (want < 0 || int64_t(all.size()) < want) {
    // With a size it asks only for what is still missing: read(10) getting 4 bytes asks next for
    // 6.
    size_t ask = want < 0 ? 256 : size_t(want) - all.size();
    std::string part = recv_some(r, ask);
    if (part.empty()) break;
    all += part;
  }
  return from_bytes(all.data(), all.size());
}
Value s_readinto(int argc, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  void* p = nullptr;
  size_t n = 0;
  if (!get_buffer(argv[1], &p, &n, true)) raise_type_error("writable buffer required");
  if (argc > 2) {
    int64_t k = to_int(argv[2]);
    // A count limits the read only when it is non-negative and smaller than the buffer; otherwise
    // the whole buffer is offered.
    if (k >= 0 && size_t(k) < n) n = size_t(k);
  }
  std::string part = recv_some(r, n);
  get_buffer(argv[1], &p, &n, true);
  memcpy(p, part.data(), part.size());
  return from_int(int64_t(part.size()));
}
Value s_readline(int, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  std::string line;
  for (;;) {
    // Reads one byte per call so nothing past the newline is consumed; the newline stays in the
    // result, and a close before it returns the partial line.
    std::string c = recv_some(r, 1);
    if (c.empty()) break;
    line += c;
    if (c[0] == '\n') break;
  }
  return from_bytes(line.data(), line.size());
}

Value s_settimeout(int, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  int32_t ms = -1;
  // None keeps -1 (blocking); otherwise seconds become milliseconds capped at INT32_MAX, e.g. 2.5
  // gives 2500 and 0 gives non-blocking.
  if (argv[1] != none()) {
    double s = to_double(argv[1]);
    if (s < 0) raise_value_error("Timeout value out of range");
    ms = s * 1000.0 > 2147483647.0 ? 2147483647 : int32_t(s * 1000.0);
  }
  // The interface hook is optional; the record keeps the value either way.
  if (r->nic->settimeout) check(r->nic->settimeout(r, ms));
  r->timeout_ms = ms;
  return none();
}
Value s_setblocking(int, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  // True means blocking (-1), false non-blocking (0), the same encoding settimeout uses.
  int32_t ms = truthy(argv[1]) ? -1 : 0;
  if (r->nic->settimeout) check(r->nic->settimeout(r, ms));
  r->timeout_ms = ms;
  return none();
}
Value s_setsockopt(int, Value* argv, Value) {
  SocketRec* r = rec_of(argv[0]);
  int level = int(to_int(argv[1])), opt = int(to_int(argv[2]));
  int64_t iv = 0;
  void* p = nullptr;
  size_t n = 0;
  // An int value is passed as an 8-byte int64; other values must expose a buffer. Without an
  // interface setsockopt the option is accepted and dropped.
  if (is_int(argv[3])) {
    iv = to_int(argv[3]);
    p = &iv;
    n = sizeof iv;
  } else if (!get_buffer(argv[3], &p, &n, false)) {
    raise_type_error("option value must be int or bytes");
  }
  if (r->nic->setsockopt) check(r->nic->setsockopt(r, level, opt, p, n));
  return none();
}
Value s_unsupported(int, Value*, Value) { raise_os_error(SOCK_EOPNOTSUPP); }
// makefile and __enter__ return the socket itself, so file-style reads and writes use the socket's
// own methods.
Value s_self(int, Value* argv, Value) { return argv[0]; }
Value s_exit(int argc, Value* argv, Value kw) { return s_close(argc, argv, kw); }

Value m_getaddrinfo(int argc, Value* argv, Value) {
  uint8_t ip[4];
  resolve(argv[0], ip);
  int64_t port = to_int(argv[1]);
  Value addr_items[2] = {ip_str(ip), from_int(port)};
  // A type argument that is given and non-zero is used; otherwise 1, stream.
  int64_t type = argc > 3 && to_int(argv[3]) ? to_int(argv[3]) : 1;
  // Always one IPv4 entry: family 2, protocol 6, an empty canonical name and the (ip, port) pair.
  Value entry[5] = {from_int(2), from_int(type), from_int(6), from_str(""), new_tuple(2, addr_items)};
  Value l = new_list();
  list_append(l, new_tuple(5, entry));
  return l;
}

Value m_inet_ntop(int, Value* argv, Value) {
  void* p = nullptr;
  size_t n = 0;
  // Only the address argument is read, and it must be exactly 4 bytes.
  if (!get_buffer(argv[1], &p, &n, false) || n != 4) raise_value_error("invalid address");
  return ip_str(static_cast<uint8_t*>(p));
}
Value m_inet_pton(int, Value* argv, Value) {
  uint8_t ip[4];
  size_t n = 0;
  const char* s = str_data(argv[1], &n);
  if (!parse_ip(std::string(s, n), ip)) raise_os_error(SOCK_EINVAL);
  return from_bytes(ip, 4);
}

}  // namespace

void register_nic(Value obj, const NetInterface* nic) {
  // Replaces any earlier registration; sockets already open keep the interface pointer stored in
  // their own record.
  S.nic = nic;
  S.nic_obj = obj;
}

void unregister_nics() {
  S.nic = nullptr;
  // After this, opening a socket or resolving a name raises ENODEV, while open records still point
  // at their interface.
  S.nic_obj = 0;
}

// Sockets an interpreter leaves open are closed when the next one starts
// (init() then resets the records with the rest of the State).
void socket_reset() {
  // Each open record is closed through its own interface; the used flags stay set here and are
  // cleared with the rest of the State.
  for (int i = 0; i < MAXSOCK; i++)
    if (sock_used[i] && socks[i].open && socks[i].nic && socks[i].nic->close) socks[i].nic->close(&socks[i]);
}

void module_init_socket(Value m) {
  Value cls = new_native_class("socket", 0);
  // Argument counts include self; __del__ shares s_close so collection frees a slot.
  static const NativeDef methods[] = {
      {"__init__", s_init, 1, 5},       {"close", s_close, 1, 1},         {"__del__", s_close, 1, 1},
      {"connect", s_connect, 2, 2},     {"send", s_send, 2, 2},           {"sendall", s_sendall, 2, 2},
      {"write", s_write, 2, 2},         {"recv", s_recv, 2, 2},           {"read", s_read, 1, 2},
      {"readinto", s_readinto, 2, 3},   {"readline", s_readline, 1, 1},   {"settimeout", s_settimeout, 2, 2},
      {"setblocking", s_setblocking, 2, 2}, {"setsockopt", s_setsockopt, 4, 4},
      {"bind", s_unsupported, 2, 2},    {"listen", s_unsupported, 1, 2},  {"accept", s_unsupported, 1, 1},
      {"sendto", s_unsupported, 3, 3},  {"recvfrom", s_unsupported, 2, 2},
      {"makefile", s_self, 1, 3},       {"__enter__", s_self, 1, 1},      {"__exit__", s_exit, 1, 4},
  };
  class_add_methods(cls, methods);
  module_set(m, "socket", cls);
  module_add_function(m, "getaddrinfo", m_getaddrinfo, 2, 6);
  module_add_function(m, "inet_ntop", m_inet_ntop, 2, 2);
  module_add_function(m, "inet_pton", m_inet_pton, 2, 2);
  struct {
    const char* name;
    int v;
  } consts[] = {{"AF_INET", 2},     {"AF_INET6", 10},   {"SOCK_STREAM", 1}, {"SOCK_DGRAM", 2},
                {"SOCK_RAW", 3},    {"IPPROTO_TCP", 6}, {"IPPROTO_UDP", 17}, {"IPPROTO_IP", 0},
                {"SOL_SOCKET", 1},  {"SO_REUSEADDR", 4}, {"SO_KEEPALIVE", 8}, {"TCP_NODELAY", 1}};
  // Each constant is stored as a module-level int.
  for (auto& c : consts) module_set(m, c.name, from_int(c.v));
}

}  // namespace pykit
