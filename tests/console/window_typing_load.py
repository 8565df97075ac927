#!/usr/bin/env python3
"""Keys typed into the real window on a busy host arrive exactly once.

Runs under an X server (xvfb-run) with keys from xdotool. The test loads the
host with busy processes of its own (two for each core), types 200 characters
full of doubled letters at the Python prompt at 30 ms a key, stops the load,
and has the machine compare what arrived with the text (over the serial
console, --console). Then SIGTERM must end the process at once.
Usage: window_typing_load.py VELKA"""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

VELKA = sys.argv[1]
LIMIT = 120.0  # seconds an answer may take on a loaded machine

# Two halves of 100 characters (a prompt line holds at most 160), no quote
# or backslash, with doubled letters, digits and punctuation, shifted or not.
PART1 = "Hello, bookkeeper! Committee meets at 1100 (tomorrow); all staff: Anna, Otto, Bobby. Fee 2**100 == 5"
PART2 = "Mississippi balloons buzz; coffee, toffee, happy puppies - sweet little kittens!! zz 99 00 aa llama."


class Velka:
    def __init__(self, work):
        card = os.path.join(work, "card")
        home = os.path.join(work, "home")
        os.makedirs(card)
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), SDL_AUDIODRIVER="dummy")
        self.proc = subprocess.Popen([VELKA, "--console", "--background", "run", "--card", card],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stderr:
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write((text + "\n").encode("latin-1"))
        self.proc.stdin.flush()

    def wait_for(self, pred, what):
        """Lines up to and including the first that satisfies pred."""
        seen = []
        deadline = time.monotonic() + LIMIT
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure("no %s within %ds (saw %r)" % (what, LIMIT, seen[-5:]))
            if line is None:
                raise Failure("velka ended before %s (saw %r)" % (what, seen[-5:]))
            seen.append(line)
            if pred(line):
                return seen

    def screen(self):
        """The 25 rows of the screen, from the console's dump."""
        self.send("!dump")
        dump = self.wait_for(lambda l: l == "END", "the end of a screen dump")
        start = max(i for i, l in enumerate(dump) if l == "SCREEN")
        return [bytes.fromhex(l[2:]).decode("latin-1") for l in dump[start:] if l.startswith("C ")]

    def wait_screen(self, pred, what):
        deadline = time.monotonic() + LIMIT
        while True:
            rows = self.screen()
            if any(pred(r) for r in rows):
                return rows
            if time.monotonic() > deadline:
                raise Failure("no %s on the screen within %ds:\n%s" % (what, LIMIT, "\n".join(rows)))
            time.sleep(1)


class Failure(Exception):
    pass


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True).stdout.strip()


def find_window():
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        found = xdotool("search", "--onlyvisible", "--name", "^Zorbel$").split()
        if found:
            return found[0]
        time.sleep(0.1)
    raise Failure("no window")


def start_load():
    count = min(2 * (os.cpu_count() or 1), 64)
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def stop_load(busy):
    for p in busy:
        p.kill()
    for p in busy:
        p.wait()


def run(velka):
    velka.wait_for(lambda l: l == "VELKA MICROPYTHON", "the boot greeting")
    velka.send("!k 0d")  # RETURN on the main menu: Python, its first entry
    velka.wait_for(lambda l: l == "READY", "READY after RETURN")
    velka.wait_screen(lambda r: r.startswith(">>>"), "Python prompt")
    xdotool("windowfocus", "--sync", find_window())

    busy = start_load()
    try:
        time.sleep(2)  # let the load build up
        xdotool("type", "--delay", "30", "a='%s'" % PART1)
        xdotool("key", "Return")
        xdotool("type", "--delay", "30", "b='%s';print('LEN',len(a+b))" % PART2)
        xdotool("key", "Return")
        rows = velka.wait_screen(lambda r: r.startswith("LEN "), "answer of the typed lines")
    finally:
        stop_load(busy)

    velka.send("t='%s'" % PART1)
    velka.wait_for(lambda l: l == "READY", "READY")
    velka.send("print('RESULT', 'SAME' if a+b==t+'%s' else 'DIFF')" % PART2)
    velka.wait_for(lambda l: l == "READY", "READY")
    rows = velka.screen()
    if not any(r.startswith("RESULT SAME") for r in rows):
        raise Failure("the typed text differs from the text sent:\n" + "\n".join(rows))

    velka.proc.send_signal(signal.SIGTERM)
    try:
        velka.proc.wait(timeout=2)
    except subprocess.TimeoutExpired:
        raise Failure("still running 2 s after SIGTERM")


def main():
    work = tempfile.mkdtemp(prefix="velka-typing-")
    velka = Velka(work)
    try:
        run(velka)
    except Failure as f:
        print("window_typing_load: %s" % f, file=sys.stderr)
        return 1
    finally:
        velka.proc.kill()
        velka.proc.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
