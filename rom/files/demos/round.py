# A traditional round in four parts, sung here by three voices: each voice
# comes in two bars after the one before, and the words follow the first.
import velka
import time

TUNE = ("l4 cdec cdec efg2 efg2 l8 gagf l4 ec l8 gagf l4 ec c<g>c2 c<g>c2")
WORDS = ("Are you sleeping, are you sleeping,", "Brother John, Brother John?",
         "Morning bells are ringing, morning bells are ringing:", "Ding, dang, dong. Ding, dang, dong.")
BAR_MS = 2000  # four beats at 120


def main():
    velka.pen(1, 6)
    velka.cls()
    print("A ROUND IN FOUR PARTS\n")
    for voice in range(3):
        velka.play("t120 o4 v%d %s" % (voice, TUNE))
        print(WORDS[voice])
        time.sleep_ms(2 * BAR_MS)
    print(WORDS[3])
    time.sleep_ms(6 * BAR_MS)
