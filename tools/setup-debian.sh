#!/usr/bin/env bash
# Installs what building and testing kestravon-hub needs on Debian 12, from Debian's packages.
#   tools/setup-debian.sh              compiler, CMake and GoogleTest
#   tools/setup-debian.sh windows      and the MinGW-w64 cross compiler and Wine
#   tools/setup-debian.sh analysis     and clang, clang-tidy, clang-format, valgrind
#   tools/setup-debian.sh bench        and Google Benchmark, valgrind, strace, hyperfine
#   tools/setup-debian.sh cross        and the arm64, armhf and riscv64 cross compilers, GoogleTest's
#                                      sources and qemu's user-mode emulators
#   tools/setup-debian.sh package      and lintian, man, file and unzip, to make and check packages
#   tools/setup-debian.sh model        and spin, to check the hub lock's model
# Packages already present are left alone; apt's lists are refreshed only when something is missing.
set -euo pipefail

packages=(cmake g++ libgtest-dev)
for group in "$@"; do
  case "$group" in
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 bsdutils) ;;
    analysis) packages+=(clang clang-tidy clang-format libclang-rt-14-dev valgrind) ;;
    bench) packages+=(libbenchmark-dev valgrind strace hyperfine time gcc) ;;
    cross) packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-riscv64-linux-gnu googletest qemu-user) ;;
    package) packages+=(lintian man-db groff-base file unzip dpkg-dev) ;;
    model) packages+=(spin gcc) ;;
    *) echo "setup-debian.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"
