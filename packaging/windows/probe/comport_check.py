#!/usr/bin/env python3
"""Runs probe_comport.exe under wine on COM5 mapped to a pseudo-terminal and checks the master side.

Usage: comport_check.py probe_comport.exe   (WINEPREFIX must name a prepared wine prefix)

Checks that the bytes arrive unchanged, that the line is 8N2 in raw mode without flow control,
that the speed changes from 19200, and that wine's comm log shows the 250000 request. Prints the
speed the pseudo-terminal shows after each step (wine cannot set 250000 on a pty).
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

TCGETS2 = 0x802C542A  # _IOR('T', 0x2A, struct termios2) on x86_64
TERMIOS2 = "IIIIB19sII"  # iflag, oflag, cflag, lflag, line, cc[19], ispeed, ospeed
CBAUD, BOTHER, CRTSCTS = 0o010017, 0o010000, 0o20000000000
BAUD_CODES = {getattr(termios, n): int(n[1:]) for n in dir(termios)
              if n.startswith("B") and n[1:].isdigit()}


def line_settings(master):
    raw = fcntl.ioctl(master, TCGETS2, bytes(struct.calcsize(TERMIOS2)))
    iflag, oflag, cflag, lflag, _, _, ispeed, ospeed = struct.unpack(TERMIOS2, raw)
    code = cflag & CBAUD
    return {
        "speed": ospeed if code == BOTHER else BAUD_CODES.get(code, f"code {code:#o}"),
        "ospeed": ospeed,
        "data bits": {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE],
        "stop bits": 2 if cflag & termios.CSTOPB else 1,
        "parity": bool(cflag & termios.PARENB),
        "rts/cts": bool(cflag & CRTSCTS),
        "xon/xoff": bool(iflag & (termios.IXON | termios.IXOFF)),
        "canonical/echo/signals": bool(lflag & (termios.ICANON | termios.ECHO | termios.ISIG)),
        "output processing": bool(oflag & termios.OPOST),
        "input translation": bool(iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.ISTRIP)),
        "receiver on": bool(cflag & termios.CREAD),
    }


def read_exactly(master, count, timeout=10.0):
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            data += os.read(master, count - len(data))
    return data


def expect_line(proc, text):
    line = proc.stdout.readline().decode(errors="replace").strip()
    print(f"  program: {line}")
    while line and text not in line:
        line = proc.stdout.readline().decode(errors="replace").strip()
        print(f"  program: {line}")
    return text in line


def main():
    exe = sys.argv[1]
    prefix = os.environ["WINEPREFIX"]
    master, slave = os.openpty()  # the slave stays open here too, so reads never see a hang-up
    link = os.path.join(prefix, "dosdevices", "com5")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    print(f"COM5 -> {os.ttyname(slave)}")

    env = dict(os.environ, WINEDEBUG="-all,warn+comm")
    failures = []
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(["wine", exe, "COM5", "--pause"], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=log)
        steps = [(b"slow", "19200 written", lambda s: s["speed"] == 19200),
                 (bytes(range(256)), "250000 written", lambda s: s["speed"] != 19200)]
        for expected, marker, speed_ok in steps:
            if not expect_line(proc, marker):
                failures.append(f"no '{marker}' from the program")
                break
            got = read_exactly(master, len(expected))
            settings = line_settings(master)
            print(f"  after '{marker}': {len(got)} bytes, line {settings}")
            if got != expected:
                failures.append(f"after '{marker}': bytes differ: {got[:32]!r}...")
            want = {"data bits": 8, "stop bits": 2, "parity": False, "rts/cts": False, "xon/xoff": False,
                    "canonical/echo/signals": False, "output processing": False,
                    "input translation": False, "receiver on": True}
            for key, value in want.items():
                if settings[key] != value:
                    failures.append(f"after '{marker}': {key} is {settings[key]}, want {value}")
            if not speed_ok(settings):
                failures.append(f"after '{marker}': speed {settings['speed']}")
            proc.stdin.write(b"\n")
            proc.stdin.flush()
        try:
            code = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = "timeout"
        extra = read_exactly(master, 1, timeout=0.3)
        if extra:
            failures.append(f"unexpected extra bytes: {extra!r}")
        log.seek(0)
        comm_log = log.read().decode(errors="replace")
    print(f"  exit code {code}")
    if code != 0:
        failures.append(f"exit code {code}")
    notes = [l for l in comm_log.splitlines() if "baud" in l.lower()]
    print("  wine comm log:\n    " + "\n    ".join(notes or ["(nothing about the baud rate)"]))
    if not any("250000" in l for l in notes):
        failures.append("wine's comm log does not show the 250000 request")
    os.unlink(link)
    for f in failures:
        print(f"FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
