#!/usr/bin/env bash
# Packs <build>/dist into quillpost-setup.exe (NSIS) and a portable .zip of the same files, in
# <build>, then installs and uninstalls the installer under Wine (tests/windows/package.sh).
# Usage: windows-package.sh <Windows build folder>
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
dist="$build/dist"
[ -f "$dist/quillpost.exe" ] || { echo "no $dist/quillpost.exe: make windows first" >&2; exit 1; }
bash "$root/scripts/setup-windows.sh"

version=$(sed -n 's/^project(Quillpost VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work="$build/package"
rm -rf "$work" && mkdir -p "$work"

# One File and one Delete line per file, folders first made and last removed.
(cd "$dist" && find . -type d ! -name . | sed 's|^\./||' | sort) >"$work/dirs.txt"
(cd "$dist" && find . -type f | sed 's|^\./||' | sort) >"$work/files.txt"
{
    while read -r f; do
        d=$(dirname "$f")
        [ "$d" = "." ] && d="" || d="\\${d//\//\\}"
        echo "SetOutPath \"\$INSTDIR$d\""
        echo "File \"$dist/$f\""
    done <"$work/files.txt"
    echo 'SetOutPath "$INSTDIR"'
} >"$work/files.nsh"
{
    while read -r f; do
        echo "Delete \"\$INSTDIR\\${f//\//\\}\""
    done <"$work/files.txt"
    sort -r "$work/dirs.txt" | while read -r d; do
        echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
    done
} >"$work/unfiles.nsh"

makensis -V2 -DVERSION="$version" -DDIST="$dist" -DFILES="$work/files.nsh" \
    -DUNFILES="$work/unfiles.nsh" -DOUTFILE="$build/quillpost-setup.exe" \
    "$root/res/windows/quillpost.nsi"

zip_name="quillpost-$version-windows-x64.zip"
rm -f "$build/$zip_name"
rm -rf "$work/Quillpost" && cp -r "$dist" "$work/Quillpost"
(cd "$work" && zip -q -r -X "$build/$zip_name" Quillpost)
echo "$build/quillpost-setup.exe: $(du -h "$build/quillpost-setup.exe" | cut -f1)"
echo "$build/$zip_name: $(du -h "$build/$zip_name" | cut -f1)"

bash "$root/tests/windows/package.sh" "$build" "$zip_name"
