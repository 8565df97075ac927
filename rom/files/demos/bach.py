# A little two-part invention in C: both voices play while the score shows
# the notes sounding, the keyboard lights the keys and, at the end, the
# audience applauds. A key stops it.
import velka
import time
from demos import bachscore, bachstage

FONT = "/rom/demos/bach.chr"


def title():
    velka.pen(1, 0)
    velka.fillcells(0, 0, 40, 32)
    velka.locate(3, 0)
    print("A LITTLE INVENTION IN C, TWO VOICES", end="")
    velka.pen(7, 0)
    velka.fillcells(1, 0, 1, bachscore.G + 28)
    velka.fillcells(38, 0, 1, bachscore.G + 29)


def main():
    velka.columns(40)
    velka.scroll(False)
    velka.pen(1, 0)
    velka.cls()
    velka.loadc(FONT, 0, bachscore.G)
    title()
    score = bachscore.Score()
    bachstage.draw_keyboard()
    bachstage.draw_audience(bachstage.ARMS_DOWN)
    score.show_page(0)
    for v in range(2):
        velka.play(bachscore.music(score.voices[v], v))
    start = time.ticks_ms()
    shown = []
    shown_bar = 0
    total = score.bars() * bachscore.BAR_SLOTS
    done = -1
    while True:
        if velka.get():
            return
        at = time.ticks_diff(time.ticks_ms(), start) // bachscore.EIGHTH_MS
        if at >= total:
            break
        if at == done:
            velka.waitvbl()
            continue
        done = at
        bar, slot = at // bachscore.BAR_SLOTS, at % bachscore.BAR_SLOTS
        page = bar // bachscore.BARS_SHOWN
        for v, note in shown:
            if page == score.page:
                score.mark(shown_bar, [(v, note)], 0)
            bachstage.light(note[1], False)
        if page != score.page:
            score.show_page(page)
        shown = score.sounding(bar, slot)
        shown_bar = bar
        score.mark(bar, shown, bachstage.LIT)
        for v, note in shown:
            bachstage.light(note[1], True)
    for v, note in shown:
        bachstage.light(note[1], False)
    time.sleep_ms(300)
    bachstage.applaud(30)
