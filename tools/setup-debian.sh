#!/usr/bin/env bash
# Installs what building and testing kestravon-hub needs on Debian 13 or 12, from Debian's packages.
#   tools/setup-debian.sh              compiler, CMake, make, GoogleTest and git, and what the tests
#                                      of the built program need: man (the manual page renders) and
#                                      qemu's user-mode emulators (the program on its processor's
#                                      oldest model)
#   tools/setup-debian.sh windows      and the MinGW-w64 cross compiler, Wine and a PE reader
#   tools/setup-debian.sh analysis     and clang, clang-tidy, clang-format, valgrind, shellcheck,
#                                      bats for the checks' own tests, and markdown-it for the links
#                                      check
#   tools/setup-debian.sh bench        and Google Benchmark, valgrind, strace
#   tools/setup-debian.sh rust         and cargo, for the Rust fleet of bench/scale.sh
#   tools/setup-debian.sh cross        and the arm64, armhf and riscv64 cross compilers, GoogleTest's
#                                      sources and qemu's user-mode emulators
#   tools/setup-debian.sh package      and lintian, man, file, unzip, checksec, diffoscope, gdb, LLVM's
#                                      tools and PE and Mach-O readers, to make and check packages
#   tools/setup-debian.sh model        and spin, to check the hub lock's model
#   tools/setup-debian.sh zig          and Zig's C/C++ toolchain from PyPI (tools/zig-requirements.txt,
#                                      hash-checked), for the musl, macOS and Windows-on-ARM builds,
#                                      mmdebstrap, which unpacks arm64 Wine for the last and makes
#                                      the fresh Debian roots (with mount, to enter them), and PE and
#                                      Mach-O readers
#   tools/setup-debian.sh --pypi-only GROUP...
#                                      only what those groups take from PyPI (and pip, if missing)
#   tools/setup-debian.sh --simulate [GROUP...]
#                                      installs nothing: asks apt whether every package of those
#                                      groups (all of them with none named) can be installed here
# Packages already present are left alone; apt's lists are refreshed only when something is missing.
# Packages that those named here only recommend are not installed: every package a build or check
# uses is named. Needs apt, as on Debian, and root or sudo.
set -Eeuo pipefail
shopt -s inherit_errexit

all_groups=(windows analysis bench rust cross package model zig)
die() {
  echo "setup-debian.sh: $*" >&2
  exit 2
}

pypi_only=false simulate=false
case "${1:-}" in
  --pypi-only) pypi_only=true && shift ;;
  --simulate)
    simulate=true
    shift
    [ $# -gt 0 ] || set -- "${all_groups[@]}" ;;
  *) ;;
esac

# shellcheck source=/dev/null
system=$(if . /etc/os-release 2>/dev/null; then echo "${ID:-} ${ID_LIKE:-}"; fi)
case " $system " in
  *" debian "*) ;;
  *) die "this installs Debian's packages with apt, and this system is not Debian (or derived from it: /etc/os-release says '${system% }'); install the packages it names by hand: see its header" ;;
esac
command -v apt-get >/dev/null || die "apt-get is not on PATH"

packages=(cmake make g++ libgtest-dev git man-db groff-base qemu-user)
from_pypi=()
for group in "$@"; do
  case "$group" in
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 bsdutils python3-pefile) ;;
    analysis) packages+=(clang clang-tidy clang-format libclang-rt-dev valgrind shellcheck bats
      python3-markdown-it) ;;
    bench) packages+=(libbenchmark-dev valgrind strace time gcc) ;;
    cross) packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-riscv64-linux-gnu googletest) ;;
    package) packages+=(lintian file unzip dpkg-dev checksec diffoscope-minimal gdb llvm
      python3 python3-pefile python3-macholib) && from_pypi+=(spdx-requirements.txt) ;;
    model) packages+=(spin gcc) ;;
    rust) packages+=(cargo) ;;
    zig) packages+=(googletest file llvm mmdebstrap mount python3 python3-pefile python3-macholib) &&
      from_pypi+=(zig-requirements.txt) ;;
    *) echo "setup-debian.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# Zig and the SPDX validator come from PyPI, each checked against the hashes pinned beside this
# script; a list whose pins are all installed already is left alone.
install_from_pypi() {
  local list requirements wanted installed lacking
  normalize() { tr 'A-Z_.' 'a-z--'; }
  for list in "${from_pypi[@]}"; do
    requirements="$(dirname "$0")/$list"
    wanted=$(grep -o '^[A-Za-z0-9_.-]*==[0-9.]*' "$requirements" | normalize | sort)
    [ -n "$wanted" ] || die "$requirements pins nothing"
    installed=$(python3 -m pip freeze 2>/dev/null | normalize | sort || true)
    lacking=$(comm -23 <(printf '%s\n' "$wanted") <(printf '%s\n' "$installed"))
    [ -n "$lacking" ] || continue
    PIP_BREAK_SYSTEM_PACKAGES=1 python3 -m pip install --quiet --root-user-action=ignore --require-hashes --no-deps \
      -r "$requirements" || die "pip could not install $requirements (above says why)"
  done
}

if $simulate; then
  # Whether apt could install them all here, and what it would install: nothing is changed.
  apt-get install --simulate -q --no-install-recommends "${packages[@]}" >/dev/null ||
    die "apt cannot install the packages of: $* (run apt-get update first; apt says why above)"
  echo "setup-debian.sh: every package of $* can be installed here"
  exit 0
fi

! $pypi_only || packages=()
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == *"ok installed" ]] || missing+=("$package")
done
# Debian's python3 may come without pip.
if [ ${#from_pypi[@]} -gt 0 ] && ! python3 -m pip --version >/dev/null 2>&1; then
  missing+=(python3-pip)
fi
if [ ${#missing[@]} -eq 0 ]; then
  install_from_pypi
  exit 0
fi

as_root=()
user=$(id -u)
if [ "$user" -ne 0 ]; then
  command -v sudo >/dev/null ||
    die "installing ${missing[*]} needs root: run this as root, or install sudo"
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q || die "apt-get update failed (above): apt's sources cannot be read"
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" ||
  die "apt-get could not install ${missing[*]} (above says why)"
install_from_pypi
