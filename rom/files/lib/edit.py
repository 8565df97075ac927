# The Python editor behind AC+Z: the editor core edits the text; this module
# adds the menu (run, save, load, find, go to line, help, hex view). What the
# prompt sets before main(): _kept (what the last run kept), _ran (the line of
# the last error, or None), _open (a file to open, or None), _note (a note for
# the status row). What it reads after: _run (None, or "<string>" to run the
# text) and _kept; _up is set once the editor is on the screen.
import velka

ROOM = " Little memory left: save your work"
_kept = None
_ran = None
_open = None
_note = None
_run = None
_up = None

MENU_KEY = 14
AC_Z = 29
BREAK = 24
ITEMS = ("Run", "Save", "Save as", "Load", "Find", "Go to line", "Help", "Hex view", "New")


def _pane(*args):
    return velka._pane(*args)


def _ask(title, prompt, text=""):
    return velka._input(title, prompt, text, "RETURN keeps it  AC+Z cancels", None)


def _load(name):
    with open(name, "rb") as f:
        if not _pane(0, name):
            raise MemoryError
        while True:
            piece = f.read(512)
            if not piece:
                break
            if _pane(1, piece) != 0:
                _pane(0, None)
                raise MemoryError
    _pane(2)
    _kept["name"] = name


def _save(name):
    text = bytes(_pane(3))
    if not text.endswith(b"\n"):
        text += b"\n"
    with open(name, "wb") as f:
        f.write(text)
    modified = _pane(8)
    _pane(9, modified[0], False)
    _kept["name"] = name
    _pane(10, name)


def _status(text):
    _pane(12, text)


def _choose():
    global _run
    choice = velka._menu("Editor", list(ITEMS), "AC+Z closes", None)
    _pane(11)
    if choice is None:
        return False
    item = ITEMS[choice]
    if item == "Run":
        _run = "<string>"
        return True
    if item == "Save" or item == "Save as":
        name = _kept.get("name")
        if item == "Save as" or not name:
            name = _ask("Save", "Save as:", name or "/sd/")
            _pane(11)
        if not name:
            _status(" Not saved")
            return False
        try:
            _save(name)
            _status(" Saved %s" % name)
        except OSError:
            _status(" Not saved")
    elif item == "Load":
        name = _ask("Load", "Load:", "/sd/")
        if name:
            try:
                _load(name)
            except (OSError, MemoryError):
                _pane(0, None)
                _status(" Not loaded")
        _pane(11)
    elif item == "Find":
        what = _ask("Find", "Find what:", _kept.get("find", ""))
        _pane(11)
        if what:
            _kept["find"] = what
            line, column, top = _pane(6)
            found = _pane(21, what, line, column + 1, 1)
            if found is None:
                _status(" Not found: %s" % what)
            else:
                _pane(7, found[0], found[1], -1)
                _pane(11)
    elif item == "Go to line":
        text = _ask("Go to line", "Line:", "")
        _pane(11)
        if text and text.strip().isdigit():
            _pane(7, max(0, int(text) - 1), 0, 10)
            _pane(11)
    elif item == "Help":
        _pane(22, False)
        velka.cls()
        velka.rom_import("pyhelp").help("editor")
        velka.getkey()
        _pane(22, True)
        _pane(11)
    elif item == "Hex view":
        _pane(22, False)
        velka._view(_kept.get("name") or "<string>", bytes(_pane(3)), "hex")
        _pane(22, True)
        _pane(11)
    elif item == "New":
        _pane(0, None)
        _kept["name"] = None
        _pane(11)
    return False


def main():
    global _run, _up, _kept
    _run = None
    if not isinstance(_kept, dict) or not _pane(17):
        _kept = {"name": None}
        _pane(0, None)
        if _open:
            try:
                _load(_open)
            except (OSError, MemoryError):
                _pane(0, None)
    _pane(23, True)
    _pane(22, True)
    if _ran:
        _pane(7, _ran - 1, 0, 10)
    _pane(11)
    if _note:
        _status(_note)
    _up = True
    try:
        while True:
            _pane(13)
            try:
                k = velka.getkey()
            except KeyboardInterrupt:
                k = BREAK
            if k == AC_Z:
                break
            if k == MENU_KEY:
                if _choose():
                    break
                continue
            _pane(14, k)
    finally:
        _pane(22, False)
        velka.cls()
