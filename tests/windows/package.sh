#!/usr/bin/env bash
# Installs quillpost-setup.exe under Wine in a prefix of its own, silently, and checks the
# program, its DLLs, the Start menu entry and the uninstaller's entry; runs the installed
# program; then uninstalls and checks that the program went and the user's notes and contact
# list stayed. Also runs the program from the unpacked portable .zip.
# Usage: package.sh <Windows build folder> <zip file name>
set -euo pipefail

build="$(cd "$1" && pwd)"
zip_name="$2"
setup="$build/quillpost-setup.exe"
export WINEPREFIX="$build/wineprefix-package"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" WINEARCH=win64
unset WINEPATH QT_PLUGIN_PATH DISPLAY

fail() {
    echo "FAIL package: $*" >&2
    exit 1
}

work=$(mktemp -d)
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
wineserver --wait 2>/dev/null || true
[ -f "$WINEPREFIX/system.reg" ] || fail "Wine could not make $WINEPREFIX"

user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
install_dir="$user_dir/AppData/Local/Programs/Quillpost"
menu_entry="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillpost.lnk"

wine "$setup" /S >"$work/install.out" 2>&1 || fail "the installer failed"
wineserver --wait 2>/dev/null || true
for f in quillpost.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll libstdc++-6.dll \
    libwinpthread-1.dll libnettle-8.dll Uninstall.exe; do
    [ -f "$install_dir/$f" ] || fail "not installed: $f"
done
[ -f "$menu_entry" ] || fail "no Start menu entry"
wine reg query 'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost' \
    /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
installed_files=$(find "$install_dir" -type f | wc -l)
echo "PASS package: installed $installed_files files in $install_dir, with a Start menu entry"

# The installed program runs from where it was installed.
wine "$install_dir/quillpost.exe" --help >"$work/help.out" 2>&1 || { cat "$work/help.out"; fail "the installed program does not run"; }
grep -q "send" "$work/help.out" || { cat "$work/help.out"; fail "the installed program's --help says nothing of send"; }
echo "PASS package: the installed quillpost.exe runs"

# What the user made there is not the installer's to remove.
mkdir -p "$install_dir/Notes"
printf 'nota' >"$install_dir/Notes/Note0001.note"
printf 'contatos' >"$install_dir/contatos.lst"
# _?= keeps the uninstaller in place, so that it has finished when wine returns.
wine "$install_dir/Uninstall.exe" /S "_?=$(echo "Z:$install_dir" | tr / '\\')" >"$work/uninstall.out" 2>&1 ||
    fail "the uninstaller failed"
wineserver --wait 2>/dev/null || true
[ ! -e "$install_dir/quillpost.exe" ] || fail "quillpost.exe is still there after uninstalling"
[ ! -e "$install_dir/platforms" ] || fail "the plugins are still there after uninstalling"
[ ! -e "$menu_entry" ] || fail "the Start menu entry is still there after uninstalling"
[ "$(cat "$install_dir/Notes/Note0001.note")" = "nota" ] || fail "uninstalling touched the notes"
[ "$(cat "$install_dir/contatos.lst")" = "contatos" ] || fail "uninstalling touched the contact list"
# Run in place, the uninstaller cannot remove itself: that is for its caller.
rm -f "$install_dir/Uninstall.exe"
left=$(find "$install_dir" -type f | sed "s|$install_dir/||" | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "Notes/Note0001.note contatos.lst " ] || fail "left after uninstalling: $left"
echo "PASS package: uninstalled; left only the user's notes and contact list ($left)"

# The portable .zip runs where it is unpacked.
(cd "$work" && unzip -q "$build/$zip_name")
wine "$work/Quillpost/quillpost.exe" --help >"$work/zip-help.out" 2>&1 || { cat "$work/zip-help.out"; fail "the program from the .zip does not run"; }
echo "PASS package: the program from $zip_name runs"
