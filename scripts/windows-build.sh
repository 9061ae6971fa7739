#!/usr/bin/env bash
# The Windows program, cross-built with MinGW-w64: configures and builds the given targets in
# the Windows build folder (default: the program alone), then lays out <build>/dist: quillpost.exe
# with the DLLs and plugins it needs beside it.
# --tests: a build for the tests under Wine alone: the Release build's code without optimisation
# (and, as Release, without debug information), which saves about a tenth of the compile time;
# what ships is the Release build of make windows.
# Usage: windows-build.sh [--tests] <build folder> [target...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_type=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = --tests ]; then
    build_type=(-DCMAKE_BUILD_TYPE=WineTests -DCMAKE_CXX_FLAGS_WINETESTS="-O0 -DNDEBUG")
    shift
fi
build="$1"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(quillpost)
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash "$root/scripts/setup.sh"
cache=$(bash "$root/scripts/windows-prereqs.sh" | tail -n 1)

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DQUILLPOST_MINGW_PREFIX="$cache" "${build_type[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

rm -rf "$build/dist"
bash "$root/scripts/windows-deploy.sh" "$cache" "$build/dist" "$build/quillpost.exe"
echo "$build/dist: $(find "$build/dist" -type f | wc -l) files, $(du -sh "$build/dist" | cut -f1)"
