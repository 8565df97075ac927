# A traditional round in four parts, sung here by three voices: each voice
# comes in two bars after the one before, and the words follow the first.
import velka
import time

TUNE = ("l4 cdec cdec efg2 efg2 l8 gagf l4 ec l8 gagf l4 ec c<g>c2 c<g>c2")
WORDS = ("Are you sleeping, are you sleeping,", "Brother John, Brother John?",
         "Morning bells are ringing, morning bells are ringing:", "Ding, dang, dong. Ding, dang, dong.")
BAR_MS = 2000  # four beats at 120


def _wait(ms):
    # Waits while the voices sing; True when a key asks to stop, as a key
    # stops every demo.
    end = time.ticks_add(time.ticks_ms(), ms)
    while time.ticks_diff(end, time.ticks_ms()) > 0:
        if velka.get():
            return True
        time.sleep_ms(20)
    return False


def main():
    velka.pen(1, 6)
    velka.cls()
    print("A ROUND IN FOUR PARTS\n")
    for voice in range(3):
        velka.play("t120 o4 v%d %s" % (voice, TUNE))
        print(WORDS[voice])
        if _wait(2 * BAR_MS):
            return
    print(WORDS[3])
    _wait(6 * BAR_MS)
