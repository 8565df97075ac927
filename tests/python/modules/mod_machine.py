# sys, gc, micropython and errno as the machine has them (an expected-output file).
import errno
import gc
import micropython
import sys

print(sys.version, sys.platform, sys.byteorder, sys.implementation.name, sys.implementation.version)
print(sys.maxsize == 2**63 - 1, sys.path[0] == '', 'sys' in sys.modules, sys.modules['gc'] is gc)
sys.stdout.write('written\n')
sys.print_exception(KeyError(3))


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)


sink = Sink()
try:
    [][1]
except IndexError as e:
    sys.print_exception(e, sink)
lines = ''.join(sink.parts).splitlines()
print(len(lines), lines[0], lines[1].endswith(', line 23, in <module>'), lines[-1])
total = gc.mem_free() + gc.mem_alloc()
before = gc.mem_free()
junk = [bytearray(1000) for i in range(50)]
print(gc.mem_free() < before - 50000, gc.mem_alloc() > 50000, gc.mem_free() + gc.mem_alloc() == total)
junk = None
gc.collect()
print(gc.mem_free() + gc.mem_alloc() == total)
gc.disable()
print(gc.isenabled())
gc.enable()
print(gc.isenabled())
print(micropython.const(7), micropython.heap_unlock())
# While the heap is locked every allocation fails; nothing here may allocate
# until the last unlock (hence no printing in between).
allocated = False
micropython.heap_lock()
micropython.heap_lock()
try:
    junk = [0] * 10
    allocated = True
except MemoryError:
    pass
depth1 = micropython.heap_unlock()
try:
    junk = bytearray(10)
    allocated = True
except MemoryError:
    pass
depth0 = micropython.heap_unlock()
print(allocated, depth1, depth0, len([0] * 10))
seen = []
micropython.schedule(seen.append, 'ran')
for i in range(200):
    pass
print(seen)
print(errno.EPERM, errno.ENOENT, errno.EIO, errno.EBADF, errno.EAGAIN, errno.ENOMEM, errno.EACCES,
      errno.EEXIST, errno.ENODEV, errno.ENOTDIR, errno.EISDIR, errno.EINVAL, errno.EMFILE)
print(errno.EADDRINUSE, errno.EALREADY, errno.ECONNABORTED, errno.ECONNREFUSED, errno.ECONNRESET,
      errno.EHOSTUNREACH, errno.EINPROGRESS, errno.ENOBUFS, errno.ENOTCONN, errno.EOPNOTSUPP,
      errno.ETIMEDOUT)
print(len(errno.errorcode), errno.errorcode[138], errno.errorcode[103])
try:
    open('/no/such/file')
except OSError as e:
    print(e.args[0] == errno.ENOENT, e.errno == errno.ENOENT, e.strerror)
print(OSError(5).errno, OSError(5).args, OSError(5, 'I/O').errno, OSError(5, 'I/O').strerror)
# os.uname() prints its fields and unpacks as a tuple.
import os
u = os.uname()
print(u)
sysname, nodename, release, version, machine = u
print(u.sysname == sysname == 'velka', u.release == sys.version, len(u))
sys.exit(3)
