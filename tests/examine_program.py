#!/usr/bin/python3
"""Checks a program built for a machine that this one cannot run, from its bytes alone.

    examine_program.py --system Darwin|Windows --processor aarch64|x86_64 [--hardened] [--zero-time-stamp] PROGRAM

macOS (Mach-O): a 64-bit position-independent executable for the processor, linked to
/usr/lib/libSystem.B.dylib and nothing else; on arm64 also signed, since Apple silicon starts no
unsigned program: the signature's code directory must be ad hoc, cover the whole file up to the
signature, and every page hash in it must match the file, so a program changed after linking
(stripped, say) or signed only in part fails.

Windows (PE): a PE32+ console program for the processor with the full table of data directories,
whose imports and delay-load imports name only DLLs every Windows has; with --hardened also ASLR
with high entropy and NX, and with --zero-time-stamp a time stamp of 0.

The headers are read by Debian's python3-macholib and python3-pefile; only the page hashes of a
code signature, which neither verifies, are checked here. Prints what it found; exits 1 with the
reasons when a check fails, 2 when the file cannot be read as the format asked for.
"""

import argparse
import hashlib
import struct
import sys

import pefile
from macholib import mach_o
from macholib.MachO import MachO

MACHO_CPU = {processor: next(number for number, name in mach_o.CPU_TYPE_NAMES.items() if name == macho_name)
             for processor, macho_name in (("aarch64", "ARM64"), ("x86_64", "x86_64"))}
PE_MACHINE = {"aarch64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_ARM64"],
              "x86_64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}

# Mach-O load commands that name a library the program needs at run time.
DYLIB_COMMANDS = {mach_o.LC_LOAD_DYLIB, mach_o.LC_LOAD_WEAK_DYLIB, mach_o.LC_REEXPORT_DYLIB,
                  mach_o.LC_LAZY_LOAD_DYLIB, mach_o.LC_LOAD_UPWARD_DYLIB}
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CS_ADHOC = 0x2
# Hash types of a code directory: SHA-1, SHA-256, SHA-256 cut to 20 bytes, SHA-384.
CS_HASH = {1: hashlib.sha1, 2: hashlib.sha256, 3: hashlib.sha256, 4: hashlib.sha384}

# DLLs that ship with every supported Windows: the kernel's, and the C runtime's API sets.
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "ntdll.dll", "advapi32.dll", "bcrypt.dll", "ws2_32.dll",
                       "msvcrt.dll", "ucrtbase.dll", "user32.dll", "shell32.dll"}
IMAGE_SUBSYSTEM_WINDOWS_CUI = pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]
PE32_PLUS = pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
PE_DATA_DIRECTORIES = 16
PE_HARDENING = {"IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA": "HIGH_ENTROPY_VA",
                "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE": "DYNAMIC_BASE",
                "IMAGE_DLLCHARACTERISTICS_NX_COMPAT": "NX_COMPAT"}


class NotThatFormat(Exception):
    pass


def inspect_macho(path, processor, hardened=False, zero_time_stamp=False):
    # Position independence, the one protection a Mach-O header shows, is checked either way, and
    # Mach-O has no time stamp.
    del hardened, zero_time_stamp
    try:
        macho = MachO(path)
    except (ValueError, struct.error, OSError) as error:
        raise NotThatFormat(f"not a Mach-O file: {error}") from error
    if len(macho.headers) != 1 or macho.fat:
        raise NotThatFormat("a universal file, not one program")
    header = macho.headers[0]
    if header.header.magic != mach_o.MH_MAGIC_64 or header.endian != "<":
        raise NotThatFormat("not a 64-bit little-endian Mach-O file")
    cpu, filetype, flags = header.header.cputype, header.header.filetype, header.header.flags
    facts, faults = [f"Mach-O 64-bit, cpu type {cpu:#x}, file type {filetype}, flags {flags:#x}"], []
    if cpu != MACHO_CPU[processor]:
        faults.append(f"cpu type {cpu:#x}, expected {MACHO_CPU[processor]:#x} ({processor})")
    if filetype != mach_o.MH_EXECUTE:
        faults.append(f"file type {filetype}, expected an executable ({mach_o.MH_EXECUTE})")
    if not flags & mach_o.MH_PIE:
        faults.append("not position-independent (MH_PIE clear)")

    libraries, signature = [], None
    for command, body, data in header.commands:
        if command.cmd in DYLIB_COMMANDS:
            libraries.append(data.split(b"\0", 1)[0].decode("ascii"))
        elif command.cmd == mach_o.LC_CODE_SIGNATURE:
            signature = (body.dataoff, body.datasize)
    facts.append("libraries: " + ", ".join(libraries))
    if libraries != ["/usr/lib/libSystem.B.dylib"]:
        faults.append(f"links to {libraries}, expected /usr/lib/libSystem.B.dylib alone")

    if signature is None:
        facts.append("not signed")
        if processor == "aarch64":
            faults.append("no code signature: Apple silicon will not start it")
        return facts, faults
    with open(path, "rb") as program:
        data = program.read()
    facts.extend(check_code_signature(data, *signature, faults))
    return facts, faults


