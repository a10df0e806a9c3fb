#!/usr/bin/env bash
# Installs what is missing, builds, prepares the resources and runs every test.
set -euo pipefail
# The tests check the converted resources too: a failed conversion fails.
export QLY_STRICT_RESOURCES=1
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
qly_setup

cd "$QLY_BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
