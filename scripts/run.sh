#!/usr/bin/env bash
# Starts Quillpost: the desktop program when a display is there, else the headless receiver.
set -euo pipefail
bin="$1"
shift || true
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin" "$@"
fi
echo "No display found: starting the headless receiver (quillpost --headless)."
exec "$bin" --headless "$@"
