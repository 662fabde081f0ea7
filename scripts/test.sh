#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs CTest.
# Extra arguments go to ctest (e.g. -L telephony, -R tst_core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cd "$build"
ctest --output-on-failure --timeout 600 "$@"
