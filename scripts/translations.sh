#!/usr/bin/env bash
# The program's texts and their translations (translations/quillpost_*.ts, Qt Linguist files).
#   translations.sh update   collects every text of the sources into the .ts files: new texts
#                            come in unfinished, texts gone from the sources leave
#   translations.sh check    fails when a .ts file is not up to date with the sources (a text
#                            missing or no longer used) or holds an unfinished translation
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || lupdate=$(command -v lupdate)
folders=(base platform notes contacts net outbox cli ui app)
files=(translations/quillpost_en.ts translations/quillpost_pt_BR.ts)

collect() {
    # A tr() that lupdate cannot place (no context) would be a text never translated.
    local log
    log=$("$lupdate" -I . -locations none "$@" "${folders[@]}" -ts "${ts[@]}" 2>&1)
    if grep -E 'cannot be called without context|lacks Q_OBJECT|Qualifying with unknown' \
        <<<"$log"; then
        echo "translations: lupdate cannot place the texts above" >&2
        return 1
    fi
}

case "${1:-}" in
update)
    ts=("${files[@]}")
    collect -no-obsolete
    for f in "${files[@]}"; do
        echo "$f: $(grep -c '<message' "$f") texts, $(grep -c 'type="unfinished"' "$f" || true) unfinished"
    done
    ;;
check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    ts=()
    for f in "${files[@]}"; do
        cp "$f" "$work/"
        ts+=("$work/$(basename "$f")")
    done
    collect
    failed=0
    for f in "${files[@]}"; do
        copy="$work/$(basename "$f")"
        if ! diff -q "$f" "$copy" >/dev/null; then
            echo "$f: not up to date with the sources (run make translations):" >&2
            diff "$f" "$copy" | grep -E '^[<>] *<(source|translation)' | head -n 20 >&2 || true
            failed=1
        fi
        unfinished=$(grep -c -E 'type="(unfinished|vanished|obsolete)"' "$copy" || true)
        if [ "$unfinished" -ne 0 ]; then
            echo "$f: $unfinished texts without a finished translation:" >&2
            grep -B2 -E 'type="(unfinished|vanished|obsolete)"' "$copy" | grep '<source>' |
                head -n 20 >&2 || true
            failed=1
        fi
    done
    [ $failed -eq 0 ] || exit 1
    for f in "${files[@]}"; do
        echo "$f: $(grep -c '<message' "$f") texts, all translated"
    done
    ;;
*)
    echo "usage: $0 update|check" >&2
    exit 2
    ;;
esac
