#!/usr/bin/env python3
"""Shows that examine_program.py finds the faults it is there to find, on copies of a real program.

    examine_program_selftest.py --system Darwin|Windows --processor aarch64|x86_64 PROGRAM

The program as built must pass; each changed copy must fail with the fault named in the table.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import examine_program  # noqa: E402


def flip_byte(offset):
    def change(data):
        data[offset] ^= 0xFF
    return change


def rename(old, new):
    def change(data):
        at = data.find(old)
        assert at >= 0, f"{old!r} is not in the program"
        data[at:at + len(new)] = new
    return change


def set_u16(offset, value):
    def change(data):
        struct.pack_into("<H", data, offset, value)
    return change


def macho_cases(data, processor):
    # Only Apple silicon asks for a signature, and only there does the linker sign.
    signed = [("a changed code page", flip_byte(0x1100), "code signature does not match")]
    return (signed if processor == "aarch64" else []) + [
        ("another library", rename(b"/usr/lib/libSystem.B.dylib", b"/usr/lib/libFoo.B.dylib\0\0\0"),
         "expected /usr/lib/libSystem.B.dylib alone"),
        ("another processor", lambda d: struct.pack_into("<I", d, 4, 0x01000012), "cpu type"),
    ]


def pe_cases(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return [
        ("another machine", set_u16(pe + 4, 0x14C), "machine"),
        ("a graphical program", set_u16(pe + 24 + 68, 2), "expected a console program"),
        ("a DLL Windows does not ship", rename(b"KERNEL32.dll", b"FOOBAR32.dll") if b"KERNEL32.dll" in data
         else rename(b"kernel32.dll", b"foobar32.dll"), "Windows does not ship"),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--system", required=True, choices=["Darwin", "Windows"])
    parser.add_argument("--processor", required=True)
    parser.add_argument("program")
    arguments = parser.parse_args()
    with open(arguments.program, "rb") as program:
        data = bytes(program.read())
    inspect = examine_program.INSPECT[arguments.system]
    cases = macho_cases(data, arguments.processor) if arguments.system == "Darwin" else pe_cases(data)

    failures = []
    _, faults = inspect(data, arguments.processor)
    if faults:
        failures.append(f"the program as built: {faults}")
    for name, change, expected in cases:
        changed = bytearray(data)
        change(changed)
        _, faults = inspect(bytes(changed), arguments.processor)
        if not any(expected in fault for fault in faults):
            failures.append(f"{name}: expected a fault with {expected!r}, found {faults}")
        else:
            print(f"found, as it should: {name}")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
