#!/usr/bin/env python3
"""The companion under wine, end to end on a COM port mapped to a pseudo-terminal.

Usage: companion_wire_check.py orven-dmx.exe line_decode   (WINEPREFIX must name a prepared prefix)

COM5 of the prefix is linked to the slave of a pseudo-terminal; each command of the table is run
as `wine orven-dmx.exe -p COM5 ...`, and everything that reaches the master side is decoded by
the project's line decoder (line_decode, built for this machine) and compared frame by frame with
what the command should send. After every command the line settings are read through the master
with TCGETS2: 8 data bits, 2 stop bits, no parity, no flow control, raw. One command runs with
WINEDEBUG=warn+comm: wine's log must show the 250000 baud request (wine cannot set that speed on
a pseudo-terminal, so the speed itself is not checked here, and the port is told to skip its
read-back of the rate with ORVEN_WINE_SKIP_RATE_READBACK=1, honoured only under wine). Then the companion's own `decode`
reads the captured bytes back, from a file and from standard input, and must print what the
decoder printed; and its `journal --json` must list every frame the commands sent, on COM5.
"""
import json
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
CRTSCTS = 0o20000000000

FIRMWARE_NAME = "Firmware \u00fc\u00df.bin"  # a name beyond ASCII reaches the program whole
FIRMWARE = bytes((i * 7 + 3) % 256 for i in range(100))

# (arguments after -p COM5, the decoded lines expected, each the start of a line)
COMMANDS = [
    (["-t", "7", "restart"], ["target 7: restart_tube"]),
    (["mode", "config"], ["target all: set_operating_mode config"]),
    (["led-mode", "rgb-static", "--rgb", "255,128,0"],
     ["target all: set_rgbw_static_colors r 255, g 128, b 0", "target all: set_led_output"]),
    (["-t", "1", "address", "10"], ["target 1: set_tube_address 10"]),
    (["-t", "512", "blackout", "5min"], ["target 512: set_blackout_timeout 5min"]),
    (["--yes", "firmware", FIRMWARE_NAME],
     ["target all: set_update_filesize 100 bytes",
      "target all: set_update_data remaining 100, 64 bytes",
      "target all: set_update_data remaining 36, 36 bytes"]),
]
COMM_LOGGED = 0  # the command run with wine's comm log


def line_settings(master):
    raw = fcntl.ioctl(master, TCGETS2, bytes(struct.calcsize(TERMIOS2)))
    iflag, oflag, cflag, lflag, _, _, _, ospeed = struct.unpack(TERMIOS2, raw)
    return {
        "data bits": {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE],
        "stop bits": 2 if cflag & termios.CSTOPB else 1,
        "parity": bool(cflag & termios.PARENB),
        "rts/cts": bool(cflag & CRTSCTS),
        "xon/xoff": bool(iflag & (termios.IXON | termios.IXOFF)),
        "canonical/echo/signals": bool(lflag & (termios.ICANON | termios.ECHO | termios.ISIG)),
        "output processing": bool(oflag & termios.OPOST),
        "input translation": bool(iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.ISTRIP)),
        "speed": ospeed,
    }


WANTED = {"data bits": 8, "stop bits": 2, "parity": False, "rts/cts": False, "xon/xoff": False,
          "canonical/echo/signals": False, "output processing": False, "input translation": False}


def drain(master, quiet=0.3):
    """Everything the master has, until the line has been quiet for `quiet` seconds."""
    data = b""
    while True:
        ready, _, _ = select.select([master], [], [], quiet)
        if not ready:
            return data
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


