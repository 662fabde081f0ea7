#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs CTest.
# Extra arguments go to ctest (e.g. -L telephony, -R tst_core, --schedule-random).
# A skipped test fails the run: every dependency is installed above, so a test
# that did not run here hides a fault.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cd "$build"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
ctest --output-on-failure --timeout 600 "$@" | tee "$log" || status=$?
if grep -qE '\*\*\*Skipped|Not Run \(Disabled\)' "$log"; then
  echo "test: these tests were skipped, which fails the run:" >&2
  grep -E '\*\*\*Skipped|Not Run \(Disabled\)' "$log" >&2
  status=1
fi
exit "$status"
