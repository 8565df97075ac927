# settime(): sets the machine's clock from the modem's date and time or,
# failing that, from the Date header of a web server's answer.
import velka

HOST = "example.com"
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def _from_date_header(text):
    # "Tue, 15 Nov 1994 08:12:31 GMT"
    parts = text.replace(",", " ").split()
    day, month, year = int(parts[1]), MONTHS.index(parts[2]) + 1, int(parts[3])
    h, m, s = [int(x) for x in parts[4].split(":")]
    return day, month, year, h, m, s


def _from_web(host):
    import net
    with net.connect(host, 80) as c:
        c.send("HEAD / HTTP/1.0\r\nHost: %s\r\n\r\n" % host)
        for line in c.lines():
            if not line:
                break
            if line.lower().startswith("date:"):
                return _from_date_header(line[5:].strip())
    raise OSError(5, "no date from " + host)


def _from_modem():
    # The modem's text holds the date and time as numbers: day/month/year or
    # year-month-day, then hh:mm:ss.
    text = velka._modemclock()
    digits = []
    n = ""
    for c in text + " ":
        if c.isdigit():
            n += c
        elif n:
            digits.append(int(n))
            n = ""
    if len(digits) < 6:
        return None
    a, b, c, h, m, s = digits[:6]
    if a > 31:
        return c, b, a, h, m, s
    if c > 31:
        return a, b, c, h, m, s
    return None


def settime(host=HOST):
    fields = None
    try:
        fields = _from_modem()
    except OSError:
        pass
    if fields is None:
        fields = _from_web(host)
    day, month, year, h, m, s = fields
    velka.setdate(day, month, year)
    velka.settime(h, m, s)
    return fields
