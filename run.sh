#!/usr/bin/env bash
# Installs what is missing, builds, prepares the resources and starts Quillory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
qly_setup

cd "$QLY_BUILD"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Quillory under xvfb-run (a virtual screen)."
    exec xvfb-run -a -s "-screen 0 1920x1080x24" ./quillory "$@"
fi
exec ./quillory "$@"
