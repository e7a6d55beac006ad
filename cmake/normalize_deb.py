#!/usr/bin/env python3
"""Gives every member of a Debian package's ar archive the mode 100644, as dpkg-deb writes it.

    normalize_deb.py PACKAGE.deb

CPack writes each member with the mode its temporary file had, which follows the builder's umask;
the package's bytes must not. Only the mode fields of the member headers change.
"""

import sys

AR_MAGIC = b"!<arch>\n"
HEADER_SIZE = 60
MODE_FIELD = slice(40, 48)


def main():
    path = sys.argv[1]
    with open(path, "rb") as package:
        data = bytearray(package.read())
    if not data.startswith(AR_MAGIC):
        sys.exit(f"{path}: not an ar archive")
    offset = len(AR_MAGIC)
    while offset < len(data):
        header = data[offset:offset + HEADER_SIZE]
        if len(header) < HEADER_SIZE or header[58:60] != b"`\n":
            sys.exit(f"{path}: a broken member header at byte {offset}")
        data[offset + MODE_FIELD.start:offset + MODE_FIELD.stop] = b"100644  "
        size = int(header[48:58].decode("ascii").strip())
        offset += HEADER_SIZE + size + (size % 2)
    with open(path, "wb") as package:
        package.write(data)


if __name__ == "__main__":
    main()
