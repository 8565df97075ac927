# HTTP for programs: get, head, post, put, patch and delete return a Response.
# Plain http only: this machine has no TLS.
import socket
import json as _json


class Response:
    def __init__(self, status_code, reason, headers, content):
        self.status_code = status_code
        self.reason = reason
        self.headers = headers
        self.content = content

    @property
    def text(self):
        return self.content.decode("utf-8", "replace")

    def json(self):
        return _json.loads(self.content)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.content)
        return len(self.content)

    def __repr__(self):
        return "<Response [%d]>" % self.status_code


def _split_url(url):
    if url.startswith("https://"):
        raise ValueError("https needs TLS, which this machine has not")
    if not url.startswith("http://"):
        raise ValueError("only http:// addresses")
    rest = url[7:]
    # The host ends where the path, the query or the fragment begins; the
    # fragment stays on this side (it is never sent to the server).
    end = len(rest)
    for mark in "/?#":
        at = rest.find(mark)
        if 0 <= at < end:
            end = at
    host, path = rest[:end], rest[end:].split("#", 1)[0]
    port = 80
    if ":" in host:
        host, p = host.split(":", 1)
        port = int(p)
    return host, port, path if path.startswith("/") else "/" + path


class _Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def more(self):
        data = self.sock.recv(512)
        self.buf += data
        return bool(data)

    def line(self):
        while b"\r\n" not in self.buf:
            if not self.more():
                raise OSError(5, "connection closed")
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line

    def exactly(self, n, sink):
        while n > 0:
            if not self.buf and not self.more():
                raise OSError(5, "connection closed")
            piece, self.buf = self.buf[:n], self.buf[n:]
            sink(piece)
            n -= len(piece)

    def rest(self, sink):
        while True:
            if self.buf:
                sink(self.buf)
                self.buf = b""
            if not self.more():
                return


def request(method, url, data=None, json=None, headers=None, timeout=20, stream_to=None):
    host, port, path = _split_url(url)
    if json is not None:
        data = _json.dumps(json)
    if isinstance(data, str):
        data = data.encode()
    # A server told only the name would take the default port as meant, and
    # build its links and redirects for that port.
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: %s" % (host if port == 80 else "%s:%d" % (host, port)),
             "Connection: close"]
    sent = {k.lower() for k in (headers or {})}
    for k, v in (headers or {}).items():
        lines.append("%s: %s" % (k, v))
    if data is not None:
        lines.append("Content-Length: %d" % len(data))
        if json is not None and "content-type" not in sent:
            lines.append("Content-Type: application/json")
    s = socket.socket()
    try:
        s.connect(socket.getaddrinfo(host, port)[0][-1])
        s.settimeout(timeout)
        s.send(("\r\n".join(lines) + "\r\n\r\n").encode())
        if data:
            s.send(data)
        r = _Reader(s)
        status = r.line().decode().split(" ", 2)
        code = int(status[1])
        reason = status[2] if len(status) > 2 else ""
        got = {}
        while True:
            line = r.line()
            if not line:
                break
            k, _, v = line.decode().partition(":")
            got[k.strip().lower()] = v.strip()
        body = []
        out = open(stream_to, "wb") if stream_to else None
        sink = out.write if out else body.append
        try:
            if method == "HEAD" or code in (204, 304):
                pass
            elif got.get("transfer-encoding", "").lower() == "chunked":
                while True:
                    size = int(r.line().split(b";")[0], 16)
                    if size == 0:
                        break
                    r.exactly(size, sink)
                    r.line()
            elif "content-length" in got:
                r.exactly(int(got["content-length"]), sink)
            else:
                r.rest(sink)
        finally:
            if out:
                out.close()
        return Response(code, reason, got, b"".join(body))
    finally:
        s.close()


def get(url, **kw):
    return request("GET", url, **kw)


def head(url, **kw):
    return request("HEAD", url, **kw)


def post(url, **kw):
    return request("POST", url, **kw)


def put(url, **kw):
    return request("PUT", url, **kw)


def patch(url, **kw):
    return request("PATCH", url, **kw)


def delete(url, **kw):
    return request("DELETE", url, **kw)
