#!/usr/bin/env python3
"""Sets a program's build ID to the SHA-1 of the program as shipped: stripped, with the ID zeroed.

    set_build_id.py OBJCOPY PROGRAM

The program is linked with a build-ID note of 20 zero bytes. A linker's own ID hashes the debug
information too, which names the folders of the toolchain and of Zig's cache; this one names the
code alone, so the stripped program is the same bytes whichever folders built it, and programs
with the same ID have the same code. Only the note's 20 bytes change.
"""

import hashlib
import subprocess
import sys
import tempfile
from pathlib import Path

SECTION = ".note.gnu.build-id"
# namesz, descsz, type (4 bytes each, the program's byte order), then "GNU\0", then the ID.
HEADER_SIZE = 16
ID_SIZE = 20


def set_note_id(objcopy, program, note, build_id, folder):
    note_file = folder / "note"
    note_file.write_bytes(note[:HEADER_SIZE] + build_id)
    subprocess.run([objcopy, f"--update-section={SECTION}={note_file}", program], check=True)


def main():
    objcopy, program = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        dumped = folder / "dumped"
        subprocess.run([objcopy, f"--dump-section={SECTION}={dumped}", program], check=True)
        note = dumped.read_bytes()
        if len(note) != HEADER_SIZE + ID_SIZE or note[12:HEADER_SIZE] != b"GNU\0":
            sys.exit(f"{program}: {SECTION} is not a 20-byte GNU build ID")
        set_note_id(objcopy, program, note, bytes(ID_SIZE), folder)
        stripped = folder / "stripped"
        subprocess.run([objcopy, "--strip-all", program, stripped], check=True)
        build_id = hashlib.sha1(stripped.read_bytes()).digest()
        set_note_id(objcopy, program, note, build_id, folder)


if __name__ == "__main__":
    main()
