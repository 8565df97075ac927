# Copying and moving files.
import os


class SameFileError(OSError):
    pass


def _whole(path):
    # The path as one drive sees it: from the root, without . and .., and in
    # small letters, since the card takes a name written in either case.
    if not path.startswith("/"):
        path = os.getcwd() + "/" + path
    parts = []
    for part in path.split("/"):
        if part == "..":
            if parts:
                parts.pop()
        elif part and part != ".":
            parts.append(part)
    return "/" + "/".join(parts).lower()


def copyfileobj(src, dst, length=512):
    while True:
        piece = src.read(length)
        if not piece:
            return
        dst.write(piece)


def copyfile(src, dst):
    # Opening dst for writing empties it, so a copy onto the file itself
    # would lose it.
    if _whole(src) == _whole(dst):
        raise SameFileError("%r and %r are the same file" % (src, dst))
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
