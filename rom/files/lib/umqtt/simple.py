# A small MQTT 3.1.1 client over the modem's one TCP connection.
import socket
import struct


class MQTTException(Exception):
    pass


def _bytes(s):
    return s.encode() if isinstance(s, str) else s


class MQTTClient:
    def __init__(self, client_id, server, port=1883, user=None, password=None, keepalive=0):
        self.client_id = client_id
        self.server = server
        self.port = port
        self.user = user
        self.password = password
        self.keepalive = keepalive
        self.sock = None
        self.pid = 0
        self.cb = None

    def _send_str(self, s):
        s = _bytes(s)
        self.sock.send(struct.pack("!H", len(s)))
        self.sock.send(s)

    def _recv(self, n):
        data = b""
        while len(data) < n:
            more = self.sock.recv(n - len(data))
            if not more:
                raise OSError(5, "connection closed")
            data += more
        return data

    def _send_len(self, n):
        out = bytearray()
        while True:
            b = n & 0x7F
            n >>= 7
            out.append(b | (0x80 if n else 0))
            if not n:
                break
        self.sock.send(out)

    def _recv_len(self):
        n = shift = 0
        while True:
            b = self._recv(1)[0]
            n |= (b & 0x7F) << shift
            if not b & 0x80:
                return n
            shift += 7

    def set_callback(self, f):
        self.cb = f

    def connect(self, clean_session=True):
        # The modem carries one connection: one the broker refused, or that
        # failed or was stopped halfway, is hung up so that the next try (or
        # any other connection) can have the modem. A connection left from
        # before (one the broker dropped) is let go first for the same reason.
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        self.sock = socket.socket()
        try:
            self.sock.connect(socket.getaddrinfo(self.server, self.port)[0][-1])
            return self._hello(clean_session)
        except BaseException:
            self.sock.close()
            self.sock = None
            raise

    def _hello(self, clean_session):
        flags = 0x02 if clean_session else 0
        # The packet's length counts the names' bytes, which outnumber the
        # characters of a name with letters beyond ASCII.
        size = 10 + 2 + len(_bytes(self.client_id))
        if self.user is not None:
            flags |= 0x80
            size += 2 + len(_bytes(self.user))
            if self.password is not None:
                flags |= 0x40
                size += 2 + len(_bytes(self.password))
        self.sock.send(b"\x10")
        self._send_len(size)
        self.sock.send(b"\x00\x04MQTT\x04" + bytes([flags]) + struct.pack("!H", self.keepalive))
        self._send_str(self.client_id)
        if self.user is not None:
            self._send_str(self.user)
            if self.password is not None:
                self._send_str(self.password)
        answer = self._recv(4)
        if answer[0] != 0x20 or answer[1] != 2:
            raise MQTTException(answer[0])
        if answer[3] != 0:
            raise MQTTException(answer[3])
        return answer[2] & 1

    def disconnect(self):
        try:
            self.sock.send(b"\xe0\x00")
        finally:
            self.sock.close()
            self.sock = None

    def ping(self):
        self.sock.send(b"\xc0\x00")

    def publish(self, topic, msg, retain=False, qos=0):
        topic = _bytes(topic)
        msg = _bytes(msg)
        size = 2 + len(topic) + len(msg) + (2 if qos else 0)
        self.sock.send(bytes([0x30 | (qos << 1) | (1 if retain else 0)]))
        self._send_len(size)
        self._send_str(topic)
        if qos:
            self.pid += 1
            self.sock.send(struct.pack("!H", self.pid))
        self.sock.send(msg)
        if qos == 1:
            while self.wait_msg() != 0x40:
                pass
            self._recv(3)

    def subscribe(self, topic, qos=0):
        topic = _bytes(topic)
        self.pid += 1
        self.sock.send(b"\x82")
        self._send_len(2 + 2 + len(topic) + 1)
        self.sock.send(struct.pack("!H", self.pid))
        self._send_str(topic)
        self.sock.send(bytes([qos]))
        while True:
            op = self.wait_msg()
            if op == 0x90:
                answer = self._recv(4)
                if answer[3] == 0x80:
                    raise MQTTException(answer[3])
                return

    def wait_msg(self):
        # Handles one message; gives the type of a packet it left unread.
        self.sock.settimeout(None)
        op = self._recv(1)[0]
        if op == 0xD0:  # ping answer
            self._recv(1)
            return None
        if op & 0xF0 != 0x30:
            return op
        size = self._recv_len()
        tlen = struct.unpack("!H", self._recv(2))[0]
        topic = self._recv(tlen)
        size -= tlen + 2
        if op & 6:
            pid = struct.unpack("!H", self._recv(2))[0]
            size -= 2
        msg = self._recv(size)
        if self.cb:
            self.cb(topic, msg)
        if op & 6 == 2:
            self.sock.send(b"\x40\x02" + struct.pack("!H", pid))
        return None

    def check_msg(self):
        self.sock.settimeout(0)
        try:
            op = self.sock.recv(1)
        except OSError:
            return None
        finally:
            self.sock.settimeout(None)
        if not op:
            raise OSError(5, "connection closed")
        return self._wait_after(op[0])

    def _wait_after(self, op):
        saved = self._recv
        first = [bytes([op])]

        def once(n):
            if first:
                return first.pop()
            return saved(n)
        self._recv = once
        try:
            return self.wait_msg()
        finally:
            self._recv = saved
