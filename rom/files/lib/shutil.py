# Copying and moving files.
import os


def copyfileobj(src, dst, length=512):
    while True:
        piece = src.read(length)
        if not piece:
            return
        dst.write(piece)


def copyfile(src, dst):
    with open(src, "rb") as a:
        with open(dst, "wb") as b:
            copyfileobj(a, b)
    return dst


def move(src, dst):
    # On one drive the file takes an existing dst's place in one step, so
    # nothing is lost if the machine stops halfway.
    try:
        os.replace(src, dst)
    except OSError:
        copyfile(src, dst)
        os.remove(src)
    return dst
