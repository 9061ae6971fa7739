#!/usr/bin/env bash
# Runs the Windows test programs under Wine, then the tests between the Windows program and the
# Linux one. The programs run in WINDOWS_TEST_LANES lanes at once (default 2), each lane in a
# Wine prefix of its own with its own Wine server (the registry cases change
# HKEY_CURRENT_USER), taking the next program from one queue.
# Usage: windows-test.sh <Windows build folder> <Linux build folder>
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
lanes="${WINDOWS_TEST_LANES:-2}"
cache=$(bash "$root/scripts/windows-prereqs.sh" | tail -n 1)
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

# Each lane's Wine server, stopped whatever happens.
stop_servers() {
    local lane
    for lane in $(seq 1 "$lanes"); do
        WINEPREFIX="$build/wineprefix-$lane" wineserver -k 2>/dev/null || true
    done
    WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
}
trap stop_servers EXIT

# The first start of Wine makes its prefix, which takes long: once, kept for the next run (the
# tests clear the registry key they use); each lane starts from a copy of it.
wine_env "$build/wineprefix"
wine_prefix_ready || { echo "Wine could not make its prefix in $build/wineprefix" >&2; exit 1; }
wineserver -w 2>/dev/null || true
for lane in $(seq 1 "$lanes"); do
    rm -rf "$build/wineprefix-$lane"
    cp -a "$build/wineprefix" "$build/wineprefix-$lane"
done

known_list="$root/tests/windows/known-failures.txt"
is_known() { grep -qx "$1" "$known_list"; }

# A Windows process has the system's time zone, which Wine takes from TZ when its server
# starts: tests of local time run once more in each zone their cases are in.
declare -A zones=([TestLocalTime]="UTC Europe/Berlin America/New_York")
# The slowest program takes under two minutes under Wine; one that runs past this hangs.
limit=${QUILLPOST_WINE_TEST_LIMIT:-300}
results="$build/wine-results"
rm -rf "$results" && mkdir -p "$results"
# The queue: one "<program> <zone>" a line, the other zones last (each needs a fresh server).
queue="$results/queue"
while read -r exe; do
    [ -n "$exe" ] || continue
    name=$(basename "$exe" .exe)
    for zone in ${zones[$name]:-UTC}; do
        [ "$zone" = UTC ] && echo "$exe $zone"
    done
done <"$build/windows-tests.txt" >"$queue"
while read -r exe; do
    [ -n "$exe" ] || continue
    name=$(basename "$exe" .exe)
    for zone in ${zones[$name]:-}; do
        [ "$zone" = UTC ] || echo "$exe $zone"
    done
done <"$build/windows-tests.txt" >>"$queue"
echo 0 >"$results/next"

# The next line of the queue, or nothing when it is done.
take() {
    local n
    exec 9>"$results/lock"
    flock 9
    n=$(cat "$results/next")
    echo $((n + 1)) >"$results/next"
    exec 9>&-
    sed -n "$((n + 1))p" "$queue"
}

# One program in one zone; its verdict goes to <results>/<label>.verdict.
run_one() {
    local exe="$1" zone="$2" name label log
    name=$(basename "$exe" .exe)
    label="$name"
    log="$build/wine-$name.log"
    if [ "$zone" != UTC ]; then
        label="$name in $zone"
        log="$build/wine-$name-${zone//\//-}.log"
    fi
    # QtTest's own log file: its standard output does not always reach a pipe under Wine.
    rm -f "$log"
    local verdict status=0
    QT_QPA_PLATFORM=offscreen TZ=$zone LC_ALL=C.UTF-8 QUILLPOST_TEST_REGISTRY=1 \
        QUILLPOST_IDIOMA=original timeout -k 10 "$limit" wine "$exe" -o "$(winepath_of "$log"),txt" \
        </dev/null >"$log.out" 2>&1 || status=$?
    if [ $status -eq 0 ]; then
        verdict=pass
        echo "PASS $label: $(grep -a '^Totals:' "$log" | tail -n 1)"
        is_known "$name" &&
            echo "     $name passes now: take it off tests/windows/known-failures.txt"
    elif is_known "$name"; then
        verdict=known
        echo "KNOWN FAIL $label: $(grep -a '^Totals:' "$log" | tail -n 1) (log: $log)"
    else
        verdict=fail
        {
            echo "FAIL $label (exit status $status)"
            grep -a -E '^(FAIL!|   Loc:|  Actual|  Expected|QFATAL|Totals:)' "$log" | head -n 40 ||
                tail -n 20 "$log.out"
        }
    fi
    # timeout's own codes: the program ran past the limit and was stopped (137: killed).
    [ $status -ne 124 ] && [ $status -ne 137 ] ||
        echo "     $label did not end within $limit s: stopped as hung"
    grep -a '^SKIP' "$log" 2>/dev/null | sed "s|^|     $label: |" || true
    echo "$verdict $label" >>"$results/verdicts"
}

# One lane: its own prefix and server, programs from the queue until it is empty. A server is
# kept running for the whole lane (no start-up per program) and started afresh when the zone
# changes, so that nothing of the last zone stays.
lane() {
    local lane="$1" line exe zone current=""
    export WINEPREFIX="$build/wineprefix-$lane"
    while line=$(take) && [ -n "$line" ]; do
        exe="${line% *}"
        zone="${line##* }"
        if [ "$zone" != "$current" ]; then
            wineserver -k 2>/dev/null || true
            wineserver -w 2>/dev/null || true
            TZ=$zone wineserver -p
            current=$zone
        fi
        # One program's output at a time, whole.
        run_one "$exe" "$zone" >"$results/lane-$lane.out" 2>&1
        flock "$results/lock" cat "$results/lane-$lane.out"
    done
    wineserver -k 2>/dev/null || true
}

cd "$build"
pids=()
for n in $(seq 1 "$lanes"); do
    lane "$n" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || { echo "a Wine test lane ended in error" >&2; exit 1; }
done

count() { grep -c "^$1 " "$results/verdicts" || true; }
total=$(grep -c . "$queue")
done_count=$(grep -c . "$results/verdicts" || true)
[ "$done_count" -eq "$total" ] ||
    { echo "only $done_count of $total Wine test runs reported" >&2; exit 1; }
passed=$(count pass)
failed=$(count fail)
echo "Windows test programs under Wine: $passed passed, $failed failed," \
    "$(count known) known to fail (tests/windows/known-failures.txt)"
[ "$failed" -eq 0 ] || grep '^fail ' "$results/verdicts" | sed 's/^fail /     failed: /'
echo "Not built for Windows (tests of Unix system calls): $(cat "$build/windows-tests-unix-only.txt")"
status=0
[ "$failed" -eq 0 ] || status=1

# The interop runs in the first lane's prefix, with its own server.
export WINEPREFIX="$build/wineprefix-1"
bash "$root/tests/windows/interop.sh" "$build" "$linux_build" || status=1
exit $status
