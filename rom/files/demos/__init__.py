# The demos: demos.menu() lists them and asks which to run; demos.run(name)
# runs one. BREAK stops a demo and brings the prompt back. A demo leaves the
# heap as it found it: the modules it brought in go again when it ends, however
# it ends, and a collection gives their room back.
import gc
import sys
import velka

NAMES = ("starfield", "bounce", "clock", "life", "spiral", "round", "catch", "sky", "bach")


def _forget(before):
    # Every module the demo imported, and its name on this package.
    here = globals()
    for key in list(sys.modules):
        if key not in before:
            module = sys.modules.pop(key)
            leaf = key[6:] if key.startswith("demos.") else None
            if leaf and here.get(leaf) is module:
                del here[leaf]


def run(name):
    before = set(sys.modules)
    # The demos draw on the 40-column screen; the prompt gets its own width
    # back after.
    width = velka.columns()
    try:
        if width != 40:
            velka.columns(40)
        package = __import__("demos." + name)
        getattr(package, name).main()
    except KeyboardInterrupt:
        pass
    finally:
        package = None
        # a second BREAK while tidying up does not leave the demo behind
        while True:
            try:
                velka.shush()
                velka.reset_screen()
                if velka.columns() != width:
                    velka.columns(width)
                _forget(before)
                gc.collect()
                break
            except KeyboardInterrupt:
                pass


def menu():
    velka.cls()
    print("DEMOS\n")
    for i, name in enumerate(NAMES):
        print(" %d  %s" % (i + 1, name))
    print()
    answer = input("Which? ").strip()
    if not answer:
        return
    if answer.isdigit() and 1 <= int(answer) <= len(NAMES):
        answer = NAMES[int(answer) - 1]
    if answer not in NAMES:
        print("No demo called %s." % answer)
        return
    run(answer)
