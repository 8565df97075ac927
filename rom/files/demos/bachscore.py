# The two-part piece and its score: the notes of both voices, the music
# strings that play them, and the staff that shows four bars at a time.
import velka

G = 128  # bach.chr is loaded into the text set from here
STAFF, HEAD, HEAD_SPACE, LEDGER_HEAD, SPACE_HEAD, BAR = G, G + 1, G + 2, G + 3, G + 4, G + 5
TREBLE, BASS = G + 6, G + 11
HOLLOW = G + 22  # hollow heads follow in the same order as the filled ones
START, END = G + 26, G + 27

# Eight bars of 4/4 in C; each note is (name, eighths), "r" a rest.
UPPER = (
    "r1 c5 d5 e5 f5 d5 e5 c5", "g5 c5 b4 c5 d5 g4 a4 b4", "c5 e5 d5 c5 b4 d5 c5 b4",
    "a4 c5 b4 a4 g4 b4 a4 g4", "f4:2 r1 a4 g4 f4 e4 d4", "e4 g4 c5 e5 d5 f5 b4 d5",
    "c5 e5 a4 c5 b4 d5 g4 b4", "e5:2 d5:2 c5:4")
LOWER = (
    "c3:2 e3:2 g3:2 c3:2", "r1 c3 d3 e3 f3 d3 e3 c3", "g3:2 g2:2 r1 g3 a3 b3",
    "c4 a3 b3 g3 a3 f3 g3 e3", "f3 d3 e3 f3 g3:2 g2:2", "c3:2 e3:2 f3:2 g3:2",
    "a3:2 f3:2 g3:2 g2:2", "c3:2 g2:2 c3:4")
STEPS = {"c": 0, "d": 1, "e": 2, "f": 3, "g": 4, "a": 5, "b": 6}
TEMPO = 96
EIGHTH_MS = 60000 // TEMPO // 2
BAR_SLOTS = 8
BARS_SHOWN = 4
FIRST_COLUMN = 3  # after the clef
TREBLE_TOP, BASS_TOP = 1, 8  # the ledger cell above each staff
TREBLE_BOTTOM, BASS_BOTTOM = 2, -10  # diatonic steps of the bottom lines (C4 = 0)


def parse(bar):
    # [(slot, step or None, eighths, name)] of one bar.
    notes, slot = [], 0
    for word in bar.split():
        name, _, length = word.partition(":")
        eighths = int(length) if length else 1
        if name[0] == "r":
            eighths = int(name[1:]) if len(name) > 1 else eighths
            notes.append((slot, None, eighths, "r"))
        else:
            step = STEPS[name[0]] + 7 * (int(name[1:]) - 4)
            notes.append((slot, step, eighths, name))
        slot += eighths
    return notes


def voice(bars):
    return [parse(b) for b in bars]


def music(bars, number):
    # The music string of one voice: tempo, voice, then each note with its
    # octave and length.
    out = ["t%d v%d" % (TEMPO, number)]
    for bar in bars:
        for slot, step, eighths, name in bar:
            length = {1: "8", 2: "4", 3: "4.", 4: "2", 8: "1"}[eighths]
            if step is None:
                out.append("p" + length)
            else:
                out.append("o%s%s%s" % (name[1:], name[0], length))
    return " ".join(out)


def row_of(step, top, bottom):
    # The cell row of a step, and whether the head sits on the line of that
    # cell (True) or in the space below it.
    if (step - bottom) % 2 == 0:
        return top + 5 - (step - bottom) // 2, True
    return top + 5 - (step + 1 - bottom) // 2, False


def staff_cell(row, top):
    return STAFF if top < row < top + 6 else 32


def draw_staff(top, clef, clef_rows, closing):
    velka.pen(0, 1)
    for row in range(top, top + 7):
        velka.fillcells(0, row, 40, staff_cell(row, top))
    for i in range(5):
        velka.fillcells(0, top + 1 + i, 1, START)
    for i in range(clef_rows):
        velka.fillcells(1, top + 1 + i, 1, clef + i)
    for bar in range(BARS_SHOWN):
        x = FIRST_COLUMN + (bar + 1) * (BAR_SLOTS + 1) - 1
        glyph = END if closing and bar == BARS_SHOWN - 1 else BAR
        for i in range(5):
            velka.fillcells(x, top + 1 + i, 1, glyph)


def head_glyph(row, on_line, top, hollow):
    inside = top < row < top + 6
    if on_line:
        glyph = HEAD if inside else LEDGER_HEAD
    else:
        glyph = HEAD_SPACE if inside else SPACE_HEAD
    return glyph + (HOLLOW - HEAD if hollow else 0)


def draw_note(x, note, top, bottom, colour):
    slot, step, eighths, name = note
    if step is None:
        return
    row, on_line = row_of(step, top, bottom)
    velka.pen(colour, 1)
    velka.fillcells(x, row, 1, head_glyph(row, on_line, top, eighths >= 4))


def column(bar_in_page, slot):
    return FIRST_COLUMN + bar_in_page * (BAR_SLOTS + 1) + slot


class Score:
    def __init__(self):
        self.voices = (voice(UPPER), voice(LOWER))
        self.places = ((TREBLE_TOP, TREBLE_BOTTOM), (BASS_TOP, BASS_BOTTOM))
        self.page = -1

    def bars(self):
        return len(self.voices[0])

    def show_page(self, page):
        self.page = page
        last = (page + 1) * BARS_SHOWN >= self.bars()
        draw_staff(TREBLE_TOP, TREBLE, 5, last)
        draw_staff(BASS_TOP, BASS, 3, last)
        for v, bars in enumerate(self.voices):
            top, bottom = self.places[v]
            for b in range(BARS_SHOWN):
                index = page * BARS_SHOWN + b
                if index < len(bars):
                    for note in bars[index]:
                        draw_note(column(b, note[0]), note, top, bottom, 0)

    def sounding(self, bar, slot):
        # The notes of both voices sounding at a slot: [(voice, note)].
        out = []
        for v, bars in enumerate(self.voices):
            for note in bars[bar]:
                if note[0] <= slot < note[0] + note[2] and note[1] is not None:
                    out.append((v, note))
        return out

    def mark(self, bar, notes, colour):
        b = bar - self.page * BARS_SHOWN
        for v, note in notes:
            top, bottom = self.places[v]
            draw_note(column(b, note[0]), note, top, bottom, colour)
