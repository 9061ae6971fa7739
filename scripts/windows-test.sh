#!/usr/bin/env bash
# Runs the Windows test programs under Wine, in a Wine prefix of the build's own, then the
# tests between the Windows program and the Linux one.
# Usage: windows-test.sh <Windows build folder> <Linux build folder>
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
cache=$(bash "$root/scripts/windows-prereqs.sh" | tail -n 1)
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

# Made by the first run, kept for the next: the tests clear the registry key they use.
prefix="$build/wineprefix"
wine_env "$prefix"
wine_prefix_ready || { echo "Wine could not make its prefix in $prefix" >&2; exit 1; }
trap 'wineserver -k 2>/dev/null || true' EXIT

failed=()
known=()
passed=0
known_list="$root/tests/windows/known-failures.txt"
is_known() { grep -qx "$1" "$known_list"; }
# A Windows process has the system's time zone, which Wine takes from TZ when it starts: tests
# of local time run once more in each zone their cases are in.
declare -A zones=([TestLocalTime]="UTC Europe/Berlin America/New_York")
# The slowest program takes under two minutes under Wine; one that runs past this hangs.
limit=${QUILLPOST_WINE_TEST_LIMIT:-300}
cd "$build"
last_zone=UTC
while read -r exe; do
    [ -n "$exe" ] || continue
    name=$(basename "$exe" .exe)
    for zone in ${zones[$name]:-UTC}; do
        label="$name"
        log="$build/wine-$name.log"
        if [ "$zone" != UTC ]; then
            label="$name in $zone"
            log="$build/wine-$name-${zone//\//-}.log"
        fi
        # A fresh Wine server in another zone, so that nothing of the last one's stays.
        [ "$zone" = "$last_zone" ] || wineserver -k 2>/dev/null || true
        last_zone=$zone
        # The registry cases may change HKEY_CURRENT_USER: this prefix is ours alone.
        # QtTest's own log file: its standard output does not always reach a pipe under Wine.
        rm -f "$log"
        rc=0
        QT_QPA_PLATFORM=offscreen TZ=$zone LC_ALL=C.UTF-8 QUILLPOST_TEST_REGISTRY=1 QUILLPOST_IDIOMA=original \
            timeout -k 10 "$limit" wine "$exe" -o "$(winepath_of "$log"),txt" </dev/null >"$log.out" 2>&1 ||
            rc=$?
        if [ $rc -eq 0 ]; then
            passed=$((passed + 1))
            echo "PASS $label: $(grep -a '^Totals:' "$log" | tail -n 1)"
            is_known "$name" &&
                echo "     $name passes now: take it off tests/windows/known-failures.txt"
        elif is_known "$name"; then
            known+=("$label")
            echo "KNOWN FAIL $label: $(grep -a '^Totals:' "$log" | tail -n 1) (log: $log)"
        else
            failed+=("$label")
            echo "FAIL $label"
            grep -a -E '^(FAIL!|   Loc:|  Actual|  Expected|QFATAL|Totals:)' "$log" | head -n 40 || true
        fi
        # timeout's own codes: the program ran past the limit and was stopped (137: killed).
        [ $rc -ne 124 ] && [ $rc -ne 137 ] ||
            echo "     $label did not end within $limit s: stopped as hung"
        grep -a '^SKIP' "$log" | sed "s|^|     $label: |" || true
    done
done <"$build/windows-tests.txt"

echo "Windows test programs under Wine: $passed passed, ${#failed[@]} failed," \
    "${#known[@]} known to fail (tests/windows/known-failures.txt)"
echo "Not built for Windows (tests of Unix system calls): $(cat "$build/windows-tests-unix-only.txt")"
status=0
[ ${#failed[@]} -eq 0 ] || status=1

bash "$root/tests/windows/interop.sh" "$build" "$linux_build" || status=1
exit $status
