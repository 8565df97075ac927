#!/usr/bin/env python3
"""Runs one test's command in a ThreadSanitizer build, so that a race report
fails the test that made it.

A test's script often keeps the emulator's standard error to itself, or ends
it with a signal and never reads its exit status: a report written there is
lost, and the test passes. Here every process of the test writes its reports
into a folder of the test's own instead, and any report there fails the test
and is printed. Processes the test left closing down (an emulator sent
SIGTERM just before its script ended) are waited for first.

usage: tsan_run.py REPORT_FOLDER COMMAND [ARG...]
"""
import glob
import os
import shutil
import subprocess
import sys
import time

folder, command = sys.argv[1], sys.argv[2:]
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
options = os.environ.get('TSAN_OPTIONS', '')
os.environ['TSAN_OPTIONS'] = (options + ':' if options else '') + 'log_path=' + os.path.join(folder, 'report')

# A session of its own: what the test starts stays in it, and can be waited for.
child = subprocess.Popen(command, start_new_session=True)
status = child.wait()


def session_members(sid):
    members = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        # after the name: state, ppid, pgrp, session
        if int(fields[3]) == sid and fields[0] != 'Z':
            members.append(entry)
    return members


deadline = time.monotonic() + 60
while session_members(child.pid) and time.monotonic() < deadline:
    time.sleep(0.1)

reports = sorted(glob.glob(os.path.join(folder, 'report*')))
if reports:
    for path in reports:
        with open(path, errors='replace') as f:
            sys.stdout.write(f.read())
    print('tsan_run: %d process(es) of this test reported races (above)' % len(reports))
    sys.exit(1)
sys.exit(status if status >= 0 else 128 - status)
