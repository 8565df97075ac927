# The hex editor on a file of /sd, /net or /rom; the screen comes back after,
# in either width (in 80 columns the video board keeps it meanwhile).
import velka


def hexedit(path):
    width = velka.columns()
    block = None
    try:
        block = velka.saveblock(0, 0, width, 25)
    except MemoryError:
        pass  # no room to keep it: the screen is cleared after instead
    at = velka.cursor()
    try:
        velka._hexedit(path)
    finally:
        velka.columns(width)
        if block is not None:
            velka.restoreblock(0, 0, width, 25, block)
        elif width == 80:
            velka.cls()
        velka.locate(at[0], at[1])
