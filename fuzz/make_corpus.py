#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora under fuzz/corpus/<target>/.

    python3 fuzz/make_corpus.py        # rewrites fuzz/corpus/ in place

decode:            single 513-byte frames, valid ones for every command and damaged ones.
companion_decode:  raw line captures (break byte 0x00 before every frame), clean and damaged.
settings:          settings files as the tool writes them, hand-edited ones and broken ones, large
                   ones (many keys, many sections, many lines outside any section; one just under
                   the size limit) and ones holding bytes that are not UTF-8 or zero bytes where
                   the tool does not read.
journal:           journals of the line: whole lines of every result and a gap, a last line cut
                   short, the zeros a power cut leaves, a line cut in the middle, empty lines.

Frames are built here independently of the C++ code: header 91 01 D2 01, u16 length, u16 target
(address - 1, FFFF for all), command, parameters, CRC-16/ARC high byte first, zero fill.
"""

import os
import shutil
import struct

FRAME_SIZE = 513
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(target, command, params=b""):
    """target: 1..65536 (65536 = all tubes)."""
    body = bytes([0x91, 0x01, 0xD2, 0x01])
    rest = struct.pack(">H", target - 1) + bytes([command]) + bytes(params)
    length = len(body) + 2 + len(rest)
    packet = body + struct.pack(">H", length) + rest
    packet += struct.pack(">H", crc16(packet))
    return packet + bytes(FRAME_SIZE - len(packet))


ALL = 65536
assert crc16(b"123456789") == 0xBB3D
assert frame(ALL, 0x20)[:11] == bytes.fromhex("9101D2010009FFFF2002E0")
assert frame(1, 0x40, b"\x00\x09")[:13] == bytes.fromhex("9101D201000B0000400009FB2D")

firmware = bytes((i * 37 + 11) & 0xFF for i in range(100))
VALID = {
    "restart_all": frame(ALL, 0x20),
    "sync_1": frame(1, 0x21),
    "factory_reset_512": frame(512, 0x22),
    "tube_type_tw": frame(3, 0x10, b"\x01"),
    "mode_config": frame(ALL, 0x11, b"\x01"),
    "blackout_5min_7": frame(7, 0x12, struct.pack(">I", 300)),
    "led_rgbw_static": frame(ALL, 0x30, b"\x13"),
    "led_tw_16bit": frame(20, 0x30, b"\x52"),
    "rgbw_colors": frame(ALL, 0x31, b"\xff\x80\x00"),
    "tw_colors": frame(5, 0x32, b"\x40\xc0"),
    "address_10_on_1": frame(1, 0x40, b"\x00\x09"),
    "address_512": frame(ALL, 0x40, b"\x01\xff"),
    "restore_address": frame(9, 0x41),
    "enter_bootloader": frame(ALL, 0x50),
    "exit_bootloader": frame(ALL, 0x51),
    "update_filesize": frame(ALL, 0x52, struct.pack(">I", len(firmware))),
    "update_data_full": frame(ALL, 0x53, struct.pack(">I", 100) + firmware[:64]),
    "update_data_last": frame(ALL, 0x53, struct.pack(">I", 36) + firmware[64:]),
    "show_address": frame(ALL, 0x60),
    "show_firmware": frame(300, 0x61),
}


def damaged(f, offset, value):
    b = bytearray(f)
    b[offset] = value
    return bytes(b)


def packet_with_length(target, command, params, length):
    """A frame whose length field says `length` while its CRC covers the real bytes."""
    f = bytearray(frame(target, command, params))
    f[4:6] = struct.pack(">H", length)
    return bytes(f)


def no_command_frame():
    """The packet an unknown LED mode name leaves: length 8, no command byte."""
    packet = bytes([0x91, 0x01, 0xD2, 0x01, 0x00, 0x08, 0xFF, 0xFF])
    packet += struct.pack(">H", crc16(packet))
    return packet + bytes(FRAME_SIZE - len(packet))


restart = VALID["restart_all"]
DAMAGED = {
    "bad_crc": damaged(restart, 10, restart[10] ^ 0x01),
    "bad_header": damaged(restart, 2, 0xD3),
    "bad_start_code": damaged(restart, 0, 0x00),
    "padding_not_zero": damaged(restart, 300, 0x01),
    "unknown_command": frame(ALL, 0x99),
    "unknown_led_code": frame(ALL, 0x30, b"\x14"),
    "unknown_blackout": frame(ALL, 0x12, struct.pack(">I", 7)),
    "tube_type_unknown": frame(ALL, 0x10, b"\x07"),
    "restart_with_param": frame(ALL, 0x20, b"\x00"),
    "colors_short": frame(ALL, 0x31, b"\x01\x02"),
    "update_data_empty": frame(ALL, 0x53, struct.pack(">I", 0)),
    "update_data_65": frame(ALL, 0x53, struct.pack(">I", 65) + bytes(65)),
    "length_8_no_command": no_command_frame(),
    "length_too_big": packet_with_length(ALL, 0x20, b"", 0x0200),
    "length_too_small": packet_with_length(ALL, 0x20, b"", 0x0003),
    "short_frame": restart[:100],
    "long_frame": restart + b"\x00",
    "empty": b"",
}


def send(f):
    return b"\x00" + f


LINE = {
    "one_send": send(restart),
    "firmware_transfer": b"".join(
        send(VALID[k]) for k in ("enter_bootloader", "update_filesize", "update_data_full", "update_data_last")
    ),
    "static_colour_then_mode": send(VALID["rgbw_colors"]) + send(VALID["led_rgbw_static"]),
    "noise_between": send(restart) + b"\xff\x55\x00\x91" + send(VALID["sync_1"]),
    "lost_bytes": send(restart)[:200] + send(VALID["show_address"]),
    "truncated_tail": send(restart) + send(VALID["sync_1"])[:300],
    "partial_start": send(restart) + b"\x00\x91\x01",
    "malformed_send": send(DAMAGED["bad_crc"]) + send(VALID["show_firmware"]),
    "no_break_byte": restart,
    "only_noise": bytes(range(64)),
    "empty": b"",
}

INI_DEFAULT = (
    "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
    "static_tw_level = 0\nstatic_tw_balance = 0\n\n"
    "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
    "last_port = \n\n"
)
SETTINGS = {
    "default.ini": INI_DEFAULT.encode(),
    "values.ini": INI_DEFAULT.replace("static_r = 0", "static_r = 255")
    .replace("static_tw_level = 0", "static_tw_level = 17")
    .replace("auto_scan = False", "auto_scan = True")
    .encode(),
    "hand_edited.ini": (
        "\ufeff# my settings\n[SETTINGS]\r\nAuto_Scan: yes\r\n  list_all=ON\r\n; comment\r\n"
        "[STATIC_COLORS]\rstatic_g = 12\rstatic_w : 200\r\n[EXTRA]\nkey = value\n"
    ).encode("utf-8"),
    "default_section.ini": (
        "[DEFAULT]\nauto_set = 1\nstatic_b = 3\n\n[SETTINGS]\nauto_scan = off\n\n[STATIC_COLORS]\n"
    ).encode(),
    "continuation.ini": (
        "[SETTINGS]\nauto_scan = True\n    more text\n\tand more\nauto_connect = no\n\n"
    ).encode(),
    "bad_values.ini": (
        "[STATIC_COLORS]\nstatic_r = 256\nstatic_g = -1\nstatic_b = 0x10\nstatic_w =\n\n"
        "[SETTINGS]\nauto_scan = maybe\nauto_set = Truee\n\n"
    ).encode(),
    "duplicates.ini": (
        "[SETTINGS]\nauto_scan = True\nAUTO_SCAN = False\n\n[SETTINGS]\nlist_all = True\n\n"
    ).encode(),
    "outside_section.ini": b"auto_scan = True\n[SETTINGS\nnot an entry\n[]\n= empty key\n",
    "binary.ini": b"[SETTINGS]\nauto_scan = \x00True\n\xff\xfe\n",
    "bad_utf8.ini": b"[STATIC_COLORS]\nstatic_r = \xc3\x28\n",
    "empty.ini": b"",
    "last_port.ini": INI_DEFAULT.replace("last_port = ", "last_port = /dev/ttyUSB0").encode(),
    "last_port_bad.ini": b"[DEFAULT]\nlast_port = COM3\n\n[SETTINGS]\nlast_port = /dev/tty\xe9\n  second line\n",
    # Large for a settings file, and read in a few milliseconds. (Kept to some 40 KB each: every
    # input near a seed's size costs the fuzzer time.)
    "many_keys.ini": (
        "[Mine]\n" + "".join(f"key{i} = {i}\n" for i in range(3000)) + "[SETTINGS]\nauto_scan = on\n"
    ).encode(),
    "outside_sections.ini": (
        "".join(f"stray line {i}\n" for i in range(3000)) + "[SETTINGS]\nauto_set = on\n"
    ).encode(),
    "repeated.ini": ("[SETTINGS]\n" + "auto_scan=1\n" * 2000 + "[S]\n[S]\n" * 300).encode(),
    # Parsed in a fraction of the harness's time-out per input by a parser that finds names through
    # an index; one that compares each key or section with the ones before it needs some 4 * 10^7
    # comparisons per parse here, seconds under the fuzzer's instrumentation, and runs out of time.
    "many_keys_and_sections.ini": (
        "[Mine]\n" + "".join(f"k{i}=\n" for i in range(7000)) + "".join(f"[s{i}]\n" for i in range(5000))
        + "[SETTINGS]\nauto_scan = on\n"
    ).encode(),
    # Not UTF-8, or a zero byte, where the tool does not read: the user's, kept as it is.
    "latin1_comment.ini": b"# Einstellungen f\xfcr die B\xfchne\n[SETTINGS]\nauto_scan = on\n[STATIC_COLORS]\nstatic_r = 5\n",
    "user_section_odd_bytes.ini": (
        b"[Caf\xe9]\nna\xefve = \xff\xfe\nnul = a\x00b\n\n[Odd\x00Name]\nx = 1\n"
        b"[SETTINGS]\nnote = caf\xe9\nlist_all = 1\n"
    ),
}


def write_dir(name, files):
    folder = os.path.join(CORPUS, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for file_name, data in files.items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)


def trimmed(f):
    """A frame cut after its CRC: the harness zero-fills short inputs, and seeds stay small."""
    length = struct.unpack(">H", f[4:6])[0] if len(f) >= 6 else 0
    end = min(len(f), max(length + 2, 11))
    return f[:end]


def journal_line(time, target, command, frame_bytes, result="sent", port="/dev/ttyUSB0", reason=None, job=None):
    def text(value):
        return "null" if value is None else '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    target_text = '"all"' if target == 65536 else str(target)
    return ('{"time": "%s", "program": "orven-dmx", "port": %s, "serial": "OC0001", "job": %s, "target": %s, '
            '"command": "%s", "arguments": {}, "result": "%s", "reason": %s, "frame": "%s"}\n' % (
                time, text(port), text(job), target_text, command, result, text(reason),
                trimmed(frame_bytes).hex().upper())).encode()


def journal():
    restart = journal_line("2024-06-11T10:03:05.123Z", 65536, "restart_tube", frame(65536, 0x20))
    failed = journal_line("2024-06-11T10:03:05.200Z", 7, "sync_tube", frame(7, 0x21), "failed", reason="write failed",
                          job="rig apply")
    dropped = journal_line("2024-06-11T10:03:06.000Z", 1, "restart_tube", frame(1, 0x20), "dropped", None,
                           "no port is open")
    gap = b'{"time": "2024-06-11T10:03:07.000Z", "program": "orven-dmx", "gap": 12, "reason": "not written"}\n'
    whole = restart + failed + dropped + gap
    return {
        "whole": whole,
        "last_line_cut": whole + restart[:40],
        "power_cut_zeros": whole + bytes(512),
        "cut_in_the_middle": restart + failed[:50] + b"\n" + dropped,
        "empty_lines": b"\n" + restart + b"\n\n" + failed,
        "local_time": journal_line("2024-06-11T12:03:05.123+02:00", 5, "restart_tube", frame(5, 0x20)),
    }


def main():
    decode = {f"valid_{k}": v for k, v in VALID.items()}
    decode.update({f"damaged_{k}": v for k, v in DAMAGED.items()})
    # A few whole frames so the exact-size path has seeds; the rest are cut short to keep the
    # corpus small (they reach the same checks once zero-filled).
    whole = {"valid_restart_all", "valid_update_data_full", "damaged_padding_not_zero", "damaged_long_frame",
             "damaged_short_frame", "damaged_length_too_big"}
    write_dir("decode", {k: (v if k in whole else trimmed(v)) for k, v in decode.items()})
    write_dir("companion_decode", LINE)
    write_dir("settings", SETTINGS)
    write_dir("journal", journal())


if __name__ == "__main__":
    main()