def check_code_signature(data, dataoff, datasize, faults):
    """The embedded signature's code directory: ad hoc, covering the file up to the signature, and
    every page hash matching the file."""
    if dataoff + datasize > len(data):
        faults.append("code signature runs past the end of the file")
        return []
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
        # Page size 0 means one hash over the whole range.
        page = 1 << page_shift if page_shift else code_limit
        if code_limit != dataoff:
            faults.append(f"code directory covers {code_limit} bytes, the signature starts at {dataoff}:"
                          " signed only in part")
        if code_slots != -(-code_limit // page):
            faults.append(f"{code_slots} page hashes for {code_limit} bytes in pages of {page}:"
                          " signed only in part")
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


def inspect_pe(path, processor, hardened=False, zero_time_stamp=False):
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError as error:
        raise NotThatFormat(str(error)) from error
    machine = pe.FILE_HEADER.Machine
    timestamp = pe.FILE_HEADER.TimeDateStamp
    magic = pe.OPTIONAL_HEADER.Magic
    facts, faults = [f"PE, machine {machine:#x}, optional header magic {magic:#x}, time stamp {timestamp}"], []
    if machine != PE_MACHINE[processor]:
        faults.append(f"machine {machine:#x}, expected {PE_MACHINE[processor]:#x} ({processor})")
    if magic != PE32_PLUS:
        faults.append(f"optional header magic {magic:#x}, expected PE32+ ({PE32_PLUS:#x})")
        return facts, faults
    subsystem = pe.OPTIONAL_HEADER.Subsystem
    dll_characteristics = pe.OPTIONAL_HEADER.DllCharacteristics
    directories = pe.OPTIONAL_HEADER.NumberOfRvaAndSizes
    facts.append(f"subsystem {subsystem}, DLL characteristics {dll_characteristics:#x}, "
                 f"{directories} data directories")
    if subsystem != IMAGE_SUBSYSTEM_WINDOWS_CUI:
        faults.append(f"subsystem {subsystem}, expected a console program ({IMAGE_SUBSYSTEM_WINDOWS_CUI})")
    # Fewer directories hide the later ones (delay-load imports are the 14th) from this check, not
    # from every loader.
    if directories != PE_DATA_DIRECTORIES:
        faults.append(f"NumberOfRvaAndSizes {directories}, expected {PE_DATA_DIRECTORIES}")
    if hardened:
        missing = [name for flag, name in PE_HARDENING.items()
                   if not dll_characteristics & pefile.DLL_CHARACTERISTICS[flag]]
        if missing:
            faults.append(f"without {', '.join(missing)}")
    if zero_time_stamp and timestamp != 0:
        faults.append(f"time stamp {timestamp} in the header, not 0")

    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    dlls = [entry.dll.decode("ascii") for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    delayed = [entry.dll.decode("ascii") for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    facts.append("imports: " + ", ".join(dlls))
    if delayed:
        facts.append("delay-loads: " + ", ".join(delayed))

    def foreign(names):
        return [name for name in names
                if name.lower() not in WINDOWS_SYSTEM_DLLS and not name.lower().startswith("api-ms-win-")]
    if foreign(dlls):
        faults.append(f"imports DLLs that Windows does not ship: {foreign(dlls)}")
    if foreign(delayed):
        faults.append(f"delay-loads DLLs that Windows does not ship: {foreign(delayed)}")
    if not dlls:
        faults.append("imports nothing: not the program expected")
    return facts, faults


# Each system's reader, by the name CMake gives the system.
INSPECT = {"Darwin": inspect_macho, "Windows": inspect_pe}


def examine(system, path, processor, hardened=False, zero_time_stamp=False):
    """(facts, faults), or NotThatFormat when the file is not a program of that system's format."""
    try:
        return INSPECT[system](path, processor, hardened, zero_time_stamp)
    except (struct.error, ValueError, IndexError, UnicodeDecodeError) as error:
        raise NotThatFormat(str(error)) from error


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--system", required=True, choices=sorted(INSPECT))
    parser.add_argument("--processor", required=True, choices=sorted(MACHO_CPU))
    parser.add_argument("--hardened", action="store_true",
                        help="also check the protections of a hardened Windows program")
    parser.add_argument("--zero-time-stamp", action="store_true",
                        help="also check that a Windows program's header holds no time stamp")
    parser.add_argument("program")
    arguments = parser.parse_args()
    try:
        facts, faults = examine(arguments.system, arguments.program, arguments.processor,
                                arguments.hardened, arguments.zero_time_stamp)
    except NotThatFormat as error:
        print(f"{arguments.program}: cannot be read as a {arguments.system} program: {error}")
        return 2
    for fact in facts:
        print(f"{arguments.program}: {fact}")
    for fault in faults:
        print(f"{arguments.program}: FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
