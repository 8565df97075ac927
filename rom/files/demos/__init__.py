# The demos: demos.menu() lists them and asks which to run; demos.run(name)
# runs one. BREAK stops a demo and brings the prompt back.
import velka

NAMES = ("starfield", "bounce", "clock", "life", "spiral", "round", "catch", "sky", "bach")


def run(name):
    package = __import__("demos." + name)
    demo = getattr(package, name)
    try:
        demo.main()
    except KeyboardInterrupt:
        pass
    finally:
        velka.shush()
        velka.reset_screen()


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
