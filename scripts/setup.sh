#!/usr/bin/env bash
# Installs the Debian packages Quillpost needs. "setup.sh run": what building and running the
# program need (make run); without an argument, also what the tests and the checks need (make
# test and the rest). --list prints the packages instead. Quiet and quick when nothing is
# missing; runs apt-get update only when something has to be installed.
set -euo pipefail

set=all
list=0
for argument in "$@"; do
    case "$argument" in
    run | all) set=$argument ;;
    --list) list=1 ;;
    *)
        echo "usage: $0 [run] [--list]" >&2
        exit 2
        ;;
    esac
done

packages=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev
    # The translations: lupdate and lrelease, their CMake functions, and Qt's own texts in
    # Brazilian Portuguese (the standard buttons).
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    # The desktop program in a Wayland session without XWayland.
    qt6-wayland
    nettle-dev libgmp-dev
    libxcb1-dev libxcb-keysyms1-dev
)

[ $set = all ] && packages+=(
    # The desktop tests on a real X server: a server, a window manager, a tray, XTest input,
    # and xprop to read what a window asks of the window manager.
    xvfb openbox trayer xdotool x11-utils
    # Desktop notifications against a real server on a private session bus.
    dbus dbus-bin dunst
    # A Wayland session: a headless compositor with XWayland.
    weston xwayland
    # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
    clang libclang-rt-14-dev
    # Finding peers: the discovery tests run their own Avahi daemons, each on a system bus of
    # its own inside network namespaces they make (ip, unshare).
    avahi-daemon avahi-utils iproute2 util-linux
    # make format-check and make tidy.
    clang-format clang-tidy
    # The install and autostart tests: the manual rendered (groff, man), the menu and autostart
    # entries validated.
    groff-base man-db desktop-file-utils
)

if [ $list -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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

# A daemon installed here for the tests must not start on the machine's own networks: the
# install may not start services (policy-rc.d), and the daemon is left disabled. An Avahi the
# machine already had is not touched.
installsAvahi=0
policy=""
for p in "${missing[@]}"; do
    [ "$p" = avahi-daemon ] && installsAvahi=1
done
if [ $installsAvahi -eq 1 ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
fi

$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

if [ $installsAvahi -eq 1 ]; then
    if command -v systemctl >/dev/null; then
        $sudo systemctl disable --now avahi-daemon.service avahi-daemon.socket >/dev/null 2>&1 || true
    fi
    $sudo update-rc.d avahi-daemon disable >/dev/null 2>&1 || true
    if [ -e /run/avahi-daemon/pid ]; then
        $sudo avahi-daemon --kill >/dev/null 2>&1 || true
    fi
    echo "avahi-daemon is installed for the tests and left off; to let Quillpost find peers on" \
         "this computer's network, start it: systemctl enable --now avahi-daemon"
fi
