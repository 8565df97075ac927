#!/usr/bin/python3 -S
"""What a machine at rest costs the host, thread by thread.

Starts velka at speed 1 with nothing typed and, once it has settled, reads
/proc/PID/task/*/stat over a measuring window (20 s unless --seconds says
otherwise): the share of one core each named thread used, and the total.

Cases: headless (a script that only waits) at the main menu and at the Python
prompt; in a window under Xvfb at the menu and at the prompt with the machine
running in the background; and in a window that is paused in the background.
The window cases get their keys through the serial console (--console), so
nothing reaches the machine but the one RETURN that picks Python.

As a reference measured in the same run, a /usr/bin/python3 -S process that
wakes every millisecond for nothing is measured over the same kind of window;
each total is also printed as a multiple of it.

usage: bench/host/idle_cost.py [--build DIR] [--seconds N] [--settle N] [CASE...]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")

CASES = ["headless-menu", "headless-prompt", "window-menu", "window-prompt", "window-paused"]
TARGET = {"headless-menu": 2.0, "headless-prompt": 2.0, "window-menu": 10.0,
          "window-prompt": 10.0, "window-paused": 1.0}


def thread_ticks(pid):
    """CPU ticks (user + system) used so far, summed by thread name."""
    ticks = {}
    base = "/proc/%d/task" % pid
    try:
        tids = os.listdir(base)
    except OSError:
        return ticks
    for tid in tids:
        try:
            with open("%s/%s/stat" % (base, tid)) as f:
                text = f.read()
        except OSError:
            continue  # the thread ended meanwhile
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        used = int(fields[11]) + int(fields[12])
        ticks[name] = ticks.get(name, 0) + used
    return ticks


def measure(pid, seconds):
    before = thread_ticks(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    after = thread_ticks(pid)
    wall = time.monotonic() - t0
    share = {}
    for name, used in after.items():
        share[name] = 100.0 * (used - before.get(name, 0)) / TICK / wall
    return share


def write_config(folder, background, sound):
    path = os.path.join(folder, "velka.ini")
    with open(path, "w") as f:
        f.write("background=%s\nsound=%s\nscale=2\n" % (background, "on" if sound else "off"))
    return path


def start_xvfb():
    for display in range(90, 140):
        if os.path.exists("/tmp/.X11-unix/X%d" % display) or os.path.exists("/tmp/.X%d-lock" % display):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                return proc, ":%d" % display
            time.sleep(0.1)
        proc.kill()
    sys.exit("idle_cost: cannot start Xvfb")


def run_case(case, velka, work, seconds, settle):
    card = os.path.join(work, "card-" + case)
    os.makedirs(card, exist_ok=True)
    env = dict(os.environ)
    xvfb = None
    stdin = subprocess.DEVNULL
    if case.startswith("headless"):
        script = os.path.join(work, case + ".script")
        with open(script, "w") as f:
            f.write("waitserial VELKA MICROPYTHON\nwait 1000\n")
            if case == "headless-prompt":
                f.write("key RETURN\nwaitfor >>>\n")
            f.write("wait 3600000\nquit\n")
        env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        args = [velka, "--config", write_config(work, "run", False), "--script", script, "--card", card]
    else:
        xvfb, display = start_xvfb()
        # Sound on through SDL's file driver into /dev/null: the stream pulls
        # samples at the real rate, so the audio producer works as with a device.
        env.update(DISPLAY=display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        env.pop("SDL_VIDEODRIVER", None)
        background = "pause" if case == "window-paused" else "run"
        args = [velka, "--config", write_config(work, background, True), "--card", card, "--console"]
        stdin = subprocess.PIPE
    proc = subprocess.Popen(args, env=env, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(5.0)  # boot: the boards' reset waits, then the menu
        if case == "window-prompt":
            proc.stdin.write(b"!k 0d\n")
            proc.stdin.flush()
        if case == "window-paused":
            # Without a window manager nothing takes the focus away: hiding
            # the window puts it in the background.
            subprocess.run(["xdotool", "search", "--name", "Zorbel", "windowunmap"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        time.sleep(settle)
        if case.startswith("window"):
            titles = subprocess.run(["xdotool", "search", "--all", "--name", "Zorbel"], env=env, capture_output=True,
                                    text=True).stdout.split()
            names = [subprocess.run(["xdotool", "getwindowname", t], env=env, capture_output=True,
                                    text=True).stdout.strip() for t in titles]
            print("(%s: window title %s)" % (case, ", ".join(sorted(set(names))) or "not found"))
        if proc.poll() is not None:
            sys.exit("idle_cost: velka ended early in case %s (status %s)" % (case, proc.returncode))
        return measure(proc.pid, seconds)
    finally:
        proc.kill()
        proc.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


def reference(seconds):
    proc = subprocess.Popen(["/usr/bin/python3", "-S", "-c",
                             "import time\nwhile True: time.sleep(0.001)\n"])
    try:
        time.sleep(0.5)
        return sum(measure(proc.pid, seconds).values())
    finally:
        proc.kill()
        proc.wait()


def main():
    build = os.path.join(HERE, "..", "..", "build")
    seconds = 20.0
    settle = 3.0
    chosen = []
    argv = sys.argv[1:]
    while argv:
        a = argv.pop(0)
        if a == "--build":
            build = argv.pop(0)
        elif a == "--seconds":
            seconds = float(argv.pop(0))
        elif a == "--settle":
            settle = float(argv.pop(0))
        elif a in CASES:
            chosen.append(a)
        else:
            sys.exit(__doc__)
    velka = os.path.join(build, "velka")
    if not os.access(velka, os.X_OK):
        sys.exit("idle_cost: no %s; build first" % velka)
    if not chosen:
        chosen = CASES
    if any(c.startswith("window") for c in chosen) and not (shutil.which("Xvfb") and shutil.which("xdotool")):
        sys.exit("idle_cost: the window cases need Xvfb and xdotool (apt-get install xvfb xdotool)")
    ref = reference(seconds)
    print("reference: a python3 -S process waking every 1 ms: %.2f %% of a core" % ref)
    work = tempfile.mkdtemp(prefix="velka-idle-")
    try:
        for case in chosen:
            share = run_case(case, velka, work, seconds, settle)
            total = sum(share.values())
            print()
            print("%s: %.1f s at speed 1, nothing typed" % (case, seconds))
            for name, value in sorted(share.items(), key=lambda kv: -kv[1]):
                if value >= 0.05:
                    print("  %-16s %6.2f %%" % (name, value))
            verdict = "ok" if total <= TARGET[case] else "over"
            ratio = total / ref if ref > 0 else float("inf")
            print("  %-16s %6.2f %%   (target %.0f %%: %s; %.2f x reference)" %
                  ("total", total, TARGET[case], verdict, ratio))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    main()
