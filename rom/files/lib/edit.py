# The Python editor behind AC+Z: the editor core edits the text; this module
# adds the owner's keys and the menu (run, save, load, find, go to line, help,
# hex view). What the prompt sets before main(): _kept (what the last run
# kept), _ran (the line of the last error, or None), _open (a file queued to
# run, or None), _note (a note for the status row). What it reads after: _run
# (None, "<string>" to run the text, or the name of a file to run) and _kept;
# _up is set once the editor is on the screen.
import os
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
CTRL_G = 135
CTRL_L = 140
CTRL_O = 143
CTRL_R = 146
CTRL_W = 151

# The message for the status row at the next key wait (shown once).
_msg = None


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


def _load_or_empty(name):
    # True when the file is in the editor; else the editor holds an empty text.
    try:
        _load(name)
        return True
    except (OSError, MemoryError):
        _pane(0, None)
        _kept["name"] = None
        return False


def _save(name):
    _write_whole(name)
    _pane(9, _pane(8)[0], False)
    _kept["name"] = name
    _pane(10, name)


def _write_whole(name):
    # The text goes beside the file first, under a name no file holds yet, and
    # takes its place only once it is whole, so a stop halfway leaves the old
    # file as it was. None: the editor's own text, ending in a line end,
    # written from where it lies, so a long one needs no room for a copy.
    velka._save(name, None, "_EDSAVE.TMP")


def compile_run():
    global _run
    _run = "<string>"
    return True


def _saved(ask=False):
    # True once the text is saved.
    global _msg
    name = _kept.get("name")
    if ask or not name:
        name = _ask("Save", "Save as:", name or "/sd/")
    if not name:
        _msg = " Not saved"
        return False
    try:
        _save(name)
        _msg = " Saved %s" % name
        return True
    except (OSError, ValueError):
        # A name off the card (/rom, a bare word) is refused like one the
        # card refuses: the editor and its text stay.
        _msg = " Not saved"
        return False


def _do_save():
    _saved()


def _do_save_as():
    _saved(True)


def _may_replace(save_then, without):
    # Whether the text may give way to another: it has no changes, it is
    # saved first, or the writer lets the changes go.
    if not _pane(8)[1]:
        return True
    choice = velka._menu("Not saved", [save_then, without, "Keep editing"], "AC+Z keeps it", None)
    if choice == 0:
        return _saved()
    return choice == 1


def _do_load():
    global _msg
    name = _ask("Load", "Load:", "/sd/")
    if not name:
        return
    try:
        folder = os.stat(name)[0] & 0x4000
    except (OSError, ValueError):
        folder = True
    if folder:
        _msg = " Not loaded"  # a name mistyped, or a folder's, costs nothing: the text stays
        return
    if not _may_replace("Save, then load", "Load without saving"):
        return
    if not _load_or_empty(name):
        _msg = " Not loaded"


def _do_find():
    global _msg
    what = _ask("Find", "Find what:", _kept.get("find", ""))
    if not what:
        return
    _kept["find"] = what
    line, column, top = _pane(6)
    found = _pane(21, what, line, column + 1, 1) or _pane(21, what, 0, 0, 1)
    if found is None:
        _msg = " Not found: %s" % what
    else:
        _pane(7, found[0], found[1], -1)


def _do_goto():
    text = _ask("Go to line", "Go to line:", "")
    if text and text.strip().isdigit():
        _pane(7, max(0, int(text) - 1), 0, 11)


def _aside(show):
    # Another screen stands in for the editor's until a key.
    _pane(22, False)
    velka.cls()
    try:
        show()
        print("\n-- a key goes back to the editor --", end="")
        velka.getkey()
    except KeyboardInterrupt:
        pass
    _pane(22, True)


def _do_help():
    _aside(lambda: velka.rom_import("pyhelp").help("editor.keys"))


def _do_hex():
    _pane(22, False)
    velka._view(_kept.get("name") or "<string>", _pane(3), "hex")
    _pane(22, True)


def _do_new():
    if not _may_replace("Save, then start anew", "Start anew without saving"):
        return
    _pane(0, None)
    _kept["name"] = None


# The menu's items and what each does; a function that gives True leaves.
MENU = (
    ("Run", compile_run),
    ("Save        CTRL+O", _do_save),
    ("Save as", _do_save_as),
    ("Load        CTRL+R", _do_load),
    ("Find        CTRL+W", _do_find),
    ("Go to line  CTRL+L", _do_goto),
    ("Help        CTRL+G", _do_help),
    ("Hex view", _do_hex),
    ("New", _do_new),
)
KEYS = {CTRL_O: _do_save, CTRL_R: _do_load, CTRL_W: _do_find, CTRL_L: _do_goto, CTRL_G: _do_help}


def _choose():
    choice = velka._menu("Editor", [item[0] for item in MENU], "AC+Z closes", None)
    if choice is None:
        return False
    return MENU[choice][1]()


def main():
    global _run, _up, _kept, _msg
    _run = None
    _msg = _note
    if not isinstance(_kept, dict) or not _pane(17):
        _kept = {"name": None}
        _pane(0, None)
    if _open:
        # A file queued by the text editor's Run runs at once; it stays in the
        # editor, so the next AC+Z shows it at the line of an error.
        _load_or_empty(_open)
        _run = _open
        # What the program prints starts below the prompt it was run from.
        if velka.cursor()[0]:
            print()
        return
    _pane(23, True)
    _pane(22, True)
    if _ran:
        _pane(7, _ran - 1, 0, 11)
    _pane(11)
    _up = True
    try:
        while True:
            _pane(12, _msg)
            _msg = None
            _pane(13)
            try:
                k = velka.getkey()
            except KeyboardInterrupt:
                k = BREAK
            if k == AC_Z:
                break
            if k == MENU_KEY or k == BREAK:
                done = _choose()
                _pane(11)
                if done:
                    break
            elif k in KEYS:
                KEYS[k]()
                _pane(11)
            else:
                _pane(14, k)
    finally:
        _pane(22, False)
        velka.cls()
