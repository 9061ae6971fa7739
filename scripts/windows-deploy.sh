#!/usr/bin/env bash
# Copies Windows programs into a folder that runs as it is: each .exe with every DLL it needs
# found in the cross-built Qt, Nettle/GMP and the MinGW runtime (followed through the DLLs'
# own imports), and the Qt plugins the desktop program loads.
# Usage: windows-deploy.sh <cache> <dest> <program.exe>...
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$1"
dest="$2"
shift 2
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

# Windows' own DLLs are found nowhere in dll_dirs and stay out.
find_dll() {
    local name="$1" d f
    for d in "${dll_dirs[@]}"; do
        f=$(find "$d" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        [ -n "$f" ] && { echo "$f"; return 0; }
    done
    return 1
}

declare -A seen=()
copy_with_imports() {
    local file="$1" to="$2" name dll
    mkdir -p "$to"
    cp -f "$file" "$to/"
    while read -r name; do
        [ -n "${seen[${name,,}]:-}" ] && continue
        seen[${name,,}]=1
        if dll=$(find_dll "$name"); then
            copy_with_imports "$dll" "$dest"
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
}

mkdir -p "$dest"
for exe in "$@"; do
    copy_with_imports "$exe" "$dest"
done
# Plugins the desktop program loads by name: the window system, its style, icon and image
# formats.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll; do
    copy_with_imports "$cache/qt/plugins/$plugin" "$dest/$(dirname "$plugin")"
done
# Qt's own texts in Brazilian Portuguese (the standard buttons), from the build machine's Qt of
# the same version, where it has them.
if [ -f /usr/share/qt6/translations/qtbase_pt_BR.qm ]; then
    mkdir -p "$dest/translations"
    cp -f /usr/share/qt6/translations/qtbase_pt_BR.qm "$dest/translations/"
fi
