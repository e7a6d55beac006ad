# shellcheck shell=bash
# Sourced by the scripts that go over the targets or read the packages (the package, hardening and
# reproducibility checks, the benchmarks): the table of targets, what a package is called and how
# its program is taken out of it, said once.
# Needs the project's root in $root, and the sourcing script's pipefail.
: "${root:?package-facts.sh needs the root of the project in root}"

# The packages' version, as the configure step takes it from CHANGELOG.md, and the Debian
# packaging revision that a .deb adds after a hyphen.
package_version() {
  local said
  said=$(cmake -DKESTRAVON_PRINT_VERSION=ON -P "$root/cmake/changelog_version.cmake" 2>&1)
  cut -d' ' -f2 <<<"$said"
}
debian_revision() {
  sed -n 's/^set(KESTRAVON_DEBIAN_REVISION \([0-9]*\))/\1/p' "$root/cmake/install_and_package.cmake"
}

# The table of targets (tools/targets.py): `targets get T FIELD`, `targets role deb`, ...
targets() { python3 "$root/tools/targets.py" "$@"; }

# A target's or build's folder, as its configure preset names it, from the project's root.
build_folder() { targets folder "$1"; }

# The path of a target's package, whether or not it has been made, or nothing for a target that
# ships in none (its row in the table has no package). The configure step names the file.
package_of() {  # $1: target
  local folder kind name
  kind=$(targets get "$1" package)
  [ -n "$kind" ] || return 0
  folder=$(build_folder "$1")
  folder=$root/$folder
  [ -f "$folder/package-file-name.txt" ] ||
    { echo "package_of: $1 is not configured: run cmake --workflow --preset $1" >&2 && return 1; }
  name=$(cat "$folder/package-file-name.txt")
  echo "$folder/packages/$name"
}

# Writes the program a package holds to standard output, taken out with the tools a user would
# unpack the package with.
program_in_package() {  # $1: a .deb, .zip or .tar.gz
  # shellcheck disable=SC2312  # under pipefail a failure of either side fails the function
  case "$1" in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/bin/kestravon-hub ;;
    *.zip) unzip -p "$1" "*/kestravon-hub.exe" ;;
    *.tar.gz) tar -xzOf "$1" --wildcards "*/kestravon-hub" ;;
    *) echo "program_in_package: not a package: $1" >&2 && return 1 ;;
  esac
}
