#!/usr/bin/env bash
# Starts Quillpost with the given arguments: the desktop program when a display is there, else
# the headless receiver. A verb (send, list, ...) or an option of its own runs as it is.
set -euo pipefail
bin="$1"
shift || true
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin" "$@"
fi
case "${1:-}" in
"" | --port | --port=* | --bind | --bind=*)
    echo "No display found: starting the headless receiver (quillpost --headless)."
    exec "$bin" --headless "$@"
    ;;
esac
exec "$bin" "$@"
