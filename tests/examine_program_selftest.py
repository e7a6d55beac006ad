#!/usr/bin/python3
"""Shows that examine_program.py finds each fault it is there to find, on copies of a real program.

    examine_program_selftest.py --system Darwin|Windows --processor aarch64|x86_64 PROGRAM

The program as built must pass; each changed copy in the table must give the fault named there, or
pass where the change is one the formats allow (a signature with one hash over the whole file, or
hashes of another kind), or be refused as unreadable.
"""

import argparse
import hashlib
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import examine_program  # noqa: E402
import pefile  # noqa: E402

PASSES = None  # the change is allowed: no fault
UNREADABLE = "cannot be read"


def set_field(fmt, offset, value, endian="<"):
    def change(data):
        struct.pack_into(endian + fmt, data, offset, value)
    return change


def rename(old, new):
    def change(data):
        at = data.find(old)
        if at < 0:
            raise ValueError(f"{old!r} is not in the program")
        data[at:at + len(new)] = new
    return change


def flip_byte(offset):
    def change(data):
        data[offset] ^= 0xFF
    return change


def garbage(data):
    data[:64] = bytes(64)


def macho_load_commands(data):
    """(command, offset) of each load command, as the header lists them."""
    ncmds = struct.unpack_from("<I", data, 16)[0]
    offset, found = 32, []
    for _ in range(ncmds):
        command, size = struct.unpack_from("<II", data, offset)
        found.append((command, offset))
        offset += size
    return found


