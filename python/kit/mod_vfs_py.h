// Python source of the host file system that the host runner mounts.
#pragma once

namespace pykit {

// The host file system, for the host runner only (see vfs_mount_host).
static const char vfs_host_src[] = R"PY(
import errno


class VfsHost:
    def __init__(self, cwd):
        self._cwd = cwd

    def _p(self, path):
        if not path.startswith('/'):
            path = self._cwd + '/' + path
        return _norm(path)

    def mount(self, readonly, mkfs):
        pass

    def umount(self):
        pass

    def chdir(self, path):
        p = self._p(path)
        st = _h_stat(p)
        if st is None:
            raise OSError(errno.ENOENT)
        if not st[0] & 0x4000:
            raise OSError(errno.ENOTDIR)
        self._cwd = p

    def getcwd(self):
        return self._cwd

    def ilistdir(self, path='.'):
        p = self._p(path)
        return iter([(n, t, 0, s) for n, t, s in _h_listdir(p)])

    def stat(self, path):
        st = _h_stat(self._p(path))
        if st is None:
            raise OSError(errno.ENOENT)
        return (st[0], 0, 0, 0, 0, 0, st[1], st[2], st[2], st[2])

    def import_stat(self, path):
        st = _h_stat(self._p(path))
        if st is None:
            return 0
        return 1 if st[0] & 0x4000 else 2

    def mkdir(self, path):
        _h_op(0, self._p(path), None)

    def rmdir(self, path):
        _h_op(1, self._p(path), None)

    def remove(self, path):
        _h_op(2, self._p(path), None)

    def rename(self, a, b):
        _h_op(3, self._p(a), self._p(b))

    def replace(self, a, b):
        _h_op(3, self._p(a), self._p(b))

    def open(self, path, mode='r'):
        acc = None
        binary = False
        for c in mode:
            if c in 'rwax':
                if acc is not None:
                    raise ValueError('invalid mode')
                acc = c
            elif c == 'b':
                binary = True
            elif c not in 't+':
                raise ValueError('invalid mode')
        if acc is None:
            acc = 'r'
        p = self._p(path)
        fd = _h_open(p, acc, '+' in mode)
        import io
        raw = _HostRaw(fd)
        if binary:
            return io.FileIO(raw, path, mode)
        return io.TextIOWrapper(raw, path, mode)


class _HostRaw:
    def __init__(self, fd):
        self.fd = fd

    def read(self, n):
        return _h_read(self.fd, n)

    def write(self, b):
        return _h_write(self.fd, b)

    def seek(self, off, whence):
        return _h_seek(self.fd, off, whence)

    def close(self):
        if self.fd >= 0:
            fd = self.fd
            self.fd = -1
            _h_close(fd)
)PY";

}  // namespace pykit
