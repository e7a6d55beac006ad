#!/usr/bin/env python3
"""Checks a program built for a machine that this one cannot run, from its bytes alone.

    examine_program.py --system Darwin|Windows --processor aarch64|x86_64 [--hardened] [--zero-time-stamp] PROGRAM

macOS (Mach-O): a 64-bit executable for the processor, linked to /usr/lib/libSystem.B.dylib and
nothing else; on arm64 also signed, since Apple silicon starts no unsigned program: the signature's
code directory must be ad hoc and every page hash in it must match the file, so a program changed
after linking (stripped, say) fails.

Windows (PE): a PE32+ console program for the processor that imports only DLLs every Windows has;
with --hardened also ASLR with high entropy and NX, and with --zero-time-stamp a time stamp of 0.

Prints what it found; exits 1 with the reasons when a check fails, 2 when the file cannot be read
as the format asked for.
"""

import argparse
import hashlib
import struct
import sys

MACHO_CPU = {"aarch64": 0x0100000C, "x86_64": 0x01000007}
PE_MACHINE = {"aarch64": 0xAA64, "x86_64": 0x8664}

# Mach-O load commands that name a library the program needs at run time.
LC_LOAD_DYLIB = 0xC
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_REEXPORT_DYLIB = 0x8000001F
LC_LAZY_LOAD_DYLIB = 0x20
LC_LOAD_UPWARD_DYLIB = 0x80000023
DYLIB_COMMANDS = {LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB,
                  LC_LOAD_UPWARD_DYLIB}
LC_CODE_SIGNATURE = 0x1D
MH_EXECUTE = 2
MH_PIE = 0x200000
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CS_ADHOC = 0x2
CS_HASH = {1: hashlib.sha1, 2: hashlib.sha256}

# DLLs that ship with every supported Windows: the kernel's, and the C runtime's API sets.
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "ntdll.dll", "advapi32.dll", "bcrypt.dll", "ws2_32.dll",
                       "msvcrt.dll", "ucrtbase.dll", "user32.dll", "shell32.dll"}
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
PE_HARDENING = {0x20: "HIGH_ENTROPY_VA", 0x40: "DYNAMIC_BASE", 0x100: "NX_COMPAT"}


class NotThatFormat(Exception):
    pass


def c_string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("ascii")


def inspect_macho(data, processor, hardened=False, zero_time_stamp=False):
    # Position independence, the one protection a Mach-O header shows, is checked either way, and
    # Mach-O has no time stamp.
    del hardened, zero_time_stamp
    if len(data) < 32 or struct.unpack_from("<I", data, 0)[0] != 0xFEEDFACF:
        raise NotThatFormat("not a 64-bit little-endian Mach-O file")
    cpu, _, filetype, ncmds, _, flags = struct.unpack_from("<iiIIII", data, 4)
    facts, faults = [], []
    facts.append(f"Mach-O 64-bit, cpu type {cpu:#x}, file type {filetype}, flags {flags:#x}")
    if cpu != MACHO_CPU[processor]:
        faults.append(f"cpu type {cpu:#x}, expected {MACHO_CPU[processor]:#x} ({processor})")
    if filetype != MH_EXECUTE:
        faults.append(f"file type {filetype}, expected an executable ({MH_EXECUTE})")
    if not flags & MH_PIE:
        faults.append("not position-independent (MH_PIE clear)")

    libraries, signature = [], None
    offset = 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, offset)
        if cmd in DYLIB_COMMANDS:
            name_offset = struct.unpack_from("<I", data, offset + 8)[0]
            libraries.append(c_string(data, offset + name_offset))
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, offset + 8)
        offset += cmdsize
    facts.append("libraries: " + ", ".join(libraries))
    if libraries != ["/usr/lib/libSystem.B.dylib"]:
        faults.append(f"links to {libraries}, expected /usr/lib/libSystem.B.dylib alone")

    if signature is None:
        facts.append("not signed")
        if processor == "aarch64":
            faults.append("no code signature: Apple silicon will not start it")
        return facts, faults
    facts.extend(check_code_signature(data, *signature, faults))
    return facts, faults


