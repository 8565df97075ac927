# Skyfort: hold the fort against waves of aliens. Left and right (or the
# joystick) move the gun, SPACE or the trigger fires, BREAK gives up.
# The best scores are kept in /sd/skyfort.json.
import velka
import json
from game import Sprite, stick, tick, centre, text, play, rnd, wait_key, LEFT, RIGHT, FIRE

SCORES = "/sd/skyfort.json"
ALIEN_A, ALIEN_B, GUN, SHOT, BOMB = 200, 201, 202, 203, 204
GLYPHS = {
    ALIEN_A: [0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x24, 0x5A, 0xA5],
    ALIEN_B: [0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x5A, 0x81, 0x42],
    GUN: [0x18, 0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0xE7, 0x00],
    SHOT: [0x18, 0x18, 0x18, 0x18, 0x00, 0x00, 0x00, 0x00],
    BOMB: [0x00, 0x00, 0x24, 0x18, 0x18, 0x24, 0x00, 0x00],
}


def _load_scores():
    try:
        with open(SCORES) as f:
            return json.loads(f.read())
    except (OSError, ValueError):
        return []


def _save_scores(scores):
    # Written whole beside the old table first, so a stop halfway keeps it.
    try:
        velka._save(SCORES, json.dumps(scores), "_skyfort.tmp")
    except OSError:
        pass


def _title(scores):
    velka.cls()
    centre(3, "S K Y F O R T")
    centre(6, "Hold the fort against the aliens")
    centre(8, "LEFT/RIGHT move  SPACE fires")
    centre(11, "BEST SCORES")
    for i, s in enumerate(scores[:5]):
        centre(13 + i, "%d.  %6d" % (i + 1, s))
    centre(21, "a key starts, BREAK leaves")
    try:
        velka.vgmload(24, "/rom/lib/skyfort/skyfort.vgz")
        velka.vgmplay(24)
    except OSError:
        pass
    k = wait_key()
    velka.vgmstop()
    return k


def _wave(number):
    aliens = []
    for row in range(4):
        for col in range(8):
            aliens.append([4 + col * 4, 3 + row * 2])
    return aliens


def _play():
    score = 0
    lives = 3
    wave = 1
    gun = Sprite(20, 23, GUN)
    while lives > 0:
        velka.cls()
        aliens = _wave(wave)
        gun = Sprite(20, 23, GUN)
        gun.show()
        shot = None
        bombs = []
        dx = 1
        step = 0
        frame = 0
        speed = max(2, 10 - wave)
        while aliens and lives > 0:
            frame += 1
            bits = stick()
            k = velka.get()
            if bits & LEFT or k == 4:
                gun.move(gun.x - 1, 23)
            if bits & RIGHT or k == 2:
                gun.move(gun.x + 1, 23)
            if (bits & FIRE or k == 32) and shot is None:
                shot = Sprite(gun.x, 22, SHOT)
                shot.show()
                play("blip")
            if shot is not None:
                shot.hide()
                shot.y -= 1
                hit = None
                for a in aliens:
                    if a[0] == shot.x and a[1] == shot.y:
                        hit = a
                if hit is not None:
                    aliens.remove(hit)
                    velka.plotchar(hit[0], hit[1], 42)
                    play("boom")
                    score += 10 * wave
                    shot = None
                elif shot.y < 1:
                    shot = None
                else:
                    shot.show()
            for b in bombs[:]:
                b.hide()
                if b.y >= 23:
                    bombs.remove(b)
                    if b.x == gun.x:
                        lives -= 1
                        play("hit")
                    continue
                b.y += 1
                b.show()
            if aliens and rnd(12) == 0 and len(bombs) < 3:
                a = aliens[rnd(len(aliens))]
                if a[1] < 22:
                    b = Sprite(a[0], a[1] + 1, BOMB)
                    b.show()
                    bombs.append(b)
            if frame % speed == 0:
                step += 1
                edge = any(a[0] + dx < 0 or a[0] + dx > 39 for a in aliens)
                for a in aliens:
                    velka.plotchar(a[0], a[1], 32)
                if edge:
                    dx = -dx
                    for a in aliens:
                        a[1] += 1
                else:
                    for a in aliens:
                        a[0] += dx
                glyph = ALIEN_A if step % 2 else ALIEN_B
                for a in aliens:
                    velka.plotchar(a[0], a[1], glyph)
                    if a[1] >= 22:
                        lives = 0
            text(0, 0, "SCORE %-6d  WAVE %-2d  LIVES %d " % (score, wave, lives))
            tick(50)
        if not aliens:
            play("win")
            wave += 1
            score += 100
    play("lose")
    return score


def main():
    # The game needs the 40-column screen; the prompt gets its own width back.
    width = velka.columns()
    if width != 40:
        velka.columns(40)
    velka.pen(1, 0)
    velka.bordercolour(0)
    velka.scroll(False)
    for code, rows in GLYPHS.items():
        velka.defchar(code, rows)
    try:
        while True:
            scores = _load_scores()
            try:
                _title(scores)
                score = _play()
            except KeyboardInterrupt:
                break
            scores = sorted(scores + [score], reverse=True)[:5]
            _save_scores(scores)
            centre(12, "  GAME OVER: %d  " % score)
            wait_key()
    finally:
        for code in GLYPHS:
            velka.resetchar(code)
        velka.vgmstop()
        velka.reset_screen()
        if velka.columns() != width:
            velka.columns(width)
