# settime(): sets the machine's clock to UTC from the modem's date and time or,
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
    # The modem's text: month/day/year hour:minute:second, "am" or "pm", then
    # "utc" (for example "12/16/2026 9:25:00pm utc").
    text = velka._modemclock().lower()
    numbers = []
    n = ""
    for c in text + " ":
        if c.isdigit():
            n += c
        elif n:
            numbers.append(int(n))
            n = ""
    if len(numbers) < 6 or "utc" not in text:
        return None
    month, day, year, h, m, s = numbers[:6]
    if "pm" in text:
        h = h % 12 + 12
    elif "am" in text:
        h = h % 12
    else:
        return None
    return day, month, year, h, m, s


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