def check_code_signature(data, dataoff, datasize, faults):
    """The embedded signature's code directory: ad hoc, and every page hash matching the file."""
    magic, _, count = struct.unpack_from(">III", data, dataoff)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        faults.append(f"code signature magic {magic:#x}, expected {CSMAGIC_EMBEDDED_SIGNATURE:#x}")
        return []
    for index in range(count):
        slot, blob_offset = struct.unpack_from(">II", data, dataoff + 12 + 8 * index)
        if slot != 0:
            continue
        directory = dataoff + blob_offset
        (cd_magic, _, _, cd_flags, hash_offset, _, _, code_slots, code_limit, hash_size, hash_type,
         _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", data, directory)
        if cd_magic != CSMAGIC_CODEDIRECTORY:
            faults.append(f"code directory magic {cd_magic:#x}")
            return []
        if not cd_flags & CS_ADHOC:
            faults.append(f"code directory flags {cd_flags:#x}: not an ad hoc signature")
        if hash_type not in CS_HASH:
            faults.append(f"unknown code hash type {hash_type}")
            return []
        page = 1 << page_shift
        bad_pages = []
        for number in range(code_slots):
            start = number * page
            chunk = data[start:min(start + page, code_limit)]
            stored = data[directory + hash_offset + number * hash_size:
                          directory + hash_offset + (number + 1) * hash_size]
            if CS_HASH[hash_type](chunk).digest()[:hash_size] != stored:
                bad_pages.append(number)
        if bad_pages:
            faults.append(f"code signature does not match pages {bad_pages}: changed after signing")
        return [f"signed: flags {cd_flags:#x}, {code_slots} page hashes of {page} bytes, "
                f"{'all matching' if not bad_pages else 'some not matching'}"]
    faults.append("code signature without a code directory")
    return []


def inspect_pe(data, processor, hardened=False, zero_time_stamp=False):
    if data[:2] != b"MZ":
        raise NotThatFormat("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotThatFormat("no PE signature")
    machine, sections, timestamp, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    facts, faults = [], []
    facts.append(f"PE, machine {machine:#x}, optional header magic {magic:#x}, time stamp {timestamp}")
    if machine != PE_MACHINE[processor]:
        faults.append(f"machine {machine:#x}, expected {PE_MACHINE[processor]:#x} ({processor})")
    if magic != 0x20B:
        faults.append(f"optional header magic {magic:#x}, expected PE32+ (0x20b)")
        return facts, faults
    subsystem, dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
    facts.append(f"subsystem {subsystem}, DLL characteristics {dll_characteristics:#x}")
    if subsystem != IMAGE_SUBSYSTEM_WINDOWS_CUI:
        faults.append(f"subsystem {subsystem}, expected a console program ({IMAGE_SUBSYSTEM_WINDOWS_CUI})")
    if hardened:
        missing = [name for bit, name in PE_HARDENING.items() if not dll_characteristics & bit]
        if missing:
            faults.append(f"without {', '.join(missing)}")
    if zero_time_stamp and timestamp != 0:
        faults.append(f"time stamp {timestamp} in the header, not 0")

    section_table = optional + optional_size
    section_list = [struct.unpack_from("<8sIIII", data, section_table + 40 * i) for i in range(sections)]

    def file_offset(rva):
        for _, virtual_size, address, raw_size, raw_pointer in section_list:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw_pointer
        raise NotThatFormat(f"address {rva:#x} is in no section")

    import_rva = struct.unpack_from("<I", data, optional + 112 + 8)[0]
    dlls = []
    if import_rva:
        descriptor = file_offset(import_rva)
        while True:
            fields = struct.unpack_from("<IIIII", data, descriptor)
            if not any(fields):
                break
            dlls.append(c_string(data, file_offset(fields[3])))
            descriptor += 20
    facts.append("imports: " + ", ".join(dlls))
    foreign = [dll for dll in dlls
               if dll.lower() not in WINDOWS_SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-")]
    if foreign:
        faults.append(f"imports DLLs that Windows does not ship: {foreign}")
    if not dlls:
        faults.append("imports nothing: not the program expected")
    return facts, faults


# Each system's reader, by the name CMake gives the system.
INSPECT = {"Darwin": inspect_macho, "Windows": inspect_pe}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--system", required=True, choices=["Darwin", "Windows"])
    parser.add_argument("--processor", required=True, choices=sorted(MACHO_CPU))
    parser.add_argument("--hardened", action="store_true",
                        help="also check the protections of a hardened Windows program")
    parser.add_argument("--zero-time-stamp", action="store_true",
                        help="also check that a Windows program's header holds no time stamp")
    parser.add_argument("program")
    arguments = parser.parse_args()
    with open(arguments.program, "rb") as program:
        data = program.read()
    inspect = INSPECT[arguments.system]
    try:
        facts, faults = inspect(data, arguments.processor, arguments.hardened, arguments.zero_time_stamp)
    except (NotThatFormat, struct.error, ValueError) as error:
        print(f"{arguments.program}: cannot be read as a {arguments.system} program: {error}")
        return 2
    for fact in facts:
        print(f"{arguments.program}: {fact}")
    for fault in faults:
        print(f"{arguments.program}: FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
