#!/usr/bin/env bash
# Prepares what the Windows build links and Debian ships no MinGW build of, in a cache folder
# outside the source tree (default ${XDG_CACHE_HOME:-~/.cache}/quillpost-mingw):
#   qt/      Qt 6.4.2 (Core, Network, Gui, Widgets, Test, the windows platform plugin), unpacked
#            from ../shared/qt-mingw/ when that cache is there, else cross-built from Debian's
#            qt6-base source package;
#   crypto/  Nettle and GMP, cross-built from Debian's source packages, as DLLs.
# Each part is made once; a finished part leaves a stamp file and is not made again.
# QUILLPOST_SHARED_QT names another folder for the Qt archive (a missing one: Qt is built);
# QUILLPOST_QT_CONFIGURE_ONLY=1 stops a Qt build after its configuration, as a quick check.
# Prints the cache folder on its last line.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${QUILLPOST_MINGW_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quillpost-mingw}"
shared_qt="${QUILLPOST_SHARED_QT:-$root/../shared/qt-mingw}"
host=x86_64-w64-mingw32
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

mkdir -p "$cache/src"
log() { echo "windows-prereqs: $*" >&2; }

# apt-get source, once, into src/<package>; dpkg-source applies Debian's patches.
fetch_source() {
    local package="$1"
    local folder
    folder=$(find "$cache/src/" -maxdepth 1 -type d -name "${package}-[0-9]*" | head -n 1)
    if [ -z "$folder" ]; then
        bash "$root/scripts/setup-windows.sh" --sources
        log "fetching the source package $package"
        (cd "$cache/src" && apt-get source -qq "$package" >/dev/null 2>&1) ||
            (cd "$cache/src" && apt-get source "$package" >&2)
        folder=$(find "$cache/src/" -maxdepth 1 -type d -name "${package}-[0-9]*" | head -n 1)
    fi
    [ -n "$folder" ] || { log "no source for $package"; exit 1; }
    echo "$folder"
}

# Wall and CPU time (user + system of every process it started) of one part, for the log: on a
# shared machine the wall time alone says little.
timed() {
    local what="$1" started cpu_before cpu_after
    shift
    started=$(date +%s)
    cpu_before=$(children_cpu)
    "$@"
    cpu_after=$(children_cpu)
    log "$what: $(($(date +%s) - started)) s wall, $((cpu_after - cpu_before)) s CPU"
}

# User + system seconds of this script's finished children (their own children included).
children_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%d", ($16 + $17) / hz }' "/proc/$$/stat"
}

# Cross-builds one autotools source package into crypto/ as DLLs only (GMP cannot build its
# static and shared Windows libraries in one go), with its own configure options. The make
# targets given after -- (default: all and install) build only what is needed.
build_crypto() {
    local package="$1" name="$2"
    shift 2
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=(all install)
    [ -f "$cache/crypto/.$package-done" ] && return
    local src
    src=$(fetch_source "$package")
    log "cross-building $name ($(basename "$src"))"
    rm -rf "$cache/build-$package" && mkdir -p "$cache/build-$package"
    (cd "$cache/build-$package" &&
        "$src/configure" --host=$host --prefix="$cache/crypto" --enable-shared --disable-static \
            "${options[@]}" CC=$host-gcc-posix >config.out 2>&1 &&
        make -j"$jobs" "${targets[0]}" >make.out 2>&1 &&
        make "${targets[@]:1}" >install.out 2>&1) ||
        { tail -n 30 "$cache/build-$package"/*.out >&2; exit 1; }
    touch "$cache/crypto/.$package-done"
}

# Debian's GMP source leaves the manual out (doc/) and patches configure.ac and Makefile.am to
# match; its configure (maintainer mode: never regenerated) still names doc/Makefile. An empty
# doc/Makefile.in stands in, instead of regenerating the autotools files (minutes of CPU).
build_gmp() {
    [ -f "$cache/crypto/.gmp-done" ] && return
    local src
    src=$(fetch_source gmp)
    if [ ! -e "$src/doc/Makefile.in" ]; then
        mkdir -p "$src/doc"
        printf '# The manual is not in this source.\nall:\n.DEFAULT:\n\t@:\n' \
            >"$src/doc/Makefile.in"
    fi
    build_crypto gmp GMP --disable-cxx
}

# The libraries alone: not the tools, examples or test programs of the source.
build_nettle() {
    [ -f "$cache/crypto/.nettle-done" ] && return
    build_crypto nettle Nettle --disable-documentation --disable-openssl --disable-mini-gmp \
        --libdir="$cache/crypto/lib" --with-include-path="$cache/crypto/include" \
        --with-lib-path="$cache/crypto/lib" -- all-here install-here
    grep -q 'Libs:.*-lhogweed' "$cache/crypto/lib/pkgconfig/hogweed.pc" || {
        rm -f "$cache/crypto/.nettle-done"
        log "Nettle was built without hogweed (GMP not found)"
        exit 1
    }
}

unpack_qt() {
    local archive
    archive=$(find "$shared_qt" -maxdepth 1 -name 'qt-6.4.2-mingw64-posix.tar.xz' 2>/dev/null |
        head -n 1)
    [ -n "$archive" ] || return 1
    log "unpacking Qt from $archive"
    rm -rf "$cache/qt" "$cache/unpack" && mkdir -p "$cache/unpack"
    tar -xJf "$archive" -C "$cache/unpack"
    mv "$cache/unpack/prefix-gui" "$cache/qt"
    rmdir "$cache/unpack"
}

# Debian's qt6-base 6.4.2 for MinGW-w64, with Debian's host tools of the same version: the way
# the shared cache was made.
build_qt() {
    local src started
    src=$(fetch_source qt6-base)
    started=$(date +%s)
    log "cross-building Qt from $(basename "$src") (about 20 minutes on two cores)"
    rm -rf "$cache/build-qt" "$cache/qt"
    cmake -S "$src" -B "$cache/build-qt" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/qt" \
        -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_openssl=OFF \
        -DFEATURE_pkg_config=OFF -DFEATURE_glib=OFF -DFEATURE_libproxy=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        >"$cache/qt-configure.log" 2>&1 ||
        { tail -n 40 "$cache/qt-configure.log" >&2; exit 1; }
    if [ -n "${QUILLPOST_QT_CONFIGURE_ONLY:-}" ]; then
        log "Qt configured in $(($(date +%s) - started)) s; not built (QUILLPOST_QT_CONFIGURE_ONLY)"
        exit 0
    fi
    cmake --build "$cache/build-qt" --parallel "$jobs" \
        >"$cache/qt-build.log" 2>&1 || { tail -n 40 "$cache/qt-build.log" >&2; exit 1; }
    cmake --install "$cache/build-qt" >"$cache/qt-install.log" 2>&1 ||
        { tail -n 40 "$cache/qt-install.log" >&2; exit 1; }
    log "Qt built in $(($(date +%s) - started)) s"
}

prepare_qt() {
    [ -f "$cache/qt/.done" ] && return
    unpack_qt || build_qt
    touch "$cache/qt/.done"
}

bash "$root/scripts/setup-windows.sh"
# Only the parts still to be made are timed.
[ -f "$cache/qt/.done" ] || timed "Qt" prepare_qt
[ -f "$cache/crypto/.gmp-done" ] || timed "GMP" build_gmp
[ -f "$cache/crypto/.nettle-done" ] || timed "Nettle" build_nettle
echo "$cache"
