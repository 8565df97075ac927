# A text adventure played by a script: rooms and items in dicts, commands
# parsed from text, descriptions built with str methods and formatting.
ROOMS = {
    'hall': {'desc': 'a long hall with a dusty carpet', 'exits': {'north': 'library', 'east': 'kitchen', 'up': 'attic'},
             'items': ['lamp', 'umbrella']},
    'library': {'desc': 'shelves of books reach the ceiling', 'exits': {'south': 'hall', 'east': 'study'},
                'items': ['book', 'map']},
    'kitchen': {'desc': 'a cold kitchen that smells of bread', 'exits': {'west': 'hall', 'down': 'cellar'},
                'items': ['knife', 'bread', 'candle']},
    'study': {'desc': 'a desk covered in letters', 'exits': {'west': 'library'}, 'items': ['letter', 'pen']},
    'attic': {'desc': 'low beams and a round window', 'exits': {'down': 'hall'}, 'items': ['chest']},
    'cellar': {'desc': 'barrels line the damp walls', 'exits': {'up': 'kitchen'}, 'items': ['key', 'wine']},
}
SYNONYMS = {'n': 'north', 's': 'south', 'e': 'east', 'w': 'west', 'u': 'up', 'd': 'down',
            'get': 'take', 'grab': 'take', 'l': 'look', 'i': 'inventory', 'inv': 'inventory'}
WEIGHT = {'lamp': 3, 'umbrella': 2, 'book': 2, 'map': 1, 'knife': 1, 'bread': 1, 'candle': 1,
          'letter': 1, 'pen': 1, 'chest': 20, 'key': 1, 'wine': 3}

class Game:
    def __init__(self):
        self.rooms = {name: {'desc': r['desc'], 'exits': dict(r['exits']), 'items': list(r['items'])}
                      for name, r in ROOMS.items()}
        self.here = 'hall'
        self.inventory = []
        self.moves = 0
        self.score = 0
        self.log = []
        self.visited = {'hall'}

    def say(self, text):
        self.log.append(text)

    def describe(self):
        room = self.rooms[self.here]
        exits = ', '.join(sorted(room['exits']))
        items = room['items']
        text = 'You are in the %s: %s. Exits: %s.' % (self.here, room['desc'], exits)
        if items:
            text += ' You see ' + ', '.join('a ' + it for it in items) + '.'
        self.say(text)

    def carried(self):
        return sum(WEIGHT[it] for it in self.inventory)

    def do(self, line):
        words = line.lower().replace(',', ' ').split()
        if not words:
            return
        words = [SYNONYMS.get(w, w) for w in words if w not in ('the', 'a', 'an', 'to')]
        verb, rest = words[0], words[1:]
        self.moves += 1
        if verb in ('north', 'south', 'east', 'west', 'up', 'down'):
            rest, verb = [verb], 'go'
        handler = getattr(self, 'cmd_' + verb, None)
        if handler is None:
            self.say("I don't know how to %s." % verb)
        else:
            handler(rest)

    def cmd_go(self, rest):
        if not rest:
            self.say('Go where?')
            return
        exits = self.rooms[self.here]['exits']
        if rest[0] in exits:
            self.here = exits[rest[0]]
            if self.here not in self.visited:
                self.visited.add(self.here)
                self.score += 5
            self.describe()
        else:
            self.say('You cannot go %s from the %s.' % (rest[0], self.here))

    def cmd_look(self, rest):
        self.describe()

    def cmd_take(self, rest):
        room = self.rooms[self.here]
        for it in rest:
            if it == 'all':
                self.cmd_take(list(room['items']))
            elif it not in room['items']:
                self.say('There is no %s here.' % it)
            elif self.carried() + WEIGHT[it] > 8:
                self.say('The %s is too heavy to carry now.' % it)
            else:
                room['items'].remove(it)
                self.inventory.append(it)
                self.score += WEIGHT[it]
                self.say('Taken: %s.' % it)

    def cmd_drop(self, rest):
        for it in rest:
            if it in self.inventory:
                self.inventory.remove(it)
                self.rooms[self.here]['items'].append(it)
                self.say('Dropped %s.' % it)
            else:
                self.say("You don't have a %s." % it)

    def cmd_inventory(self, rest):
        if self.inventory:
            self.say('You carry: %s (weight %d).' % (', '.join(sorted(self.inventory)), self.carried()))
        else:
            self.say('You carry nothing.')

    def cmd_read(self, rest):
        if rest and rest[0] in self.inventory and rest[0] in ('book', 'letter', 'map'):
            self.say('The %s reads: "%s"' % (rest[0], f'{rest[0].title()} no. {self.moves:03d}'))
        else:
            self.say('Nothing to read.')

SCRIPT = '''look
take lamp, umbrella
n
get the book and map
i
read map
e
take letter pen
read letter
w
s
drop umbrella
e
take bread candle knife
d
take key
take wine
drop book
take wine
u
w
u
open chest
take chest
d
dance
inventory
'''

checksum = 0
lines_out = 0
last = None
for game_no in range(4000):
    g = Game()
    for line in SCRIPT.splitlines():
        g.do(line)
    for text in g.log:
        checksum = (checksum * 31 + len(text) + text.count('e')) % 1000000007
    lines_out += len(g.log)
    last = g
for text in last.log:
    print(text)
print(last.score, last.moves, sorted(last.visited), lines_out, checksum)
