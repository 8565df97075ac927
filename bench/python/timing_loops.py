# Timing code as scripts do it: time.time() and time.time_ns() read
# around small jobs many times, elapsed sums kept (not printed), a rate
# limiter by timestamps, and a stopwatch class; output shows only counts.
import time

class Stopwatch:
    def __init__(self):
        self.total = 0.0
        self.laps = 0
        self.t0 = None
    def start(self):
        self.t0 = time.time()
    def stop(self):
        self.total += time.time() - self.t0
        self.laps += 1

sw = Stopwatch()
acc = 0
for i in range(40000):
    sw.start()
    acc += sum(range(i % 50))
    sw.stop()
print(acc, sw.laps, sw.total >= 0)
t0 = time.time()
n = 0
for i in range(100000):
    if time.time() - t0 >= 0:
        n += 1
print(n)
bucket = 10.0
last = time.time()
allowed = 0
for i in range(80000):
    now = time.time()
    bucket = min(10.0, bucket + (now - last) * 0.0)
    last = now
    if bucket >= 1:
        bucket -= 1
        allowed += 1
print(allowed)
ns = 0
prev = time.time_ns()
for i in range(60000):
    cur = time.time_ns()
    if cur >= prev:
        ns += 1
    prev = cur
deadline = time.time() + 3600
loops = 0
while time.time() < deadline and loops < 50000:
    loops += 1
print(ns, loops, time.gmtime(0)[:6], time.gmtime(86400 * 365)[:3])
