#!/usr/bin/env bash
# Builds the musl floor that bench/startup.sh and bench/toolchains.sh measure the .debs' program
# against: bench/floor.c built as that program is, with Zig's musl, static-pie, with the
# protections cmake/hardening.cmake gives a musl program on x86-64 Linux, and stripped, as the
# .deb holds it.
#   bench/musl-floor.sh OUTPUT
set -euo pipefail
python3 -m ziglang cc -target x86_64-linux-musl -O2 -static -fPIE -fstack-protector-strong \
  -fstack-clash-protection -fcf-protection=full -ftrivial-auto-var-init=zero \
  -Wl,-z,relro,-z,now,-z,noexecstack -s -o "$1" "$(dirname "$0")/floor.c"
