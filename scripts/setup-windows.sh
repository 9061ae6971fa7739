#!/usr/bin/env bash
# Installs the Debian packages the Windows targets need: the MinGW-w64 cross compiler (posix
# threads, as Qt was built with), Wine to run the results, NSIS for the installer and what the
# cross builds of Nettle, GMP and Qt need from Debian's source packages. Quiet and quick when
# nothing is missing. With --sources it also makes sure apt knows the source packages of the
# archive this machine already uses.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    cmake ninja-build make m4 xz-utils autoconf automake libtool
    wine wine64
    nsis zip unzip
    dpkg-dev
    # The desktop program under Wine on a real X server, and its screenshot.
    xvfb openbox x11-apps imagemagick
    # The pictures, rendered at build time where no SVG renderer is linked.
    librsvg2-bin
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

updated=0
if [ "${1:-}" = "--sources" ]; then
    # Source packages from the same archive and suites as the binary ones already in use.
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "Adding deb-src for Debian's own archive"
        $sudo tee /etc/apt/sources.list.d/quillpost-deb-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        $sudo apt-get update -qq
        updated=1
    fi
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
started=$(date +%s)
[ $updated -eq 1 ] || $sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "Installed in $(($(date +%s) - started)) s"
