# ntptime from /rom reads the modem's clock text the way the modem writes it
# (month/day/year, a 12-hour time with am or pm, UTC) and sets the machine's
# date and time from it; a text it cannot read gives None.
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, "fixtures/fakevelka")
sys.path.insert(0, "../../../rom/files/lib")
import velka
import ntptime

for text in ("12/16/2026 9:25:07pm utc", "1/2/2027 12:00:00am utc", "7/4/2030 12:30:59pm utc",
             "2/29/2028 11:59:59AM UTC"):
    velka.TEXT = text
    velka.calls[:] = []
    print(ntptime.settime(), velka.calls)

for text in ("", "12/16/2026 9:25 utc", "12/16/2026 9:25:07 utc", "12/16/2026 9:25:07pm"):
    velka.TEXT = text
    print(repr(text), ntptime._from_modem())
