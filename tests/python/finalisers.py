# pykit: --heap 700000
# __del__ runs for objects the collector frees (here at collection time, not
# at once), and a finaliser may itself allocate.
count = 0
class Tracked:
    def __init__(self, i):
        self.data = [i] * 10
    def __del__(self):
        global count
        count += 1
        self.note = 'finalised %d' % count
for i in range(20000):
    Tracked(i)
print(count > 10000, count <= 20000)
keep = [Tracked(i) for i in range(100)]
before = count
for i in range(5000):
    Tracked(i)
print(len(keep), all(isinstance(t, Tracked) for t in keep), count - before > 2000)
