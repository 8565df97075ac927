# A line-oriented TCP connection over the modem: connect, send a line, read
# lines with a time-out.
import socket


class Connection:
    def __init__(self, host, port, timeout=10):
        self.sock = socket.socket()
        try:
            self.sock.connect(socket.getaddrinfo(host, port)[0][-1])
        except Exception:
            self.sock.close()
            raise
        self.timeout = timeout
        self.sock.settimeout(timeout)
        self.buffer = b""

    def send(self, text):
        data = text.encode() if isinstance(text, str) else text
        while data:
            sent = self.sock.send(data)
            data = data[sent:]

    def send_line(self, text):
        self.send((text if isinstance(text, str) else text.decode()) + "\r\n")

    def read_line(self, timeout=None):
        # One line without its end, or None when the time ran out or the
        # other side closed with nothing more to give. A line only partly
        # come when the time runs out waits for its rest: a program polling
        # with a short time-out gets it whole at a later call.
        self.sock.settimeout(self.timeout if timeout is None else timeout)
        while b"\n" not in self.buffer:
            try:
                more = self.sock.recv(256)
            except OSError:
                return None
            if not more:
                if self.buffer:
                    line, self.buffer = self.buffer, b""
                    return line.decode("utf-8", "replace").rstrip("\r")
                return None
            self.buffer += more
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace").rstrip("\r")

    def lines(self, timeout=None):
        while True:
            line = self.read_line(timeout)
            if line is None:
                return
            yield line

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connect(host, port, timeout=10):
    return Connection(host, port, timeout)
