#!/usr/bin/env python3
"""The serial console end to end: velka --console without a script, driven on
standard input, answering on standard error.

Boots to the main menu, moves through it with key lines, chooses Python, runs a
statement, checks the answers of !dump, !mem, !crc and !cts, and ends the run
with SIGTERM."""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

VELKA = sys.argv[1]
LIMIT = 60.0  # seconds a single answer may take on a loaded machine


def main():
    work = tempfile.mkdtemp(prefix="velka-console-")
    card = os.path.join(work, "card")
    home = os.path.join(work, "home")
    os.makedirs(card)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    proc = subprocess.Popen([VELKA, "--console", "--background", "run", "--card", card],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    lines = queue.Queue()

    def reader():
        for raw in proc.stderr:
            lines.put(raw.decode("latin-1").rstrip("\r\n"))
        lines.put(None)

    threading.Thread(target=reader, daemon=True).start()
    failures = []

    def send(text):
        proc.stdin.write((text + "\n").encode())
        proc.stdin.flush()

    def wait_for(pred, what):
        """Lines up to and including the first that satisfies pred."""
        seen = []
        while True:
            try:
                line = lines.get(timeout=LIMIT)
            except queue.Empty:
                failures.append("no %s within %ds (saw %r)" % (what, LIMIT, seen[-5:]))
                return seen
            if line is None:
                failures.append("velka ended before %s (saw %r)" % (what, seen[-5:]))
                return seen
            seen.append(line)
            if pred(line):
                return seen

    try:
        wait_for(lambda l: l == "VELKA MICROPYTHON", "the boot greeting")
        # At the menu only key lines count; each is answered READY.
        for keys in ("!k 02", "!k 04", "!k 0d"):
            send(keys)
            wait_for(lambda l: l == "READY", "READY after " + keys)
        # Now at the Python prompt: a statement, then the screen dump.
        send("print(6*7)")
        wait_for(lambda l: l == "READY", "READY after a statement")
        send("!dump")
        dump = wait_for(lambda l: l == "END", "the end of the dump")
        rows = [bytes.fromhex(l[2:]).decode("latin-1") for l in dump if l.startswith("C ")]
        if len(rows) != 25:
            failures.append("the dump has %d character rows, not 25" % len(rows))
        text = "\n".join(rows)
        for want in ("Zorbel MicroPython", "bytes free", ">>> print(6*7)", "42"):
            if want not in text:
                failures.append("the dump does not show %r" % want)
        if not any(l.startswith("CURSOR ") for l in dump):
            failures.append("the dump has no CURSOR line")
        send("!mem")
        mem = wait_for(lambda l: l.startswith("MEM "), "the MEM answer")[-1:]
        if mem:
            parts = mem[0].split()
            if len(parts) != 4 or parts[1] != parts[2] or parts[3] != "0":
                failures.append("MEM answer is %r" % mem[0])
        send("!crc")
        wait_for(lambda l: l == "CRC SAME", "CRC SAME")
        send("!cts")
        wait_for(lambda l: l.startswith("CTS "), "the CTS answer")
        # SIGTERM ends the window loop; the process must be gone at once, even
        # though the console reader is blocked on standard input (still open).
        proc.send_signal(signal.SIGTERM)
        try:
            status = proc.wait(timeout=2)
            if status != 0:
                failures.append("exit status %d after SIGTERM" % status)
        except subprocess.TimeoutExpired:
            failures.append("still running 2 s after SIGTERM")
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print("console_e2e: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
