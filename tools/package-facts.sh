# Sourced by the scripts that read the packages (tools/check-packages.sh, tools/check-hardening.sh,
# bench/startup.sh): what a package is called and how its program is taken out of it, said once.
# Needs the project's root in $root.

# The packages' version, as the configure step takes it from CHANGELOG.md, and the Debian
# packaging revision that a .deb adds after a hyphen.
package_version() {
  cmake -DKESTRAVON_PRINT_VERSION=ON -P "$root/cmake/changelog_version.cmake" 2>&1 | cut -d' ' -f2
}
debian_revision() {
  sed -n 's/^set(KESTRAVON_DEBIAN_REVISION \([0-9]*\))/\1/p' "$root/cmake/install_and_package.cmake"
}

# The path of a preset's package, whether or not it has been made, or nothing for a preset that
# makes none: a .deb for Linux on musl, a zip for Windows, a tarball for macOS.
package_of() {  # $1: preset
  local folder=$root/build-$1/packages arch
  case "$1" in
    linux-*-musl)
      arch=${1#linux-} && arch=${arch%-musl}
      case "$arch" in x64) arch=amd64 ;; esac
      echo "$folder/kestravon-hub_$(package_version)-$(debian_revision)_$arch.deb" ;;
    windows-*) echo "$folder/kestravon-hub-$(package_version)-$1.zip" ;;
    macos-*) echo "$folder/kestravon-hub-$(package_version)-$1.tar.gz" ;;
  esac
}

# Writes the program a package holds to standard output, taken out with the tools a user would
# unpack the package with.
program_in_package() {  # $1: a .deb, .zip or .tar.gz
  case "$1" in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/bin/kestravon-hub ;;
    *.zip) unzip -p "$1" "*/kestravon-hub.exe" ;;
    *.tar.gz) tar -xzOf "$1" --wildcards "*/kestravon-hub" ;;
    *) echo "program_in_package: not a package: $1" >&2 && return 1 ;;
  esac
}
