# more(path): pages through a text file. In 40 columns the machine's text
# pager shows it; in 80 columns this pager does, on the first 32 KB.
import velka

LIMIT_KB = 32


def more(path):
    if velka.columns() == 40 and hasattr(velka, "_more"):
        velka._more(path)
        return
    with open(path, "rb") as f:
        data = f.read(LIMIT_KB * 1024 + 1)
    title = path
    if len(data) > LIMIT_KB * 1024:
        data = data[: LIMIT_KB * 1024]
        title = "%s (first %d KB)" % (path, LIMIT_KB)
    width = velka.columns()
    lines = []
    for line in data.decode("utf-8", "replace").replace("\r", "").split("\n"):
        while len(line) > width:
            lines.append(line[:width])
            line = line[width:]
        lines.append(line)
    rows = 23
    pages = max(1, (len(lines) + rows - 1) // rows)
    page = 0
    scroll = velka.scroll()
    velka.scroll(False)
    try:
        while True:
            velka.cls()
            velka.reverse()
            print(title[: width - 1])
            velka.normal()
            for i, line in enumerate(lines[page * rows:(page + 1) * rows]):
                velka.locate(0, i + 1)
                print(line, end="")
            velka.locate(0, 24)
            velka.reverse()
            last = " (end)" if page == pages - 1 else ""
            print((" PAGE %d%s  SPACE more  BACKSPACE back  BREAK leave" % (page + 1, last))[: width - 1], end="")
            velka.normal()
            try:
                k = velka.getkey()
            except KeyboardInterrupt:
                break
            if k == 8 and page > 0:
                page -= 1
            elif k != 8:
                if page == pages - 1:
                    break
                page += 1
    finally:
        velka.scroll(scroll)
        velka.cls()
