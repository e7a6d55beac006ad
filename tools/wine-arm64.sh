#!/usr/bin/env bash
# Runs a Windows-on-ARM program under Debian's arm64 Wine, emulated by qemu, without installing or
# registering anything outside one folder:
#   wine-arm64.sh --dir DIR PROGRAM [ARGUMENT ...]   runs PROGRAM (a .exe, or a Wine command such
#                                                    as cmd or winepath) and gives its exit status
#   wine-arm64.sh --dir DIR --start                  starts a Wine server that the runs share
#   wine-arm64.sh --dir DIR --stop                   stops it
#
# DIR holds an arm64 Debian folder with Wine unpacked into it (made once, by mmdebstrap's extract
# variant from this machine's apt sources: nothing runs while it is made), qemu's static aarch64
# emulator (taken out of Debian's qemu-user-static package, which cannot be installed beside
# qemu-user) and, inside the folder, the Wine prefix. Each run enters a user and mount namespace of
# its own, mounts a binfmt_misc there (Linux 6.7 or later) that hands aarch64 programs to the
# emulator, binds /dev, /proc, /sys, the temporary folder, the project and the current folder into
# the arm64 folder at the same paths, and runs Wine there with a clean environment. Wine's server
# outlives the run that started it, so later runs in other namespaces reach it through its socket
# under /tmp: --start keeps one running for a whole suite, and starts Wine's own services, which
# take seconds under emulation, once.
set -Eeuo pipefail
shopt -s inherit_errexit
project=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "wine-arm64: $*" >&2
  exit 125
}

if [ "${1:-}" != --dir ] || [ -z "${2:-}" ]; then
  die "usage: wine-arm64.sh --dir DIR (--start | --stop | PROGRAM [ARGUMENT ...])"
fi
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2
root=$dir/root
qemu=$dir/qemu-aarch64-static
prefix=/wine-prefix  # inside the arm64 folder
# What the arm64 folder holds; libc-bin brings the C.UTF-8 locale, through which Wine hands console
# text to a terminal.
packages=wine,wine64,dash,coreutils,libc-bin

# The part that runs inside the namespace: "inside" as the first argument, then what to run there.
if [ "${1:-}" = inside ]; then
  shift
  mkdir -p "$dir/binfmt"
  mount -t binfmt_misc binfmt_misc "$dir/binfmt" ||
    die "cannot mount a binfmt_misc of this namespace's own (it needs Linux 6.7 or later; this is $(uname -r || true))"
  # An aarch64 ELF program (the header's class, data, version and machine fields); F opens the
  # emulator now, so that it need not exist inside the arm64 folder, P keeps the program's argv[0].
  magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s\n' ":qemu-aarch64:M::$magic:$mask:$qemu:FP" >"$dir/binfmt/register" ||
    die "cannot register the aarch64 emulator with binfmt_misc"
  for system in dev proc sys; do
    mount --rbind "/$system" "$root/$system" || die "cannot bind /$system into the arm64 folder"
  done
  # The folders that paths given to the program may lie in, each bound at its own path, with
  # whatever is mounted beneath them: in a user namespace a bind that left those out would uncover
  # what they hide, and is refused.
  bound=()
  for folder in "${TMPDIR:-/tmp}" "$project" "$PWD"; do
    for done_folder in "${bound[@]}"; do
      case "$folder/" in "$done_folder"/*) continue 2 ;; esac
    done
    mkdir -p "$root$folder"
    mount --rbind "$folder" "$root$folder" || die "cannot bind $folder into the arm64 folder"
    bound+=("$folder")
  done
  # No wine or wineboot links: the packages' scripts, which make them, did not run.
  command=$1
  shift
  case "$command" in
    wineserver) command=/usr/bin/wineserver-stable ;;
    *) set -- "$command" "$@" && command=/usr/bin/wine-stable ;;
  esac
  # Without WINEDEBUG=-all the wine script says on standard error that wine32 is missing. The
  # shell inside goes to the current folder, bound at its own path.
  # shellcheck disable=SC2016  # expanded by the shell inside the chroot
  exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root "TMPDIR=${TMPDIR:-/tmp}" \
    "LC_ALL=${LC_ALL:-C}" "TERM=${TERM:-dumb}" WINEPREFIX=$prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$PWD" \
    "$command" "$@"
fi

in_namespace() {
  unshare --user --map-root-user --mount "$0" --dir "$dir" inside "$@"
}
# Whether this machine lets a user namespace be made at all (some forbid it to unprivileged users).
unshare --user --map-root-user true 2>/dev/null ||
  die "cannot make a user namespace here (unshare --user fails; see kernel.unprivileged_userns_clone or user.max_user_namespaces)"

# The arm64 folder, the emulator and the prefix, made once; a lock keeps tests that start together
# from making them twice.
prepare() {
  exec 9>"$dir/lock"
  flock 9
  if [ ! -x "$qemu" ]; then
    command -v apt-get >/dev/null || die "apt-get is needed to fetch qemu-user-static"
    rm -rf "$dir/download" && mkdir -p "$dir/download"
    (cd "$dir/download" && apt-get download -qq qemu-user-static >/dev/null 2>&1) ||
      die "apt-get download qemu-user-static failed (run apt-get update first)"
    dpkg-deb --fsys-tarfile "$dir"/download/qemu-user-static_*.deb |
      tar -xO ./usr/bin/qemu-aarch64-static >"$dir/qemu.partial"
    chmod 755 "$dir/qemu.partial"
    mv "$dir/qemu.partial" "$qemu"
    rm -rf "$dir/download"
  fi
  complete=$(cat "$root/.complete" 2>/dev/null || true)
  if [ "$complete" != "$packages" ]; then
    command -v mmdebstrap >/dev/null || die "mmdebstrap is needed: run tools/setup-debian.sh zig"
    # shellcheck source=/dev/null
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"
    sources=()
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -s "$list" ] && sources+=("$list")
    done
    rm -rf "$root"
    mmdebstrap --quiet --arch=arm64 --variant=extract --include="$packages" \
      --aptopt='APT::Install-Recommends "false"' "$codename" "$root" "${sources[@]}" >"$dir/mmdebstrap.log" 2>&1 ||
      { cat "$dir/mmdebstrap.log" >&2; die "mmdebstrap failed"; }
    mkdir -p "$root/dev" "$root/proc" "$root/sys" "$root/tmp"
    echo "$packages" >"$root/.complete"
  fi
  if [ ! -f "$root$prefix/system.reg" ]; then
    in_namespace wineboot --init >"$dir/wineboot.log" 2>&1 ||
      { cat "$dir/wineboot.log" >&2; die "wineboot failed"; }
    in_namespace wineserver -w </dev/null >>"$dir/wineboot.log" 2>&1
  fi
  flock -u 9
}

case "${1:-}" in
  "") die "no program given" ;;
  --start)
    prepare
    # Kept for a minute after its last program ends, should --stop never come. The server and the
    # services stay on after this returns: they write to a log, not to the caller's output, which a
    # caller such as CTest reads until every process holding it has ended.
    in_namespace wineserver -p60 </dev/null >"$dir/server.log" 2>&1
    in_namespace cmd /c exit </dev/null >>"$dir/server.log" 2>&1
    ;;
  --stop) in_namespace wineserver -k || true ;;
  *)
    prepare
    in_namespace "$@"
    ;;
esac
