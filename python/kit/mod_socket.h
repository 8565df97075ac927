// The socket module's seam for network interfaces: the embedder registers an
// interface (a protocol table of C++ functions) and the socket module carries
// every socket call to it. Results are 0 or a positive error number of the
// errno module (the machine's numbers).
#pragma once
#include <cstddef>
#include <cstdint>

#include "python/kit/kit.h"

namespace pykit {

struct NetInterface;

// One socket's record, kept by the kit for the life of the socket object.
struct SocketRec {
  const NetInterface* nic = nullptr;
  void* state = nullptr;   // the interface's own per-socket data
  int domain = 2, type = 1, proto = 0;
  int32_t timeout_ms = -1;  // <0 blocking, 0 non-blocking, >0 ms
  bool open = false;
};

struct NetInterface {
  void* self = nullptr;  // handed back in no call; the interface's own use
  // name -> 4 address bytes
  int (*gethostbyname)(const char* name, size_t len, uint8_t out_ip[4]) = nullptr;
  int (*socket)(SocketRec* s) = nullptr;
  void (*close)(SocketRec* s) = nullptr;
  int (*connect)(SocketRec* s, const uint8_t ip[4], uint32_t port) = nullptr;
  int (*send)(SocketRec* s, const uint8_t* buf, size_t len, size_t* sent) = nullptr;
  // *got = 0 with result 0 means the peer closed the connection
  int (*recv)(SocketRec* s, uint8_t* buf, size_t len, size_t* got) = nullptr;
  int (*setsockopt)(SocketRec* s, int level, int opt, const void* val, size_t len) = nullptr;
  int (*settimeout)(SocketRec* s, int32_t ms) = nullptr;
  // stream poll: request flags in, ready flags out
  int (*ioctl)(SocketRec* s, uint32_t request, uintptr_t arg, uintptr_t* result) = nullptr;
};

// Registers an interface; the socket module uses the latest registration.
// `obj` (may be 0) is the Python object of the interface, kept alive by the kit.
void register_nic(Value obj, const NetInterface* nic);
void unregister_nics();

// errno numbers the socket module raises itself
enum { SOCK_EOPNOTSUPP = 130, SOCK_ENODEV = 19, SOCK_EBADF = 9, SOCK_EMFILE = 24,
       SOCK_EINVAL = 22 };

}  // namespace pykit
