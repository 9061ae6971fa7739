# Sourced by the Windows scripts: where the cross-built libraries and the MinGW runtime are, and
# a private Wine prefix. Needs $root (the source folder) and $cache (the prerequisites folder).
mingw_runtime_dirs=(
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix
    /usr/x86_64-w64-mingw32/lib
)
dll_dirs=("$cache/qt/bin" "$cache/crypto/bin" "${mingw_runtime_dirs[@]}")

# Wine quietly, in a prefix of our own; no Mono or Gecko installers on its first start.
wine_env() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    export WINEARCH=win64
    local joined="" d
    for d in "${dll_dirs[@]}"; do
        joined+="${joined:+;}$(winepath_of "$d")"
    done
    export WINEPATH="$joined"
    export QT_PLUGIN_PATH="$(winepath_of "$cache/qt/plugins")"
}

# Wine maps / to Z:.
winepath_of() {
    local p="${1//\//\\}"
    echo "Z:$p"
}

# Makes the prefix once; later calls find it ready.
wine_prefix_ready() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || true
        wineserver --wait 2>/dev/null || true
    fi
    [ -f "$WINEPREFIX/system.reg" ]
}
