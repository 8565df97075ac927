# A small ledger on a small machine: records packed with struct, kept in an
# OrderedDict, summed with math, the last entries in a deque, saved and read
# back as json. Run at the prompt after importing its modules there.
import collections
import json
import math
import struct
import sys

Entry = collections.namedtuple("Entry", "day amount note")
RECORD = "<HhB"


def pack(entry):
    return struct.pack(RECORD, entry.day, int(entry.amount * 100), len(entry.note))


def unpack(blob):
    day, cents, notelen = struct.unpack(RECORD, blob)
    return day, cents / 100, notelen


entries = [Entry(1, 12.5, "bread"), Entry(2, -3.25, "refund"), Entry(2, 40.0, "books"),
           Entry(5, 7.75, "tea"), Entry(9, 19.99, "lamp"), Entry(12, -0.5, "return")]
by_day = collections.OrderedDict()
for e in entries:
    by_day.setdefault(e.day, []).append(e)
recent = collections.deque(maxlen=3)
blobs = []
for e in entries:
    recent.append(e.note)
    blobs.append(pack(e))

total = sum(e.amount for e in entries)
mean = total / len(entries)
spread = math.sqrt(sum((e.amount - mean) ** 2 for e in entries) / len(entries))
print("days", list(by_day), "recent", list(recent))
print("total %.2f mean %.3f spread %.3f" % (total, mean, spread))
print("packed", len(b"".join(blobs)), "bytes;", unpack(blobs[1]))

saved = json.dumps({"entries": [list(e) for e in entries], "total": round(total, 2)})
back = json.loads(saved)
print("json", len(saved), back["total"], back["entries"][4])
assert [Entry(*x) for x in back["entries"]] == entries

# a fixed-size table of running balances, packed in place
table = bytearray(struct.calcsize("<i") * len(entries))
balance = 0
for i, e in enumerate(entries):
    balance += int(e.amount * 100)
    struct.pack_into("<i", table, i * 4, balance)
balances = [struct.unpack_from("<i", table, i * 4)[0] / 100 for i in range(len(entries))]
print("balances", balances[0], balances[-1], "min", min(balances))
recent.append("close")
print("last three", "/".join(recent), "hyp %.3f" % math.hypot(3, 4), "pow", math.pow(2, 10))

largest = max(entries, key=lambda e: abs(e.amount))
print("largest", largest.note, math.floor(largest.amount), math.ceil(-largest.amount))
print("angle %.4f" % math.degrees(math.atan2(spread, mean)))
print("platform", sys.platform, sys.version, "modules", all(m in sys.modules for m in ("json", "struct")))
print("ledger done")
