# A cooperative task scheduler: tasks are objects whose step() method runs a
# slice of work, sends messages (short-lived objects) to other tasks'
# mailboxes and sleeps or waits; the scheduler keeps ready queues by
# priority and a list of sleepers, and the sink keeps a record of every
# long job. Prints what the tasks counted.
from collections import deque


class Rng:
    def __init__(self, seed):
        self.state = seed

    def next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7fffffff
        return self.state % n


class Message:
    def __init__(self, sender, kind, payload):
        self.sender = sender
        self.kind = kind
        self.payload = payload


class Task:
    def __init__(self, name, priority):
        self.name = name
        self.priority = priority
        self.mailbox = deque()
        self.waiting = False
        self.wake_at = 0
        self.steps = 0
        self.received = 0

    def send(self, sched, target, kind, payload):
        target.mailbox.append(Message(self, kind, payload))
        sched.sent += 1
        if target.waiting:
            target.waiting = False
            sched.make_ready(target)

    def take(self):
        if self.mailbox:
            self.received += 1
            return self.mailbox.popleft()
        return None


class Producer(Task):
    def __init__(self, name, priority, workers, rng):
        super().__init__(name, priority)
        self.workers = workers
        self.rng = rng
        self.made = 0

    def step(self, sched):
        for _ in range(3):
            w = self.workers[self.rng.next(len(self.workers))]
            self.made += 1
            self.send(sched, w, 'job', (self.made, self.rng.next(50) + 1))
        return 'sleep', 2 + self.rng.next(3)


class Worker(Task):
    def __init__(self, name, priority, sink):
        super().__init__(name, priority)
        self.sink = sink
        self.load = 0
        self.done = 0

    def step(self, sched):
        m = self.take()
        if m is None:
            return 'wait', 0
        if m.kind == 'job':
            ident, size = m.payload
            self.load += size
            acc = 0
            for k in range(size % 7 + 1):
                acc += (ident * k + size) % 13
            self.done += 1
            self.send(sched, self.sink, 'result', (self.name, ident, acc))
        return 'yield', 0


class Record:
    def __init__(self, who, ident, acc, at):
        self.who = who
        self.ident = ident
        self.acc = acc
        self.at = at


class Sink(Task):
    def __init__(self, name, priority):
        super().__init__(name, priority)
        self.per_worker = {}
        self.checksum = 0
        self.history = []

    def step(self, sched):
        handled = 0
        while True:
            m = self.take()
            if m is None:
                break
            who, ident, acc = m.payload
            self.per_worker[who] = self.per_worker.get(who, 0) + 1
            self.checksum = (self.checksum * 7 + ident * 3 + acc) % 1000003
            if acc >= 30:
                self.history.append(Record(who, ident, acc, sched.now))
            handled += 1
        return ('wait', 0) if handled == 0 else ('yield', 0)

    def latest(self):
        """Per worker, the tick of its last long job and how many took longest."""
        last = {}
        slow = {}
        for r in self.history:
            last[r.who] = r.at
            if r.acc >= 40:
                slow[r.who] = slow.get(r.who, 0) + 1
        return sorted(last.items()), sorted(slow.items())


class Scheduler:
    def __init__(self, levels):
        self.ready = [deque() for _ in range(levels)]
        self.sleepers = []
        self.now = 0
        self.sent = 0
        self.switches = 0

    def make_ready(self, task):
        self.ready[task.priority].append(task)

    def pick(self):
        for q in self.ready:
            if q:
                return q.popleft()
        return None

    def tick(self):
        self.now += 1
        still = []
        for t in self.sleepers:
            if t.wake_at <= self.now:
                self.make_ready(t)
            else:
                still.append(t)
        self.sleepers = still

    def run(self, ticks, slice_len):
        while self.now < ticks:
            for _ in range(slice_len):
                t = self.pick()
                if t is None:
                    break
                self.switches += 1
                t.steps += 1
                what, arg = t.step(self)
                if what == 'sleep':
                    t.wake_at = self.now + arg
                    self.sleepers.append(t)
                elif what == 'wait':
                    if t.mailbox:
                        self.make_ready(t)
                    else:
                        t.waiting = True
                else:
                    self.make_ready(t)
            self.tick()


def main():
    rng = Rng(2024)
    sched = Scheduler(3)
    sink = Sink('sink', 2)
    workers = [Worker('w%d' % i, 1, sink) for i in range(12)]
    producers = [Producer('p%d' % i, 0, workers, rng) for i in range(5)]
    for t in producers + workers + [sink]:
        sched.make_ready(t)
    sched.run(12000, 40)
    print(sched.now, sched.sent, sched.switches)
    print(sum(p.made for p in producers), sum(w.done for w in workers), sum(w.load for w in workers))
    print(sorted(sink.per_worker.items()), sink.checksum)
    print([t.steps for t in workers])
    last, slow = sink.latest()
    print(len(sink.history), last[:3], slow[:3])


main()
