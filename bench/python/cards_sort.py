# Objects that order and compare themselves: a list of cards sorted by their
# own __lt__ (sorted, list.sort, reversed), the smallest and largest by
# min/max, searches with `in` and list.index and list.count through __eq__,
# and map/filter with Python functions over them.
class Card:
    def __init__(self, rank, suit, serial):
        self.rank = rank
        self.suit = suit
        self.serial = serial

    def __lt__(self, other):
        if self.rank != other.rank:
            return self.rank < other.rank
        if self.suit != other.suit:
            return self.suit < other.suit
        return self.serial < other.serial

    def __eq__(self, other):
        return self.rank == other.rank and self.suit == other.suit

    def __repr__(self):
        return 'Card(%d, %s, %d)' % (self.rank, self.suit, self.serial)


def deal(n, seed):
    cards = []
    for i in range(n):
        seed = (seed * 1103515245 + 12345) % 2147483648
        cards.append(Card(seed % 13 + 1, 'cdhs'[(seed >> 8) % 4], i))
    return cards, seed


def rank_of(c):
    return c.rank


def is_face(c):
    return c.rank > 10


cards, seed = deal(6000, 42)
total = 0
for rnd in range(20):
    hand = sorted(cards)
    total += hand[0].serial + hand[-1].serial
    hand.sort(reverse=True)
    total += hand[100].serial
    cards.reverse()
    lo, hi = min(cards), max(cards)
    total += lo.serial - hi.serial
print(hand[:3], total)

probes, seed = deal(1200, seed)
table = cards[:400]
found = 0
for p in probes:
    if p in table:
        found += 1
        found += table.index(p) % 7
    found += table.count(p)
print(found)

for rnd in range(30):
    faces = list(filter(is_face, cards))
    ranks = sum(map(rank_of, cards))
    total += len(faces) + ranks
print(total, max(cards, key=rank_of).rank, min(map(rank_of, cards)))