def macho_cases(data, processor):
    cases = [
        ("another processor", set_field("I", 4, 0x01000012), {}, "cpu type"),
        ("a library, not an executable", set_field("I", 12, 6), {}, "expected an executable"),
        ("not position-independent", set_field("I", 24, struct.unpack_from("<I", data, 24)[0] & ~0x200000),
         {}, "not position-independent"),
        ("another library", rename(b"/usr/lib/libSystem.B.dylib", b"/usr/lib/libFoo.B.dylib\0\0\0"), {},
         "expected /usr/lib/libSystem.B.dylib alone"),
        ("not a Mach-O file", garbage, {}, UNREADABLE),
    ]
    if processor != "aarch64":
        return cases  # only Apple silicon asks for a signature, and only there does the linker sign

    command_offset = next(offset for command, offset in macho_load_commands(data) if command == 0x1D)
    dataoff = struct.unpack_from("<I", data, command_offset + 8)[0]
    count = struct.unpack_from(">I", data, dataoff + 8)[0]
    blobs = [struct.unpack_from(">II", data, dataoff + 12 + 8 * i) for i in range(count)]
    directory = dataoff + next(offset for slot, offset in blobs if slot == 0)
    hash_offset, = struct.unpack_from(">I", data, directory + 16)
    slots, limit, hash_size, _, _, page_shift = struct.unpack_from(">IIBBBB", data, directory + 28)
    page = 1 << page_shift

    def rehash(new_page_shift, hash_type, new_hash_size):
        """The code directory's hashes written again with another page size or kind of hash."""
        def change(changed):
            new_page = 1 << new_page_shift if new_page_shift else limit
            new_slots = -(-limit // new_page)
            if new_slots * new_hash_size > slots * hash_size:
                raise ValueError("no room for the new hashes")
            struct.pack_into(">I", changed, directory + 28, new_slots)
            struct.pack_into(">BBBB", changed, directory + 36, new_hash_size, hash_type, 0, new_page_shift)
            for number in range(new_slots):
                chunk = bytes(changed[number * new_page:min((number + 1) * new_page, limit)])
                digest = examine_program.CS_HASH[hash_type](chunk).digest()[:new_hash_size]
                at = directory + hash_offset + number * new_hash_size
                changed[at:at + new_hash_size] = digest
        return change

    def signed_short(changed):  # the last page neither hashed nor counted
        struct.pack_into(">II", changed, directory + 28, slots - 1, (slots - 1) * page)

    return cases + [
        ("a changed code page", flip_byte(0x1100), {}, "code signature does not match"),
        ("no code signature", set_field("I", command_offset, 0x2B), {}, "no code signature"),
        ("another signature magic", set_field("I", dataoff, 0xFADE0CC1, ">"), {}, "code signature magic"),
        ("another code directory magic", set_field("I", directory, 0xFADE0C03, ">"), {},
         "code directory magic"),
        ("not ad hoc", set_field("I", directory + 12, struct.unpack_from(">I", data, directory + 12)[0] & ~0x2, ">"),
         {}, "not an ad hoc signature"),
        ("an unknown kind of hash", set_field("B", directory + 37, 9), {}, "unknown code hash type"),
        ("the last page signed without being counted", set_field("I", directory + 28, slots - 1, ">"), {},
         "signed only in part"),
        ("the last page left out of the signature", signed_short, {}, "signed only in part"),
        ("one hash over the whole file (page size 0)", rehash(0, 2, 32), {}, PASSES),
        ("SHA-256 hashes cut to 20 bytes (hash type 3)", rehash(page_shift, 3, 20), {}, PASSES),
    ]


def pe_cases(data):
    pe = pefile.PE(data=bytes(data), fast_load=True)
    header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    directory = optional.DATA_DIRECTORY
    imports = directory[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
    delayed = directory[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    kernel = b"KERNEL32.dll" if b"KERNEL32.dll" in data else b"kernel32.dll"
    foreign_kernel = rename(kernel, b"FOOBAR32.dll")

    def delay_loads_foreign(changed):
        # A delay-load table laid over the import table, 8 bytes on, so that its DLL name field
        # falls on the first import's name, which is then renamed.
        foreign_kernel(changed)
        struct.pack_into("<II", changed, delayed.get_field_absolute_offset("VirtualAddress"),
                         imports.VirtualAddress + 8, 32)

    def without(flag):  # the program's DLL characteristics less one hardening flag
        mask = pefile.DLL_CHARACTERISTICS[f"IMAGE_DLLCHARACTERISTICS_{flag}"]
        return set_field("H", optional.get_field_absolute_offset("DllCharacteristics"),
                         optional.DllCharacteristics & ~mask)

    return [
        ("another machine", set_field("H", header.get_field_absolute_offset("Machine"), 0x14C), {}, "machine"),
        ("PE32, not PE32+", set_field("H", optional.get_field_absolute_offset("Magic"), 0x10B), {},
         "expected PE32+"),
        ("a graphical program", set_field("H", optional.get_field_absolute_offset("Subsystem"), 2), {},
         "expected a console program"),
        ("fewer data directories", set_field("I", optional.get_field_absolute_offset("NumberOfRvaAndSizes"), 13),
         {}, "NumberOfRvaAndSizes"),
        ("without NX", without("NX_COMPAT"), {"hardened": True}, "without NX_COMPAT"),
        ("without ASLR", without("DYNAMIC_BASE"), {"hardened": True}, "without DYNAMIC_BASE"),
        ("without high-entropy ASLR", without("HIGH_ENTROPY_VA"), {"hardened": True},
         "without HIGH_ENTROPY_VA"),
        ("a time stamp", set_field("I", header.get_field_absolute_offset("TimeDateStamp"), 0x6B22AE7D),
         {"zero_time_stamp": True}, "not 0"),
        ("a DLL Windows does not ship", foreign_kernel, {}, "imports DLLs that Windows does not ship"),
        ("a delay-loaded DLL Windows does not ship", delay_loads_foreign, {},
         "delay-loads DLLs that Windows does not ship"),
        ("no imports (the import table's address and size both 0)",
         set_field("Q", imports.get_field_absolute_offset("VirtualAddress"), 0), {}, "imports nothing"),
        ("not a PE file", garbage, {}, UNREADABLE),
    ]


def verdict(system, path, processor, options):
    try:
        return examine_program.examine(system, path, processor, **options)[1]
    except examine_program.NotThatFormat as error:
        return [f"{UNREADABLE}: {error}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--system", required=True, choices=sorted(examine_program.INSPECT))
    parser.add_argument("--processor", required=True)
    parser.add_argument("program")
    arguments = parser.parse_args()
    with open(arguments.program, "rb") as program:
        data = bytes(program.read())
    cases = macho_cases(data, arguments.processor) if arguments.system == "Darwin" else pe_cases(data)

    failures = []
    faults = verdict(arguments.system, arguments.program, arguments.processor, {})
    if faults:
        failures.append(f"the program as built: {faults}")
    with tempfile.TemporaryDirectory() as work:
        for name, change, options, expected in cases:
            changed = bytearray(data)
            change(changed)
            path = os.path.join(work, "changed")
            with open(path, "wb") as copy:
                copy.write(changed)
            faults = verdict(arguments.system, path, arguments.processor, options)
            if expected is PASSES:
                if faults:
                    failures.append(f"{name}: expected to pass, found {faults}")
                else:
                    print(f"passes, as it should: {name}")
            elif not any(expected in fault for fault in faults):
                failures.append(f"{name}: expected a fault with {expected!r}, found {faults}")
            else:
                print(f"found, as it should: {name}")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
