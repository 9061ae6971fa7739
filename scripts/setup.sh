#!/usr/bin/env bash
# Installs the Debian packages the build needs. Quiet and quick when nothing is missing;
# runs apt-get update only when something has to be installed.
set -euo pipefail

packages=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev
    # The desktop program in a Wayland session without XWayland.
    qt6-wayland
    nettle-dev libgmp-dev
    libxcb1-dev libxcb-keysyms1-dev
    # The desktop tests on a real X server: a server, a window manager, a tray, XTest input,
    # and xprop to read what a window asks of the window manager.
    xvfb openbox trayer xdotool x11-utils
    # Desktop notifications against a real server on a private session bus.
    dbus dbus-bin dunst
    # A Wayland session: a headless compositor with XWayland.
    weston xwayland
    # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
    clang libclang-rt-14-dev
    # make format-check and make tidy.
    clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
