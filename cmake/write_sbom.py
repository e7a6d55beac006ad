#!/usr/bin/env python3
"""Writes the SPDX 2.3 SBOM of one package: the package, the program it holds (with the SHA-256 of
the program as the package holds it) and each library linked into the program, with its package
URL and, where one exists, its CPE. Nothing comes from the clock: the document is dated
SOURCE_DATE_EPOCH, and its namespace is the package's checksum.

  write_sbom.py --package FILE --output FILE --package-version V --program-version V
                --licenses EXPRESSION --vendor NAME --tool NAME --epoch SECONDS
                [--library NAME VERSION LICENSE SUMMARY PURL CPE]... [--system-library NAME]...

A CPE of "-" is none. The program is usr/bin/kestravon-hub in a .deb (read with dpkg-deb, as a user
unpacks it), and kestravon-hub or kestravon-hub.exe in the top folder of a zip or tarball.
"""
import argparse
import datetime
import hashlib
import io
import json
import pathlib
import re
import subprocess
import tarfile
import zipfile

PROGRAM = "kestravon-hub"


def program_sha256(package):
    name = package.name
    if name.endswith(".deb"):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(package)], capture_output=True,
                             check=True).stdout
        members = {"./usr/bin/" + PROGRAM}
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            found = [archive.extractfile(m).read() for m in archive if m.name in members]
    elif name.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            found = [archive.read(n) for n in archive.namelist()
                     if re.fullmatch(rf"[^/]+/{PROGRAM}(\.exe)?", n)]
    elif name.endswith(".tar.gz"):
        with tarfile.open(package) as archive:
            found = [archive.extractfile(m).read() for m in archive
                     if m.isfile() and re.fullmatch(rf"[^/]+/{PROGRAM}", m.name)]
    else:
        raise SystemExit(f"write_sbom.py: not a package: {package}")
    if len(found) != 1:
        raise SystemExit(f"write_sbom.py: {package} holds {len(found)} programs, not one")
    return hashlib.sha256(found[0]).hexdigest()


def spdx_id(kind, name):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9]", "-", name)


def entry(spdx, name, version, license, purpose):
    return {"SPDXID": spdx, "name": name, "versionInfo": version, "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False, "copyrightText": "NOASSERTION", "licenseConcluded": license,
            "licenseDeclared": license, "primaryPackagePurpose": purpose}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ["package", "output", "package-version", "program-version", "licenses", "vendor",
                   "tool", "epoch"]:
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--library", nargs=6, action="append", default=[],
                        metavar=("NAME", "VERSION", "LICENSE", "SUMMARY", "PURL", "CPE"))
    parser.add_argument("--system-library", action="append", default=[])
    arguments = parser.parse_args()

    package = pathlib.Path(arguments.package)
    package_sha256 = hashlib.sha256(package.read_bytes()).hexdigest()
    supplier = f"Organization: {arguments.vendor}"
    created = datetime.datetime.fromtimestamp(int(arguments.epoch), datetime.timezone.utc)
    archive_id = spdx_id("Package", package.name)
    program_id = spdx_id("Program", PROGRAM)

    archive = entry(archive_id, package.name, arguments.package_version, arguments.licenses, "INSTALL")
    archive.update(packageFileName=package.name, supplier=supplier,
                   checksums=[{"algorithm": "SHA256", "checksumValue": package_sha256}])
    program = entry(program_id, PROGRAM, arguments.program_version, "MIT", "APPLICATION")
    program.update(supplier=supplier, checksums=[{"algorithm": "SHA256",
                                                  "checksumValue": program_sha256(package)}])
    packages = [archive, program]
    relationships = [("SPDXRef-DOCUMENT", "DESCRIBES", archive_id), (archive_id, "CONTAINS", program_id)]
    for name, version, license, summary, purl, cpe in arguments.library:
        library = entry(spdx_id("Library", name), name, version, license, "LIBRARY")
        library["comment"] = summary
        library["externalRefs"] = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                    "referenceLocator": purl}]
        if cpe != "-":
            library["externalRefs"].append({"referenceCategory": "SECURITY",
                                            "referenceType": "cpe23Type", "referenceLocator": cpe})
        packages.append(library)
        relationships.append((program_id, "STATIC_LINK", library["SPDXID"]))
    for name in arguments.system_library:
        library = entry(spdx_id("System", name), name, "NOASSERTION", "NOASSERTION", "OPERATING-SYSTEM")
        library["comment"] = "part of the operating system, linked dynamically"
        packages.append(library)
        relationships.append((program_id, "DYNAMIC_LINK", library["SPDXID"]))

    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": package.name,
        "documentNamespace": f"https://kestravon-hub.invalid/spdx/{package.name}-{package_sha256}",
        "creationInfo": {"created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
                         "creators": [supplier, f"Tool: {arguments.tool}"]},
        "packages": packages,
        "relationships": [{"spdxElementId": a, "relationshipType": kind, "relatedSpdxElement": b}
                          for a, kind, b in relationships],
    }
    pathlib.Path(arguments.output).write_text(json.dumps(document, indent=2, ensure_ascii=False) + "\n",
                                              encoding="utf-8")


if __name__ == "__main__":
    main()
