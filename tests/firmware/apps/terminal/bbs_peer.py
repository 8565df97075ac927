#!/usr/bin/env python3
"""A tiny raw TCP peer for the terminal's end-to-end run.

Listens on 127.0.0.1 (a free port), runs the given command with the port in
VELKA_TERM_PEER_PORT, greets every caller with a fixed line, and echoes back
in upper case whatever line the caller types. Exits with the command's status.
"""
import os
import socket
import subprocess
import sys
import threading

GREETING = b"WELCOME TO THE TEST BOARD\r\n"


def serve(listener):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=talk, args=(conn,), daemon=True).start()


def talk(conn):
    with conn:
        conn.sendall(GREETING)
        line = b""
        while True:
            try:
                data = conn.recv(256)
            except OSError:
                return
            if not data:
                return
            for b in data:
                if b in (10, 13):
                    if line:
                        conn.sendall(b"YOU SAID " + line.upper() + b"\r\n")
                    line = b""
                elif 32 <= b < 127 and len(line) < 60:
                    line += bytes([b])


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    env = dict(os.environ, VELKA_TERM_PEER_PORT=str(listener.getsockname()[1]))
    status = subprocess.call(sys.argv[1:], env=env)
    listener.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
