#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into the folders beside this script.

Run by hand after a fuzz build (./dev.sh fuzz), from anywhere:

    tests/fuzz/seeds/make_seeds.py BUILD_FOLDER [group...]

(groups: terminal transfer tnfs modem video sound line_files; all by default).

Each seed is a real example of what its parser meets, in the layout its
target reads (the first byte holds the target's options):
  - terminal: what bulletin boards send (VT52, ANSI 80 with colours and
    queries, PETSCII), with the Telnet negotiation of a real server;
  - transfer: the byte streams of the lrzsz senders (sx, sb) for XMODEM with
    a checksum and with CRC, XMODEM-1K and a YMODEM batch of two files;
  - tnfs: the replies of the project's TNFS test server (tests/peers) to the
    requests the client makes in the target, found by running the target with
    VELKA_FUZZ_TRACE until it asks for nothing more;
  - modem: the firmware's command sessions and calls with Telnet servers;
  - video_link, sound_link: frames as the firmware sends them, with a real
    song from /rom for the sound board;
  - line_files: netconnect.ini, PHONE.TRM and TIMEZONE.TXT as the machine
    writes them and as people edit them.
The script language's seeds are the end-to-end scripts in tests/scripts.
"""

import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "peers"))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def frame(kind, payload=b""):
    body = bytes([0x5C, kind, len(payload)]) + bytes(payload)
    return body + bytes([(-sum(body)) & 0xFF])


# ---- Terminal ------------------------------------------------------------------

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TELNET_OPENING = bytes([IAC, DO, 24, IAC, DO, 31, IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3]) + \
    bytes([IAC, SB, 24, 1, IAC, SE])


def terminal_seeds():
    esc = b"\x1b"
    vt52 = (b"Welcome to the board\r\n" + esc + b"H" + esc + b"J" + esc + b"Y" + bytes([32 + 3, 32 + 5]) +
            b"Main menu" + esc + b"Y" + bytes([32 + 5, 32 + 5]) + b"[M]essages [F]iles [G]oodbye" +
            esc + b"F" + b"lqqqk" + esc + b"G" + b"\r\n" + esc + b"K" + b"Choice: " + esc + b"7" +
            esc + b"A" + esc + b"C" + esc + b"8" + esc + b"I" + b"\x07\x08\x09x\r\n" + esc + b"Z")
    write("terminal_fuzz", "vt52_menu", bytes([0x04]) + vt52)

    csi = esc + b"["
    ansi = (csi + b"2J" + csi + b"H" + csi + b"1;37;44m" + b" ANSI BOARD " + csi + b"0m\r\n" +
            csi + b"31mred " + csi + b"32mgreen " + csi + b"1;33myellow " + csi + b"0;7mreverse" +
            csi + b"0m\r\n" + csi + b"92;103mbright" + csi + b"39;49m" + csi + b"5;10H" + b"here" +
            csi + b"6n" + csi + b"5n" + csi + b"c" + csi + b"18t" + csi + b"s" + csi + b"10B" +
            csi + b"u" + csi + b"3;20r" + csi + b"20;1H" + b"\r\n\r\n" + csi + b"r" + csi + b"2L" +
            csi + b"M" + csi + b"4@" + csi + b"2P" + csi + b"K" + csi + b"1J" + csi + b"?1h" +
            csi + b"?1l" + bytes(range(0xB0, 0xE0)) + b"\r\n" + b"\xc9" + b"\xcd" * 20 + b"\xbb\r\n")
    write("terminal_fuzz", "ansi_screen", bytes([0x01]) + ansi)
    write("terminal_fuzz", "ansi_telnet", bytes([0x05]) + TELNET_OPENING + ansi[:120] +
          bytes([IAC, IAC, IAC, DONT, 31, IAC, WONT, 1, IAC, SB, 31, 0, 80, 0, 24, IAC, SE]))
    # More parameters than the four kept: the fifth one's digits are dropped.
    write("terminal_fuzz", "ansi_five_parameters", bytes([0x01]) + csi + b"0;1;31;42;5m" + b"art" +
          csi + b"1;2;3;4;5;6;7H" + b"x")

    petscii = (b"\x93\x0e" + b"\x05WELCOME\x0d" + b"\x1c\x12 RED \x92\x1e GREEN \x9f CYAN\x0d" +
               b"\x11\x11\x1d\x1d\x9d\x91\x13\x14\x94" + bytes(range(0xA0, 0xC0)) + b"\x0d" +
               b"\x8e" + bytes(range(0xC0, 0xFF)) + b"\x0d\x8d\x90\x81\x95\x96\x97\x98\x99\x9a\x9b" +
               b"\x9c\x9e\x1f\x07")
    write("terminal_fuzz", "petscii_screen", bytes([0x02]) + petscii)
    write("terminal_fuzz", "petscii_status_telnet", bytes([0x16]) + TELNET_OPENING + petscii)


# ---- Transfers -------------------------------------------------------------------

SOH, STX, EOT, ACK, NAK, CAN = 1, 2, 4, 6, 21, 24


def read_exact(pipe, n, timeout=10.0):
    data = b""
    while len(data) < n:
        ready, _, _ = select.select([pipe], [], [], timeout)
        if not ready:
            raise RuntimeError("the sender went quiet")
        chunk = os.read(pipe.fileno(), n - len(data))
        if not chunk:
            raise RuntimeError("the sender ended")
        data += chunk
    return data


def capture_sender(command, crc, batch):
    """Everything the lrzsz sender writes while a willing receiver takes it."""
    sender = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    stream = b""
    ask = b"C" if crc else bytes([NAK])
    try:
        sender.stdin.write(ask)
        sender.stdin.flush()
        while True:
            b = read_exact(sender.stdout, 1)
            stream += b
            if b[0] in (SOH, STX):
                size = 1024 if b[0] == STX else 128
                block = read_exact(sender.stdout, 2 + size + (2 if crc else 1))
                stream += block
                answer = bytes([ACK])
                if batch and block[0] == 0:
                    if block[2] == 0:  # the empty header ends the batch
                        sender.stdin.write(answer)
                        sender.stdin.flush()
                        break
                    answer += b"C"
                sender.stdin.write(answer)
                sender.stdin.flush()
            elif b[0] == EOT:
                sender.stdin.write(bytes([ACK]) + (b"C" if batch else b""))
                sender.stdin.flush()
                if not batch:
                    break
    finally:
        sender.stdin.close()
        sender.wait(timeout=10)
    return stream


def transfer_seeds():
    work = tempfile.mkdtemp(prefix="velka-seeds-")
    try:
        text = os.path.join(work, "NOTES.TXT")
        with open(text, "wb") as f:
            f.write(b"".join(b"line %d of the notes\r\n" % i for i in range(150)))
        small = os.path.join(work, "HELLO.PY")
        with open(small, "wb") as f:
            f.write(b'print("hello")\n')
        # Byte 0: bits 0-1 protocol (0 XMODEM, 1 XMODEM-1K, 3 YMODEM), bit 3 CRC-16.
        write("transfer_fuzz", "xmodem_sum", bytes([0x00]) + capture_sender(["sx", "-q", text], False, False))
        write("transfer_fuzz", "xmodem_crc", bytes([0x08]) + capture_sender(["sx", "-q", text], True, False))
        write("transfer_fuzz", "xmodem_1k", bytes([0x09]) + capture_sender(["sx", "-q", "-k", text], True, False))
        write("transfer_fuzz", "ymodem_batch",
              bytes([0x0B]) + capture_sender(["sb", "-q", text, small], True, True))
    finally:
        shutil.rmtree(work)


# ---- TNFS --------------------------------------------------------------------------

def tnfs_seed(build, name, packet_max, rounds):
    import tnfs_server
    target = os.path.join(build, "tests", "fuzz", "tnfs_fuzz")
    template = tempfile.mkdtemp(prefix="velka-seeds-")
    work = tempfile.mkdtemp(prefix="velka-seeds-")
    try:
        with open(os.path.join(template, "A.TXT"), "wb") as f:
            f.write(b"".join(b"line %d: the quick brown fox\r\n" % i for i in range(60)))
        with open(os.path.join(template, "B.TXT"), "wb") as f:
            f.write(b"host=tnfs.example\nport=16384\n")
        with open(os.path.join(SOURCE, "rom", "files", "lib", "petscii", "petscii.chr"), "rb") as f:
            chars = f.read()
        with open(os.path.join(template, "C.CHR"), "wb") as f:
            f.write(chars[:8 * 96])
        with open(os.path.join(template, "F"), "wb") as f:
            f.write(b"to be renamed\n")
        head = bytes([packet_max - 1, rounds])
        replies = b""
        asked = -1
        for _ in range(400):
            seed = os.path.join(work, "seed")
            trace = os.path.join(work, "trace")
            with open(seed, "wb") as f:
                f.write(head + replies)
            if os.path.exists(trace):
                os.remove(trace)
            subprocess.run([target, seed], env=dict(os.environ, VELKA_FUZZ_TRACE=trace),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with open(trace) as f:
                requests = [bytes.fromhex(line.strip()) for line in f if line.strip()]
            if len(requests) == asked:
                break
            asked = len(requests)
            root = os.path.join(work, "root")
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(template, root)
            server = tnfs_server.Server(root)
            replies = b""
            for request in requests:
                _, answers = server.serve(request)
                replies += b"".join(answers)
        write("tnfs_fuzz", name, head + replies)
    finally:
        shutil.rmtree(template)
        shutil.rmtree(work)


def tnfs_seeds(build):
    tnfs_seed(build, "list", 255, 0x01)
    tnfs_seed(build, "read_file", 255, 0x02)
    tnfs_seed(build, "lines_and_font", 64, 0x04)
    tnfs_seed(build, "write_file", 255, 0x08)
    tnfs_seed(build, "folders", 16, 0x10)
    tnfs_seed(build, "copy", 255, 0x20)
    tnfs_seed(build, "two_handles", 100, 0x40)
    tnfs_seed(build, "everything", 255, 0x7F)


# ---- Modem ---------------------------------------------------------------------------

def pieces(*parts):
    """(tag, bytes) pairs as the modem target reads them, long ones split."""
    out = b""
    for tag, data in parts:
        for at in range(0, max(len(data), 1), 255):
            chunk = data[at:at + 255]
            out += bytes([tag, len(chunk)]) + chunk
    return out


def modem_seeds():
    firmware, remote, read = 0, 1, 2
    setup = [(firmware, b"ATH\rATE1F4\r"), (read, b""), (firmware, b"AT\r"), (read, b"AT&S41=\"ANSI\"\r"),
             (read, b"ATI2\r"), (read, b"ATI3\rATI6\rATI7\r"), (read, b"ATW\r"),
             (read, b'ATW"home,secret,1.2.3.4,255.255.255.0,1.2.3.1,1.2.3.1"\r'), (read, b"AT&W\rATI9\r"),
             (read, b'AT+PING"example.net"\r')]
    write("modem_fuzz", "setup", pieces(*setup))
    packet = b"\x00\x00\x01\x00\x02\x01/\x00\x00\x00"  # a TNFS MOUNT
    crc = 0
    for b in packet:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    session = [(read, b"ATE0V1X1Q0F3S40=255S45=0\r"), (read, b'ATC"tnfs.example:16384"\r'),
               (read, b"ATS42=%dT%d\r" % (crc, len(packet)) + packet),
               (remote, b"\x34\x12\x01\x00\x00\x02\x01\xe8\x03"), (read, b"\x11"), (read, b"\x11"),
               (read, b"ATL0\r"), (255, b""), (read, b"\x11"), (read, b"ATH1\rATE1F4\r")]
    write("modem_fuzz", "packet_call", pieces(*session))
    telnet = [(read, b'AT&S41="ANSI"\r'), (read, b'ATDT"bbs.example:23"\r'), (read, b""),
              (remote, TELNET_OPENING + b"Welcome\r\n" + bytes([IAC, IAC, IAC, WONT, 1])),
              (firmware, b"hello\r" + bytes([255])), (remote, bytes([IAC, DO, 1, IAC, SB, 1, 1, IAC, SE])),
              (firmware, b"+++"), (read, b"ATO\r"), (remote, b"bye\r\n"), (255, b"")]
    write("modem_fuzz", "telnet_call", pieces(*telnet))
    raw = [(read, b'ATD"bbs.example:6400"\r'), (read, b""), (remote, b"WELCOME TO THE TEST BOARD\r\n"),
           (firmware, b"dir\r"), (remote, b"YOU SAID DIR\r\n"), (firmware, b"+++"), (read, b"ATH\r")]
    write("modem_fuzz", "raw_call", pieces(*raw))


# ---- Boards ------------------------------------------------------------------------------

def video_seeds():
    text = [frame(0x10, [0x20]), frame(0x20, [0x1E]), frame(0x05, [0, 0]),
            frame(0x01, [0, 0] + list(b"READY.")), frame(0x02, [0, 0] + [0x1E] * 6),
            frame(0x04, [ord("A")]), frame(0x14, [5, 0, 30]), frame(0x15), frame(0x40, [1]),
            frame(0x41), frame(0x43, [2]), frame(0x44, [1]), frame(0x45), frame(0x11, [1]), frame(0x11, [0]),
            frame(0x12, [1]), frame(0x06), frame(0x03), frame(0x21, [1]), frame(0x22, [0, 0, 1, 1, 1]),
            frame(0x23, [2, 2, 10, 3, 1]), frame(0x71, [0, 10, ord("*"), 20]),
            frame(0x72, [0, 0, 5, 5, 10, 3]), frame(0x73, [1, 1, 6, 2, ord("a"), ord("z")]),
            frame(0x77, [2, 5, 1]), frame(0x78, [2, 5, 0xFF, 1]), frame(0x30, [1]), frame(0x31),
            frame(0x33), frame(0x34, [0]), frame(0x16, [1, 10]), frame(0x16, [0, 0])]
    write("video_link_fuzz", "text_screen", bytes([0x11]) + b"".join(text))
    graphics = [frame(0x24, [0, 0, 4] + [0x00, 0x00, 0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F]),
                frame(0x25, [0, 1, 1, 2]), frame(0x26, [5]), frame(0x13, [1]), frame(0x27, [0x1B]),
                frame(0x28, [0, 0, 4, 4, 0x1B]), frame(0x29, [0, 0, 1, 2, 3, 0]), frame(0x2A, [0, 3, 0x12, 0x34, 0x56]),
                frame(0x2B, [0, 16, 31, 2, 0]), frame(0x2C, [1, 1]), frame(0x50, [10, 10, 1]),
                frame(0x51, [0, 0, 79, 49, 1]), frame(0x52, [40, 25, 20, 10, 1]), frame(0x53, [5, 5, 1]),
                frame(0x54, [3, 10, 10, 60, 10, 30, 40, 1]), frame(0x60, [65, 0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0]),
                frame(0x61, [65]), frame(0x62, [1] + [0xAA, 0x55] * 4), frame(0x63, [1]),
                frame(0x64, [32, 2] + [0xFF] * 16), frame(0x65, [0, 1] + [0x0F] * 8), frame(0x66, [0, 65, 66, 1]),
                frame(0x70, [3, 3, 65]), frame(0x32, [0, 65, 4])]
    write("video_link_fuzz", "graphics", bytes([0x01]) + b"".join(graphics))
    sprites = [frame(0x79, [0, 0, 16] + [0xF0] * 16), frame(0x7A, [0, 0, 0, 2, 2, 1]),
               frame(0x7B, [0, 0, 100, 0, 80]), frame(0x7C, [0, 0, 50, 0, 60]), frame(0x7D, [0, 1, 0xFF, 2, 0]),
               frame(0x7E, [0, 0, 1, 4]), frame(0x7F, [1, 0xFF]), frame(0x2D, [0, 1]), frame(0x35, [0]),
               frame(0x36, [0, 0, 16]), frame(0x37), frame(0x38), frame(0x30, [7])]
    write("video_link_fuzz", "sprites", bytes([0x41]) + b"".join(sprites))
    wide = [frame(0x17, [ord("P")]), frame(0x10, [0x20]), frame(0x20, [0xE0]), frame(0x05, [70, 24]),
            frame(0x01, [0x07, 0xCF] + list(b"eighty columns")), frame(0x02, [0, 0] + [0x4E] * 8),
            frame(0x71, [0, 0, ord("-"), 80]), frame(0x72, [0, 0, 2, 2, 10, 3]), frame(0x73, [0, 5, 80, 2, 32, 32]),
            frame(0x18, [0, 0, 80, 25]), frame(0x10, [0x20]), frame(0x19, [80, 25]), frame(0x41), frame(0x45),
            frame(0x04, [ord("x")]), frame(0x06), frame(0x03), frame(0x12, [1]), frame(0x17, [ord("(")])]
    write("video_link_fuzz", "eighty_columns", bytes([0x01]) + b"".join(wide))
    write("video_link_fuzz", "damaged", bytes([0x00]) + b"\x00\x01" + frame(0x10, [0x20])[:-1] + b"\x00" +
          bytes([0x5C, 0x01, 0xFE]) + frame(0x04, [65]) + bytes([0x5C, 0x04]))


def sound_seeds():
    be16 = lambda v: [v >> 8 & 0xFF, v & 0xFF]
    be32 = lambda v: [v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF]
    voices = [frame(0x31), frame(22, [200]), frame(2, [0] + be16(440)), frame(14, [0] + be16(10) + be16(50) + [180] + be16(100)),
              frame(16, [1] + be16(30)), frame(11, [1, 128] + be16(250)), frame(17, [1, 200]),
              frame(9, [1] + be16(523) + be32(40)), frame(3, [0]), frame(4, [2] + be16(262) + be16(20) + be16(330) + be16(20)),
              frame(12, [2] + be16(392) + be16(20)), frame(8, [2, 1]), frame(5, [2]), frame(6, [2]), frame(7, [2]),
              frame(10, [1]), frame(29), frame(0x99)]
    write("sound_link_fuzz", "voices", bytes([0x03]) + b"".join(voices))
    write("sound_link_fuzz", "speech", bytes([0x01]) + frame(30, list(b"Hello, this is the VelkaMax. 12 pm.")) +
          frame(30, []) + frame(30, list(b"Good-bye!")))
    with open(os.path.join(SOURCE, "rom", "files", "sounds", "tune.vgz"), "rb") as f:
        song = f.read()
    upload = [frame(23, [1] + be32(len(song)))]
    for at in range(0, len(song), 254):
        upload.append(frame(20, [0] + list(song[at:at + 254])))
    upload += [frame(24, [1, 1] + be32(0)), frame(26), frame(25, be32(500)), frame(28), frame(29), frame(21),
               frame(27, [1])]
    write("sound_link_fuzz", "song_upload", bytes([0x01]) + b"".join(upload))
    stream = [frame(19, [0])] + [frame(20, [1] + list(song[at:at + 200])) for at in range(0, min(len(song), 2000), 200)]
    write("sound_link_fuzz", "song_stream", bytes([0x01]) + b"".join(stream) + frame(21))


# ---- Line files ---------------------------------------------------------------------------

def line_file_seeds():
    write("line_files_fuzz", "netconnect", b"\x00host=tnfs.example\r\nport=16384\r\n")
    write("line_files_fuzz", "netconnect_edited",
          b"\x00# TNFS server\n; another comment\n  Host = 192.168.1.20  \n\tPORT=\t16385\nhost=\"bad\n")
    book = (b"ATD,raw1.bbs.example.net,6400,Raw Board One\n"
            b"ATDT,bbs1.example.net,23,Telnet Board One\n"
            b"atdt , bbs2.example.net , 2323 ,  A name, with a comma   \r\n"
            b"ATD,bad host,23,Never\nATDT,h,0,Bad port\nATD,h,70000,Too big\n\n"
            b"ATDT,x.example,24,A name longer than twenty characters\n")
    write("line_files_fuzz", "phone_book", b"\x01" + book)
    write("line_files_fuzz", "time_zone", b"\x02-300 1\n")
    write("line_files_fuzz", "time_zone_edited", b"\x02+0330\r\n")


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_seeds.py BUILD_FOLDER [group...] (the fuzz build, for the TNFS target)")
    build = os.path.abspath(sys.argv[1])
    groups = {"terminal": terminal_seeds, "transfer": transfer_seeds, "tnfs": lambda: tnfs_seeds(build),
              "modem": modem_seeds, "video": video_seeds, "sound": sound_seeds, "line_files": line_file_seeds}
    for name in sys.argv[2:] or groups:
        groups[name]()


if __name__ == "__main__":
    main()
