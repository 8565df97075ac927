#!/usr/bin/env python3
"""A small TNFS server (protocol version 1.2, over TCP) for the tests.

It listens on 127.0.0.1 only, on a port the system picks, and serves the
folder given with --root; no path can leave that folder. The first line it
prints is "PORT <n>".

Tests steer it through standard input, one command per line; each is
answered with one line on standard output ("ok", or the figures asked for):

  drop            the next reply is not sent at all
  hold            the next reply is kept back and sent just before the one
                  after it (so it arrives late, as a stale reply)
  cut N           only the first N bytes of the next reply are sent
  eagain N MS     the next N requests (MOUNT excepted) are answered "try
                  again" with a wait of MS milliseconds, and not carried out
  delay MS        the next reply is sent MS milliseconds late
  oversize        the next READ reply carries more bytes than were asked for
  batch N         READDIRX replies hold at most N entries (0: no limit)
  stats           one line: the number of requests per command since the
                  last reset, READBYTES (bytes asked for by READ requests),
                  OPEN_FILES (descriptors open now) and SESSION (the session
                  id of the last request)
  reset           forgets the counts
  quit            stops the server
"""

import argparse
import errno
import fnmatch
import os
import select
import socket
import stat
import struct
import sys
import time

MOUNT, UMOUNT = 0x00, 0x01
OPENDIR, READDIR, CLOSEDIR, MKDIR, RMDIR, TELLDIR, SEEKDIR = 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16
OPENDIRX, READDIRX = 0x17, 0x18
READ, WRITE, CLOSE, STAT, LSEEK, UNLINK, CHMOD, RENAME, OPEN = (
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29)

NAMES = {MOUNT: "MOUNT", UMOUNT: "UMOUNT", OPENDIR: "OPENDIR", READDIR: "READDIR",
         CLOSEDIR: "CLOSEDIR", MKDIR: "MKDIR", RMDIR: "RMDIR", TELLDIR: "TELLDIR",
         SEEKDIR: "SEEKDIR", OPENDIRX: "OPENDIRX", READDIRX: "READDIRX", READ: "READ",
         WRITE: "WRITE", CLOSE: "CLOSE", STAT: "STAT", LSEEK: "LSEEK", UNLINK: "UNLINK",
         CHMOD: "CHMOD", RENAME: "RENAME", OPEN: "OPEN"}

# Status codes of the protocol.
OK, EPERM, ENOENT, EIO, EBADF, EAGAIN, EACCES, EEXIST = 0, 1, 2, 3, 6, 7, 9, 11
ENOTDIR, EISDIR, EINVAL, ENAMETOOLONG, ENOSYS, ENOTEMPTY, EOF_STATUS = 12, 13, 14, 21, 22, 23, 33

HOST_ERRORS = {errno.EPERM: EPERM, errno.ENOENT: ENOENT, errno.EIO: EIO, errno.EBADF: EBADF,
               errno.EACCES: EACCES, errno.EEXIST: EEXIST, errno.ENOTDIR: ENOTDIR,
               errno.EISDIR: EISDIR, errno.EINVAL: EINVAL, errno.ENAMETOOLONG: ENAMETOOLONG,
               errno.ENOTEMPTY: ENOTEMPTY}

# OPEN flags of the protocol.
O_RDONLY, O_WRONLY, O_RDWR = 0x0001, 0x0002, 0x0003
O_APPEND, O_CREAT, O_TRUNC, O_EXCL = 0x0008, 0x0100, 0x0200, 0x0400

# OPENDIRX options and sort bits.
DIR_NO_FOLDERS_FIRST, DIR_SHOW_HIDDEN, DIR_SHOW_SPECIAL, DIR_PATTERN_FOLDERS = 1, 2, 4, 8
SORT_NONE, SORT_CASE, SORT_DESCENDING, SORT_MODIFIED, SORT_SIZE = 1, 2, 4, 8, 16

REPLY_LIMIT = 512  # a READDIRX batch stays within this many bytes


