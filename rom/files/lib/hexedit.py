# The hex editor on a file of /sd, /net or /rom; the screen comes back after.
import velka


def hexedit(path):
    wide = velka.columns() == 80
    block = None if wide else velka.saveblock(0, 0, 40, 25)
    at = velka.cursor()
    try:
        velka._hexedit(path)
    finally:
        if block is not None:
            velka.columns(40)
            velka.restoreblock(0, 0, 40, 25, block)
            velka.locate(at[0], at[1])
