# help: the machine's manual. help(name) or help(object) shows one topic,
# help() browses every topic under its section.
import velka

FOLDER = "/rom/lib/pyhelp/help/"
BREAK_KEY = 24
RETURN_KEY = 13
CTRL_W = 151


def _index():
    # [(section, names, title)], sections as entries with names None
    entries = []
    with open(FOLDER + "index") as f:
        for line in f.read().split("\n"):
            if not line:
                continue
            if line[0] == "=":
                entries.append((line[1:], None, None))
            elif "\t" in line:
                names, title = line.split("\t", 1)
                entries.append((None, names.split(), title))
    return entries


def _topic(name):
    for section, names, title in _index():
        if names and name in names:
            return names[0]
    return None


def _name_of(thing):
    if isinstance(thing, str):
        return thing
    name = getattr(thing, "__name__", None)
    if name is None:
        name = type(thing).__name__
    if thing is not velka and getattr(velka, name, None) is thing:
        return "velka." + name
    return name


def _key():
    try:
        return velka.getkey()
    except KeyboardInterrupt:
        return BREAK_KEY


def _rows():
    return 24


def _wrap(line, width, pad=None):
    # The line in pieces of at most width characters, broken at spaces; the
    # pieces after the first are indented by pad (the line's own indent).
    if pad is None:
        pad = len(line) - len(line.lstrip(" "))
    if pad > width // 2:
        pad = 0
    out = []
    while len(line) > width:
        cut = line.rfind(" ", pad + 1, width + 1)
        if cut <= pad:
            cut = width
        out.append(line[:cut].rstrip(" "))
        line = " " * pad + line[cut:].lstrip(" ")
    out.append(line)
    return out


MORE = " more: a key  stop: RETURN "


def _more():
    # Asks on the cursor's row, then clears it: the topic goes on there, or
    # the prompt comes back there when the reader stops.
    row = velka.cursor()[1]
    print(MORE, end="")
    k = _key()
    velka.locate(0, row)
    print(" " * len(MORE), end="")
    velka.locate(0, row)
    return k


def _page(text):
    # True when the reader stopped it before its end.
    width = velka.columns() - 1
    shown = 0
    for line in text.split("\n"):
        for piece in _wrap(line, width):
            if shown == _rows() - 1:
                k = _more()
                if k in (RETURN_KEY, BREAK_KEY):
                    return True
                shown = 0
            print(piece)
            shown += 1
    return False


def _owners(thing, name):
    # The loaded modules that hold thing under its own name: help(time.sleep)
    # finds time, help(game.Shape) game.
    import sys
    for m, mod in list(sys.modules.items()):
        try:
            held = m != "__main__" and mod is not thing and getattr(mod, name, None) is thing
        except Exception:
            held = False  # a module's own __getattr__ that fails holds nothing here
        if held:
            yield m


def help(thing=None):
    if thing is None:
        _browse()
        return
    name = _name_of(thing)
    topic = _topic(name)
    if topic is None and not isinstance(thing, str) and "." not in name:
        # A function or class of a module: its own topic, else its module's.
        for m in _owners(thing, name):
            topic = _topic(m + "." + name) or _topic(m)
            if topic:
                break
    if topic is None:
        print("No help on %s; help() lists it all." % name)
        return
    _read(topic)


def _read(topic):
    with open(FOLDER + topic + ".txt") as f:
        return _page(f.read())


def _show(rows_of, top, at, rows, width):
    # rows_of: [(entry, text)], one per screen row; the entry's rows are lit.
    velka.cls()
    for i in range(top, min(top + rows, len(rows_of))):
        velka.locate(0, i - top)
        lit = rows_of[i][0] == at and at is not None
        if lit:
            velka.reverse()
        print(rows_of[i][1], end="")
        if lit:
            velka.normal()
    velka.locate(0, rows)
    print(" RETURN read  CTRL+W find  BREAK leave"[:width], end="")


def _browse():
    entries = []  # (topic or None for a section, text)
    for section, names, title in _index():
        if section is not None:
            entries.append((None, section))
        else:
            entries.append((names[0], " %-14s %s" % (names[0], title)))
    width = velka.columns() - 1
    rows_of = []  # (entry number, one screen row of its text)
    first_row = []
    for n in range(len(entries)):
        first_row.append(len(rows_of))
        for piece in _wrap(entries[n][1], width, 16):
            rows_of.append((n, piece))
    rows = 23
    at = 1 if len(entries) > 1 else 0
    top = 0
    scroll = velka.scroll()
    velka.scroll(False)
    try:
        while True:
            start = first_row[at]
            end = first_row[at + 1] - 1 if at + 1 < len(entries) else len(rows_of) - 1
            if start < top:
                top = start
            if end >= top + rows:
                top = end - rows + 1
            _show(rows_of, top, at, rows, width)
            k = _key()
            if k == BREAK_KEY:
                break
            if k == 1 or k == 3:
                step = -1 if k == 1 else 1
                i = at + step
                while 0 <= i < len(entries) and entries[i][0] is None:
                    i += step
                if 0 <= i < len(entries):
                    at = i
            elif k == RETURN_KEY and entries[at][0]:
                velka.cls()
                velka.scroll(True)
                # A topic read to its end waits for a key before the list
                # comes back; one the reader stopped goes back at once.
                if not _read(entries[at][0]):
                    print(MORE, end="")
                    _key()
                velka.scroll(False)
            elif k == CTRL_W:
                velka.locate(0, rows)
                print(" " * width, end="")
                velka.locate(0, rows)
                word = velka._input("help", " Find: ", "", None, None)
                if word:
                    found = [i for i in range(len(entries)) if entries[i][0] and word in entries[i][1]]
                    after = [i for i in found if i > at]
                    if found:
                        at = (after or found)[0]
                    else:
                        velka.locate(0, rows)
                        print((" Not found: " + word + " " * width)[:width], end="")
                        _key()
            elif 32 < k < 127:
                c = chr(k).lower()
                for i in list(range(at + 1, len(entries))) + list(range(0, at + 1)):
                    t = entries[i][0]
                    if t and t.lower().startswith(c):
                        at = i
                        break
    finally:
        velka.scroll(scroll)
        velka.cls()