class Failure(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Incomplete(Exception):
    pass


class Reader:
    """Takes the fields of one request from the front of a byte buffer."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise Incomplete()
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def text(self):
        end = self.data.find(b"\0", self.at)
        if end < 0:
            raise Incomplete()
        piece = self.data[self.at:end]
        self.at = end + 1
        return piece.decode("latin-1")


def parse_payload(command, r):
    """The fields of a request's payload, or Incomplete while bytes are missing."""
    if command == MOUNT:
        return (r.u16(), r.text(), r.text(), r.text())
    if command in (UMOUNT,):
        return ()
    if command in (OPENDIR, MKDIR, RMDIR, STAT, UNLINK):
        return (r.text(),)
    if command in (READDIR, CLOSEDIR, TELLDIR, CLOSE):
        return (r.u8(),)
    if command == SEEKDIR:
        return (r.u8(), r.i32())
    if command == OPENDIRX:
        return (r.u8(), r.u8(), r.u16(), r.text(), r.text())
    if command == READDIRX:
        return (r.u8(), r.u8())
    if command == READ:
        return (r.u8(), r.u16())
    if command == WRITE:
        fd = r.u8()
        n = r.u16()
        return (fd, r.take(n))
    if command == LSEEK:
        return (r.u8(), r.u8(), r.i32())
    if command == CHMOD:
        return (r.u16(), r.text())
    if command == RENAME:
        return (r.text(), r.text())
    if command == OPEN:
        return (r.u16(), r.u16(), r.text())
    return None  # unknown: its length cannot be known


class Session:
    def __init__(self, sid):
        self.sid = sid
        self.files = {}
        self.dirs = {}

    def close_all(self):
        for fd in self.files.values():
            try:
                os.close(fd)
            except OSError:
                pass
        self.files.clear()
        self.dirs.clear()


class Server:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.sessions = {}
        self.next_sid = 0x5A01
        self.counts = {}
        self.read_bytes = 0
        self.last_sid = 0
        self.batch = 0
        # Faults asked for by the test.
        self.drop = False
        self.hold = False
        self.held = b""
        self.cut = None
        self.eagain = 0
        self.eagain_ms = 0
        self.oversize = False
        self.delay_ms = 0
        self.late = []  # (due time, socket, reply) of delayed replies

    # ---- paths ----------------------------------------------------------------
    def host_path(self, path):
        parts = []
        for part in path.split("/"):
            if part in ("", "."):
                continue
            if part == "..":
                if parts:
                    parts.pop()
                continue
            parts.append(part)
        full = os.path.join(self.root, *parts) if parts else self.root
        # A link may not lead out of the served folder.
        real = os.path.realpath(full)
        if real != self.root and not real.startswith(self.root + os.sep):
            raise Failure(EACCES)
        return full

    # ---- commands --------------------------------------------------------------
    def handle(self, sid, command, fields):
        """(session id of the reply, status, reply data)."""
        if command == MOUNT:
            version, _mount_path, _user, _password = fields
            if version >> 8 != 1:
                return sid, EINVAL, struct.pack("<H", 0x0102)
            new = self.next_sid
            self.next_sid = (self.next_sid + 1) & 0xFFFF or 1
            self.sessions[new] = Session(new)
            return new, OK, struct.pack("<HH", 0x0102, 1000)
        session = self.sessions.get(sid)
        if session is None:
            return sid, EPERM, b""
        if command == UMOUNT:
            session.close_all()
            del self.sessions[sid]
            return sid, OK, b""
        try:
            return sid, OK, self.carry_out(session, command, fields)
        except Failure as failure:
            return sid, failure.status, b""
        except OSError as error:
            return sid, HOST_ERRORS.get(error.errno, EIO), b""

    def carry_out(self, session, command, fields):
        if command == STAT:
            st = os.stat(self.host_path(fields[0]))
            mode = (0o040755 if stat.S_ISDIR(st.st_mode) else 0o100644) & 0xFFFF
            return struct.pack("<HHHIIII", mode, 0, 0, min(st.st_size, 0xFFFFFFFF),
                               int(st.st_atime) & 0xFFFFFFFF, int(st.st_mtime) & 0xFFFFFFFF,
                               int(st.st_ctime) & 0xFFFFFFFF)
        if command == OPEN:
            flags, mode, path = fields
            host = self.host_path(path)
            access = flags & 3
            if access == 0:
                raise Failure(EINVAL)
            os_flags = {O_RDONLY: os.O_RDONLY, O_WRONLY: os.O_WRONLY, O_RDWR: os.O_RDWR}[access]
            if flags & O_APPEND:
                os_flags |= os.O_APPEND
            if flags & O_CREAT:
                os_flags |= os.O_CREAT
            if flags & O_TRUNC:
                os_flags |= os.O_TRUNC
            if flags & O_EXCL:
                os_flags |= os.O_EXCL
            if os.path.isdir(host):
                raise Failure(EISDIR)
            fd = os.open(host, os_flags | os.O_CLOEXEC, mode & 0o777)
            number = next((n for n in range(1, 256) if n not in session.files), None)
            if number is None:
                os.close(fd)
                raise Failure(ENOSYS)
            session.files[number] = fd
            return bytes([number])
        if command == READ:
            fd, n = fields
            self.read_bytes += n
            data = os.read(self.file(session, fd), n)
            if not data:
                raise Failure(EOF_STATUS)
            if self.oversize:
                self.oversize = False
                data = data + b"\xEE" * (n - len(data) + 10)
            return struct.pack("<H", len(data)) + data
        if command == WRITE:
            fd, data = fields
            written = os.write(self.file(session, fd), data)
            return struct.pack("<H", written)
        if command == CLOSE:
            fd = self.file(session, fields[0])
            del session.files[fields[0]]
            os.close(fd)
            return b""
        if command == LSEEK:
            fd, whence, offset = fields
            if whence not in (0, 1, 2):
                raise Failure(EINVAL)
            position = os.lseek(self.file(session, fd), offset, whence)
            return struct.pack("<I", position & 0xFFFFFFFF)
        if command == UNLINK:
            host = self.host_path(fields[0])
            if os.path.isdir(host):
                raise Failure(EISDIR)
            os.unlink(host)
            return b""
        if command == RENAME:
            source, target = self.host_path(fields[0]), self.host_path(fields[1])
            if not os.path.lexists(source):
                raise Failure(ENOENT)
            if os.path.lexists(target):
                raise Failure(EEXIST)
            os.rename(source, target)
            return b""
        if command == MKDIR:
            os.mkdir(self.host_path(fields[0]))
            return b""
        if command == RMDIR:
            host = self.host_path(fields[0])
            if host == self.root:
                raise Failure(EACCES)
            os.rmdir(host)
            return b""
        if command == OPENDIRX:
            return self.open_dir(session, *fields)
        if command == READDIRX:
            return self.read_dir(session, *fields)
        if command == CLOSEDIR:
            if fields[0] not in session.dirs:
                raise Failure(EBADF)
            del session.dirs[fields[0]]
            return b""
        raise Failure(ENOSYS)

    def file(self, session, number):
        if number not in session.files:
            raise Failure(EBADF)
        return session.files[number]

    def open_dir(self, session, options, sort, most, pattern, path):
        host = self.host_path(path)
        if not os.path.exists(host):
            raise Failure(ENOENT)
        if not os.path.isdir(host):
            raise Failure(ENOTDIR)
        entries = []
        names = os.listdir(host)
        if options & DIR_SHOW_SPECIAL:
            names = [".", ".."] + names
        for name in names:
            special = name in (".", "..")
            hidden = name.startswith(".") and not special
            if hidden and not options & DIR_SHOW_HIDDEN:
                continue
            st = os.stat(os.path.join(host, name))
            folder = stat.S_ISDIR(st.st_mode)
            if pattern and (not folder or options & DIR_PATTERN_FOLDERS):
                if not fnmatch.fnmatchcase(name, pattern):
                    continue
            flags = (1 if folder else 0) | (2 if hidden else 0) | (4 if special else 0)
            entries.append((name, flags, 0 if folder else st.st_size, int(st.st_mtime), int(st.st_ctime)))
        if not sort & SORT_NONE:
            if sort & SORT_SIZE:
                key = lambda e: e[2]
            elif sort & SORT_MODIFIED:
                key = lambda e: e[3]
            elif sort & SORT_CASE:
                key = lambda e: e[0]
            else:
                key = lambda e: e[0].lower()
            entries.sort(key=key, reverse=bool(sort & SORT_DESCENDING))
        if not options & DIR_NO_FOLDERS_FIRST:
            entries.sort(key=lambda e: 0 if e[1] & 1 else 1)
        if most:
            entries = entries[:most]
        number = next((n for n in range(1, 256) if n not in session.dirs), None)
        if number is None:
            raise Failure(ENOSYS)
        session.dirs[number] = [entries, 0]
        return struct.pack("<BH", number, len(entries))

    def read_dir(self, session, number, wanted):
        if number not in session.dirs:
            raise Failure(EBADF)
        state = session.dirs[number]
        entries, at = state
        if at >= len(entries):
            raise Failure(EOF_STATUS)
        body = b""
        count = 0
        while at + count < len(entries):
            if wanted and count >= wanted:
                break
            if self.batch and count >= self.batch:
                break
            name, flags, size, mtime, ctime = entries[at + count]
            one = struct.pack("<BIII", flags, size & 0xFFFFFFFF, mtime & 0xFFFFFFFF,
                              ctime & 0xFFFFFFFF) + name.encode("latin-1") + b"\0"
            if count > 0 and 9 + len(body) + len(one) > REPLY_LIMIT:
                break
            body += one
            count += 1
        state[1] = at + count
        last = 1 if state[1] >= len(entries) else 0
        return struct.pack("<BBH", count, last, at) + body

    # ---- the wire ----------------------------------------------------------------
    def serve(self, buffer):
        """Takes every complete request from the buffer; (rest, replies, close)."""
        replies = []
        while len(buffer) >= 4:
            sid, seq, command = struct.unpack("<HBB", buffer[:4])
            r = Reader(buffer)
            r.at = 4
            try:
                fields = parse_payload(command, r)
            except Incomplete:
                break
            if fields is None:
                replies.append(self.shape(struct.pack("<HBBB", sid, seq, command, ENOSYS)))
                return b"", replies
            buffer = buffer[r.at:]
            self.counts[NAMES[command]] = self.counts.get(NAMES[command], 0) + 1
            self.last_sid = sid
            if self.eagain and command != MOUNT:
                self.eagain -= 1
                reply = struct.pack("<HBBBH", sid, seq, command, EAGAIN, self.eagain_ms)
            else:
                reply_sid, status, data = self.handle(sid, command, fields)
                reply = struct.pack("<HBBB", reply_sid, seq, command, status) + data
            replies.append(self.shape(reply))
        return buffer, replies

    def shape(self, reply):
        """Applies the fault the test asked for to one reply."""
        if self.drop:
            self.drop = False
            return b""
        if self.hold:
            self.hold = False
            self.held = reply
            return b""
        if self.cut is not None:
            reply = reply[:self.cut]
            self.cut = None
        if self.held:
            reply = self.held + reply
            self.held = b""
        return reply

    def control(self, line):
        words = line.split()
        if not words:
            return "ok"
        word = words[0]
        if word == "drop":
            self.drop = True
        elif word == "hold":
            self.hold = True
        elif word == "cut":
            self.cut = int(words[1])
        elif word == "eagain":
            self.eagain, self.eagain_ms = int(words[1]), int(words[2])
        elif word == "delay":
            self.delay_ms = int(words[1])
        elif word == "oversize":
            self.oversize = True
        elif word == "batch":
            self.batch = int(words[1])
        elif word == "reset":
            self.counts = {}
            self.read_bytes = 0
        elif word == "stats":
            figures = " ".join("%s=%d" % item for item in sorted(self.counts.items()))
            open_files = sum(len(s.files) for s in self.sessions.values())
            return ("%s READBYTES=%d OPEN_FILES=%d SESSION=%d" %
                    (figures, self.read_bytes, open_files, self.last_sid)).strip()
        else:
            return "unknown"
        return "ok"


def main():
    parser = argparse.ArgumentParser(description="TNFS test server on 127.0.0.1")
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    server = Server(args.root)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    clients = {}
    stdin = sys.stdin.buffer
    control = b""
    while True:
        wait = None
        if server.late:
            wait = max(0.0, min(due for due, _, _ in server.late) - time.monotonic())
        readable, _, _ = select.select([listener, stdin] + list(clients), [], [], wait)
        now = time.monotonic()
        for item in [item for item in server.late if item[0] <= now]:
            server.late.remove(item)
            try:
                item[1].sendall(item[2])
            except OSError:
                pass
        for source in readable:
            if source is listener:
                client, _ = listener.accept()
                client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                clients[client] = b""
            elif source is stdin:
                chunk = os.read(stdin.fileno(), 4096)
                if not chunk:
                    return
                control += chunk
                while b"\n" in control:
                    line, control = control.split(b"\n", 1)
                    text = line.decode().strip()
                    if text == "quit":
                        print("ok", flush=True)
                        return
                    print(server.control(text), flush=True)
            else:
                try:
                    chunk = source.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    del clients[source]
                    source.close()
                    continue
                rest, replies = server.serve(clients[source] + chunk)
                clients[source] = rest
                for reply in replies:
                    if reply and server.delay_ms:
                        server.late.append((time.monotonic() + server.delay_ms / 1000.0, source, reply))
                        server.delay_ms = 0
                    elif reply:
                        try:
                            source.sendall(reply)
                        except OSError:
                            pass


if __name__ == "__main__":
    main()
