#!/usr/bin/env bash
# The Windows program under Wine and the Linux program talk to each other on loopback, each on a
# free port of its own: quillpost.exe send delivers to a Linux `quillpost --headless`, and a
# Linux `quillpost send` delivers to `quillpost.exe --headless`. The text, the title and every
# byte of the attachment arrive in the receiver's note file; each side reads the file the other
# wrote. quillpost.exe runs from the dist folder alone (no WINEPATH, no plugin path) and keeps
# its settings in the registry of the Wine prefix. With Xvfb, the desktop program then shows a
# saved note and a screenshot is kept.
# Usage: interop.sh <Windows build folder> <Linux build folder>
set -euo pipefail

build="$(cd "$1" && pwd)"
linux="$(cd "$2" && pwd)/quillpost"
sample="$(cd "$(dirname "$0")/.." && pwd)/data/notes/sample.note"
[ -x "$linux" ] || { echo "interop: no Linux program at $linux" >&2; exit 1; }
[ -f "$build/dist/quillpost.exe" ] || { echo "interop: no $build/dist/quillpost.exe" >&2; exit 1; }
: "${WINEPREFIX:?interop needs the Wine prefix of the run}"
unset WINEPATH QT_PLUGIN_PATH
export WINEDEBUG=-all TZ=UTC LC_ALL=C.UTF-8 QUILLPOST_IDIOMA=original

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL interop: $*" >&2
    exit 1
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Bounded wait for a TCP port on 127.0.0.1 to accept.
wait_listening() {
    local port="$1" i
    for i in $(seq 1 120); do
        if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(1); sys.exit(s.connect_ex(('127.0.0.1', $port)))"; then
            return 0
        fi
        sleep 0.5
    done
    return 1
}

# Bounded wait for the one note file a receiver writes.
wait_note() {
    local folder="$1" i f
    for i in $(seq 1 120); do
        f=$(find "$folder" -maxdepth 1 -name '*.note' 2>/dev/null | head -n 1)
        [ -n "$f" ] && { sleep 0.5; echo "$f"; return 0; }
        sleep 0.5
    done
    return 1
}

# The note file holds the title (Windows-1252) and the attachment's bytes exactly; its body,
# read back by the Linux program, is the text.
check_note() {
    local note="$1" title="$2" text="$3" attachment="$4"
    python3 - "$note" "$title" "$attachment" <<'PY' || fail "$note lacks what was sent"
import sys
note = open(sys.argv[1], "rb").read()
title = sys.argv[2].encode("cp1252")
data = open(sys.argv[3], "rb").read()
missing = [what for what, b in (("title", title), ("attachment", data)) if b not in note]
if missing:
    print("missing:", ", ".join(missing), file=sys.stderr)
    sys.exit(1)
PY
    "$linux" show "$note" >"$work/show.out" 2>&1 || { cat "$work/show.out"; fail "Linux show cannot read $note"; }
    grep -q "^Título: $title\$" "$work/show.out" || { cat "$work/show.out"; fail "wrong title in $note"; }
    grep -q "^$text\$" "$work/show.out" || { cat "$work/show.out"; fail "wrong text in $note"; }
    grep -q "anexo.bin.*$(stat -c %s "$attachment")" "$work/show.out" ||
        { cat "$work/show.out"; fail "no anexo.bin of the right size in $note"; }
}

winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

# A copy of dist: the program writes its contact list beside itself.
cp -r "$build/dist" "$work/dist"
exe="$work/dist/quillpost.exe"
python3 -c 'import os, sys; sys.stdout.buffer.write(os.urandom(300000))' >"$work/anexo.bin"
# What the registry holds afterwards was written by this run.
wine reg delete 'HKEY_CURRENT_USER\Software\Quillpost' /f >/dev/null 2>&1 || true
# Both sides wait a minute for each step: under Wine on a loaded machine an answer may be late,
# and a wait too short would end a delivery that works.
for name in TempoLimiteConexao TempoLimiteLeitura; do
    wine reg add 'HKEY_CURRENT_USER\Software\Quillpost' /v "$name" /t REG_DWORD /d 60000 /f \
        >/dev/null 2>&1 || fail "cannot set $name in the registry"
done
mkdir -p "$work/linux"
printf '[General]\nTempoLimiteConexao=60000\nTempoLimiteLeitura=60000\n' >"$work/linux/Quillpost.conf"

# 1. Windows sends, Linux receives.
port=$(free_port)
mkdir -p "$work/linux/Notes"
QUILLPOST_SETTINGS="$work/linux/Quillpost.conf" QUILLPOST_DATA_DIR="$work/linux" \
    "$linux" --headless --bind 127.0.0.1 --port "$port" --notes-dir "$work/linux/Notes" \
    >"$work/linux.out" 2>&1 &
