# Dialogs for programs: a list to choose from, a file picker and a question,
# drawn by the machine's own dialog kit. Each gives None when given up.
import velka


def menu(title, items, foot="AC+Z closes"):
    return velka._menu(title, list(items), foot, None)


def pick_file(title, save=False, name="", path=None):
    return velka._pick_file(title, save, name, path, None)


def ask(title, prompt, text=""):
    return velka._input(title, prompt, text, "RETURN keeps it  AC+Z cancels", None)