def run_and_capture(args, master, env, cwd):
    """Runs the companion, reading the master while it runs (a pseudo-terminal holds only a few
    kilobytes). Returns (exit code, stdout, stderr, bytes on the line)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        line = b""
        deadline = time.monotonic() + 120
        while proc.poll() is None and time.monotonic() < deadline:
            line += drain(master, quiet=0.05)
        if proc.poll() is None:
            proc.kill()
        code = proc.wait()
        line += drain(master)
        out.seek(0)
        err.seek(0)
        return code, out.read().decode(errors="replace"), err.read().decode(errors="replace"), line


def decode(decoder, data):
    result = subprocess.run([decoder], input=data, stdout=subprocess.PIPE, check=True)
    return result.stdout.decode().splitlines()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    exe, decoder = sys.argv[1], sys.argv[2]
    prefix = os.environ["WINEPREFIX"]
    failures = []
    master, slave = os.openpty()  # the slave stays open here too: no hang-up between commands
    link = os.path.join(prefix, "dosdevices", "com5")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    print(f"COM5 -> {os.ttyname(slave)}")

    work = tempfile.mkdtemp(prefix="orven-wire.")
    with open(os.path.join(work, FIRMWARE_NAME), "wb") as f:
        f.write(FIRMWARE)
    # Arguments reach wine as UTF-8 and the program as UTF-16. Wine sets 38400 on a
    # pseudo-terminal for 250000 and reports that: the port's read-back of the rate is skipped.
    base_env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", ORVEN_WINE_SKIP_RATE_READBACK="1")
    # The journal in a folder of this check's own (the program finds it through LOCALAPPDATA).
    os.mkdir(os.path.join(work, "state"))
    base_env["LOCALAPPDATA"] = windows_path(os.path.join(work, "state"))
    capture = b""
    comm_log = ""
    try:
        for index, (args, expected) in enumerate(COMMANDS):
            env = dict(base_env)
            if index == COMM_LOGGED:
                env["WINEDEBUG"] = "-all,warn+comm"
            code, out, err, line = run_and_capture(["wine", exe, "-p", "COM5"] + args, master,
                                                   dict(env, WINEPREFIX=prefix), work)
            if index == COMM_LOGGED:
                comm_log = err
            capture += line
            got = decode(decoder, line)
            settings = line_settings(master)
            print(f"orven-dmx -p COM5 {' '.join(args)}: exit {code}, {len(line)} bytes")
            for g in got:
                print(f"    {g}")
            print(f"    line: {settings}")
            if code != 0:
                failures.append(f"{args}: exit code {code}: {out.strip()} {err.strip()[-400:]}")
            if len(got) != len(expected) or any(not g.startswith("frame: " + e) for g, e in zip(got, expected)):
                failures.append(f"{args}: decoded {got}, expected lines starting {expected}")
            if len(line) != len(expected) * 514:
                failures.append(f"{args}: {len(line)} bytes on the line, expected {len(expected) * 514}")
            if "firmware" in args and (FIRMWARE[:64] not in line or FIRMWARE[64:] not in line):
                failures.append(f"{args}: the firmware's bytes are not on the line as they are in the file")
            for key, value in WANTED.items():
                if settings[key] != value:
                    failures.append(f"{args}: {key} is {settings[key]}, want {value}")

        notes = [l for l in comm_log.splitlines() if "baud" in l.lower()]
        print("wine comm log:\n    " + "\n    ".join(notes or ["(nothing about the baud rate)"]))
        if not any("250000" in l for l in notes):
            failures.append("wine's comm log does not show the 250000 request")

        # The companion's own decoder under wine reads the capture back: from a file, from stdin.
        capture_file = os.path.join(work, "capture.bin")
        with open(capture_file, "wb") as f:
            f.write(capture)
        expected_lines = [l.removeprefix("frame: ") for l in decode(decoder, capture)]
        env = dict(base_env, WINEPREFIX=prefix)
        for how, args, stdin in (("file", [windows_path(capture_file)], None),
                                 ("standard input", ["-"], capture)):
            result = subprocess.run(["wine", exe, "decode"] + args, env=env, input=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            lines = result.stdout.decode(errors="replace").splitlines()
            print(f"orven-dmx decode ({how}): exit {result.returncode}, {len(lines)} lines")
            if result.returncode != 0 or lines != expected_lines:
                failures.append(f"decode from {how}: exit {result.returncode}, {lines[:3]}... "
                                f"{result.stderr.decode(errors='replace').strip()}")
        # A device is refused without opening it.
        result = subprocess.run(["wine", exe, "decode", "COM5"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        err = result.stderr.decode(errors="replace")
        print(f"orven-dmx decode COM5: exit {result.returncode}: {err.strip()}")
        if result.returncode != 2 or "a device" not in err:
            failures.append(f"decode COM5: exit {result.returncode}, {err.strip()}")
        if drain(master, quiet=0.2):
            failures.append("decode COM5 touched the line")

        # The journal: every frame of the table, in order, on COM5, sent.
        result = subprocess.run(["wine", exe, "journal", "--json"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        entries = [json.loads(l) for l in result.stdout.decode(errors="replace").splitlines()]
        wanted = [e.split(":")[1].split()[0] for _, expected in COMMANDS for e in expected]
        got = [e.get("command") for e in entries]
        print(f"orven-dmx journal --json: exit {result.returncode}, {len(entries)} frames")
        if result.returncode != 0 or got != wanted:
            failures.append(f"journal: exit {result.returncode}, commands {got}, expected {wanted}: "
                            f"{result.stderr.decode(errors='replace').strip()}")
        if any(e.get("port") != "COM5" or e.get("result") != "sent" or e.get("program") != "orven-dmx"
               for e in entries):
            failures.append(f"journal: not every frame is a sent frame of orven-dmx on COM5: {entries[:2]}")
        if not os.path.exists(os.path.join(work, "state", "orven", "journal.jsonl")):
            failures.append("journal: not in the folder LOCALAPPDATA names")
    finally:
        os.unlink(link)
        for root, dirs, files in os.walk(work, topdown=False):
            for name in files:
                os.unlink(os.path.join(root, name))
            for name in dirs:
                os.rmdir(os.path.join(root, name))
        os.rmdir(work)

    for f in failures:
        print(f"FAIL: {f}")
    if not failures:
        print("ok: every frame on the line as sent, 8N2 raw, 250000 requested, decode agrees")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
