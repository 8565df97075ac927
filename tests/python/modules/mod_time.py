# time: calendar conversion, tick arithmetic and sleeps (an expected-output file).
import time

print(time.localtime(0), time.gmtime(0))
print(time.gmtime(1709208000), time.gmtime(951782400), time.gmtime(4102444799))
print(time.gmtime(-1))
for t in ((2024, 2, 29, 12, 0, 0, 0, 0), (1970, 1, 1, 0, 0, 0, 0, 0), (2000, 13, 1, 0, 0, 0, 0, 0),
          (2099, 12, 31, 23, 59, 59, 0, 0)):
    s = time.mktime(t)
    print(s, time.gmtime(s))
print(time.localtime() == time.gmtime() or time.localtime()[:5] == time.gmtime()[:5])
print(time.time() > 1700000000, time.time_ns() > 1700000000 * 10**9, type(time.time()).__name__)
a, an = time.perf_counter(), time.monotonic_ns()
print(time.perf_counter() >= a, time.monotonic_ns() >= an, type(a).__name__, type(time.monotonic()).__name__, type(time.perf_counter_ns()).__name__)
print(time.ticks_add(2**32 - 1, 1), time.ticks_add(5, -10), time.ticks_diff(0, 2**32 - 1),
      time.ticks_diff(5, 10), time.ticks_diff(2**31, 0), time.ticks_diff(2**31 - 1, 0),
      time.ticks_add(2**31, 2**31 + 3), time.ticks_diff(time.ticks_add(7, -20), 7))
t0 = time.ticks_ms()
time.sleep_ms(30)
print(time.ticks_diff(time.ticks_ms(), t0) >= 30)
u0 = time.ticks_us()
time.sleep_us(2000)
print(time.ticks_diff(time.ticks_us(), u0) >= 2000)
t0 = time.ticks_ms()
time.sleep(0.02)
print(time.ticks_diff(time.ticks_ms(), t0) >= 20, 0 <= time.ticks_cpu() < 2**32)
try:
    time.sleep(-1)
except ValueError:
    print('ValueError')
# wrong arguments and timestamps past any calendar, with python3's errors
for label, f in [('sleep str', lambda: time.sleep('x')), ('sleep nan', lambda: time.sleep(float('nan'))),
                 ('gmtime str', lambda: time.gmtime('x')), ('gmtime 1e20', lambda: time.gmtime(1e20)),
                 ('gmtime 2**63', lambda: time.gmtime(2**63)), ('gmtime nan', lambda: time.gmtime(float('nan'))),
                 ('gmtime -1.5', lambda: time.gmtime(-1.5)[:6]), ('mktime short', lambda: time.mktime((2020, 1, 1))),
                 ('mktime str', lambda: time.mktime('x')), ('mktime list', lambda: time.mktime([2020, 1, 1, 0, 0, 0, 0, 0])),
                 ('mktime float', lambda: time.mktime((2020.0, 1, 1, 0, 0, 0, 0, 0, 0)))]:
    try:
        print(label, f())
    except Exception as e:
        print(label, '%s: %s' % (type(e).__name__, e))
