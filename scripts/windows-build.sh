#!/usr/bin/env bash
# The Windows program, cross-built with MinGW-w64: configures and builds the given targets in
# the Windows build folder (default: the program alone), then lays out <build>/dist: quillpost.exe
# with the DLLs and plugins it needs beside it.
# Usage: windows-build.sh <build folder> [target...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(quillpost)
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash "$root/scripts/setup.sh"
cache=$(bash "$root/scripts/windows-prereqs.sh" | tail -n 1)

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DQUILLPOST_MINGW_PREFIX="$cache" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

rm -rf "$build/dist"
bash "$root/scripts/windows-deploy.sh" "$cache" "$build/dist" "$build/quillpost.exe"
echo "$build/dist: $(find "$build/dist" -type f | wc -l) files, $(du -sh "$build/dist" | cut -f1)"
