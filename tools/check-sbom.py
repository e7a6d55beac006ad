#!/usr/bin/env python3
"""Checks what the SPDX validator cannot know of a package's SBOM: that it names the program, with
the SHA-256 of the one the package holds, and each library linked into it, the program linking it
statically, with a package URL. tools/check-packages.sh runs it after the validator.
  tools/check-sbom.py SBOM PROGRAM_SHA256 LIBRARY...
Exits 1, saying what is wrong, when the SBOM is not that; 2 when it cannot be read.
"""
import json
import sys


def main(arguments):
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    path, program_sha256, libraries = arguments[0], arguments[1], arguments[2:]
    try:
        sbom = json.load(open(path))
        names = {package["name"]: package for package in sbom["packages"]}
        relationships = sbom["relationships"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"check-sbom: cannot read {path}: {error!r}", file=sys.stderr)
        return 2
    problems = []
    missing = [name for name in ["kestravon-hub", *libraries] if name not in names]
    if missing:
        problems.append(f"no package for {missing}")
    if "kestravon-hub" in names:
        checksums = {c.get("algorithm"): c.get("checksumValue")
                     for c in names["kestravon-hub"].get("checksums", [])}
        if checksums.get("SHA256") != program_sha256:
            problems.append(f"the program's SHA256 is {checksums.get('SHA256')}, not {program_sha256}")
    program_id = names.get("kestravon-hub", {}).get("SPDXID")
    linked = {r.get("relatedSpdxElement") for r in relationships
              if r.get("relationshipType") == "STATIC_LINK" and r.get("spdxElementId") == program_id}
    present = [name for name in libraries if name in names]
    unlinked = [name for name in present if names[name].get("SPDXID") not in linked]
    if unlinked:
        problems.append(f"not linked statically: {unlinked}")
    no_purl = [name for name in present
               if not any(r.get("referenceType") == "purl" and str(r.get("referenceLocator", "")).startswith("pkg:")
                          for r in names[name].get("externalRefs", []))]
    if no_purl:
        problems.append(f"no package URL for {no_purl}")
    for problem in problems:
        print(f"check-sbom: {path}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{path}: {sbom.get('spdxVersion')}, the program (its checksum matching) and"
          f" {', '.join(libraries) or 'no library'}, each linked statically with a package URL")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
