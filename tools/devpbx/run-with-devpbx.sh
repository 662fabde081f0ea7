#!/usr/bin/env bash
# Runs the desktop client against a local devpbx (with Kamailio):
#
#   tools/devpbx/run-with-devpbx.sh BUILD_DIR [client arguments...]
#
# Starts BUILD_DIR/bin/corvane-devpbx in the background (demo data kept in
# $CORVANE_DEVPBX_DATA, default ~/.local/share/corvane-devpbx; dev controls
# on), points the client's .env asset at it, runs BUILD_DIR/bin/corvane_desktop
# and stops devpbx (and so Kamailio) when the client exits.
set -euo pipefail

build="${1:?usage: run-with-devpbx.sh BUILD_DIR [client arguments...]}"
shift
build="$(cd "$build" && pwd)"
data="${CORVANE_DEVPBX_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/corvane-devpbx}"
log="$data/devpbx.log"
mkdir -p "$data"

"$build/bin/corvane-devpbx" --data "$data" --seed demo --dev-controls >"$log" 2>&1 </dev/null &
devpbx=$!
stop() { kill -TERM "$devpbx" 2>/dev/null && wait "$devpbx" 2>/dev/null || true; }
trap stop EXIT INT TERM

for _ in $(seq 1 100); do
    if line="$(grep -m1 '^DEVPBX_READY ' "$log" 2>/dev/null)"; then
        break
    fi
    kill -0 "$devpbx" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done
[[ -n "${line:-}" ]] || { cat "$log" >&2; echo "devpbx did not start" >&2; exit 1; }
sed -n '/^Demo accounts/,/^$/p' "$log"
grep -m1 '^  Bot ' "$log" || true

base="$(printf '%s' "${line#DEVPBX_READY }" | python3 -c 'import json,sys; print(json.load(sys.stdin)["base_url"])')"
assets="$build/bin/data/assets"
mkdir -p "$assets"
printf 'API_BASE_URL=%s\n' "$base" >"$assets/.env"
echo "client .env: API_BASE_URL=$base (devpbx log: $log)"

"$build/bin/corvane_desktop" "$@"