pids+=($!)
wait_listening "$port" || fail "the Linux receiver does not listen"
title="Do Windows"
# Beyond the ANSI code page: the program takes its arguments from the wide command line.
text="Olá de quillpost.exe, Привет, 日本語"
(cd "$work" && wine "$exe" send --to 127.0.0.1 --port "$port" --title "$title" \
    --attach "$(winpath "$work/anexo.bin")" "$text" >"$work/send-win.out" 2>&1) ||
    { cat "$work/send-win.out"; fail "quillpost.exe send did not deliver"; }
note=$(wait_note "$work/linux/Notes") || fail "no note reached the Linux receiver"
check_note "$note" "$title" "$text" "$work/anexo.bin"
echo "PASS interop: quillpost.exe send -> Linux quillpost --headless ($(stat -c %s "$note") bytes)"

# 2. Linux sends, Windows receives.
port=$(free_port)
mkdir -p "$work/windows/Notes"
(cd "$work" && exec wine "$exe" --headless --bind 127.0.0.1 --port "$port" \
    --notes-dir "$(winpath "$work/windows/Notes")" >"$work/windows.out" 2>&1) &
pids+=($!)
wait_listening "$port" || { cat "$work/windows.out"; fail "quillpost.exe --headless does not listen"; }
title="Do Linux"
text="Olá de quillpost"
QUILLPOST_SETTINGS="$work/linux/Quillpost.conf" QUILLPOST_DATA_DIR="$work/linux" \
    "$linux" send --to 127.0.0.1 --port "$port" --title "$title" --attach "$work/anexo.bin" \
    "$text" >"$work/send-linux.out" 2>&1 ||
    { cat "$work/send-linux.out"; fail "Linux send did not deliver to quillpost.exe"; }
note=$(wait_note "$work/windows/Notes") || fail "no note reached quillpost.exe"
check_note "$note" "$title" "$text" "$work/anexo.bin"
echo "PASS interop: Linux quillpost send -> quillpost.exe --headless ($(stat -c %s "$note") bytes)"
# Wine has no DNS-SD calls: the receiver said so once, and went on receiving.
said=$(grep -c 'Descoberta' "$work/windows.out" || true)
[ "$said" -le 1 ] || { cat "$work/windows.out"; fail "discovery's trouble said $said times"; }
grep 'Descoberta' "$work/windows.out" | tr -d '\r' | sed 's/^/     /' || true

# 3. The settings quillpost.exe wrote are in the registry.
wine reg query 'HKEY_CURRENT_USER\Software\Quillpost' >"$work/reg.out" 2>&1 ||
    { cat "$work/reg.out"; fail "no HKEY_CURRENT_USER\\Software\\Quillpost"; }
grep -q 'CaminhoContatos' "$work/reg.out" || { cat "$work/reg.out"; fail "CaminhoContatos not in the registry"; }
echo "PASS interop: quillpost.exe keeps its settings in HKEY_CURRENT_USER\\Software\\Quillpost"
tr -d '\r' <"$work/reg.out" | sed -n 's/^ */     /p'

# 4. The desktop program shows a saved note, on Xvfb.
if ! command -v Xvfb >/dev/null; then
    echo "SKIP interop: no Xvfb for the desktop program's screenshot"
    exit 0
fi
display=""
for n in $(seq 70 99); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "SKIP interop: no free X display"; exit 0; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.2
done
# Wine's desktop process of this prefix started without a display: a fresh start, with one.
for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
done
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
pids=("$xvfb")
export DISPLAY="$display"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
fi
# A saved note shows at start (a received one waits hidden until asked for).
mkdir -p "$work/desktop/Notes"
cp "$sample" "$work/desktop/Notes/Note0001.note"
title="mundo"
QUILLPOST_DATA_DIR="$(winpath "$work/desktop")" QUILLPOST_SETTINGS="$(winpath "$work/desktop/q.conf")" \
    wine "$exe" --bind 127.0.0.1 --port "$(free_port)" >"$work/desktop.out" 2>&1 &
pids+=($!)
shots="$build/screenshots"
mkdir -p "$shots"
# The window takes a few seconds under Wine; a bounded number of looks for it.
shown=0
for _ in $(seq 1 40); do
    sleep 1
    if xwininfo -root -tree 2>/dev/null | grep -q "$title"; then
        shown=1
        sleep 2
        break
    fi
done
xwd -root -silent | convert xwd:- "$shots/desktop-under-wine.png"
[ $shown -eq 1 ] || { cat "$work/desktop.out"; fail "no window titled \"$title\" on $display"; }
echo "PASS interop: the desktop program under Wine shows a saved note ($shots/desktop-under-wine.png)"
