#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the local backend stack
# (devpbx with its SIP proxy) and then the client. Stopping the client stops
# the backend.
#
#   bash scripts/run.sh [--tls] [client arguments]
#
# --tls: everything over TLS, as a hosted PBX is reached: devpbx serves HTTPS,
# WSS and SIP over secure WebSocket with a certificate of a throwaway local CA
# (made once under the devpbx data directory), and the client trusts that CA
# through EXTRA_CA_FILE in the .env asset of a client copy beside it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
data="${CORVANE_DEVPBX_DATA:-$HOME/.local/share/corvane-devpbx}"
tls=0
if [ "${1:-}" = "--tls" ]; then
  tls=1
  shift
fi

bash "$root/scripts/setup.sh"

devpbx_pid=""
cleanup() {
  if [ -n "$devpbx_pid" ] && kill -0 "$devpbx_pid" 2>/dev/null; then
    kill "$devpbx_pid" 2>/dev/null || true
    wait "$devpbx_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

if [ -x "$build/bin/corvane-devpbx" ]; then
  mkdir -p "$data"
  log="$data/devpbx.log"
  tls_args=()
  if [ "$tls" = 1 ]; then
    bash "$root/tools/devpbx/make-test-certs.sh" "$data/tls" >/dev/null
    tls_args=(--tls-cert "$data/tls/server.pem" --tls-key "$data/tls/server.key")
  fi
  "$build/bin/corvane-devpbx" --data "$data" --seed demo --dev-controls "${tls_args[@]}" >"$log" 2>&1 &
  devpbx_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^DEVPBX_READY' "$log" 2>/dev/null && break
    kill -0 "$devpbx_pid" 2>/dev/null || { cat "$log"; echo "run: devpbx failed to start" >&2; exit 1; }
    sleep 0.1
  done
  grep -v '^DEVPBX_READY' "$log" || true
fi

# The client keeps its tokens in the Secret Service. Without a desktop session
# (no session bus), start a private one with its own unlocked keyring.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  keyring_dir="$data/keyring"
  bash "$root/tests/fixtures/keyring.sh" start "$keyring_dir" >/dev/null
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$keyring_dir/bus"
  export XDG_DATA_HOME="$keyring_dir/data" XDG_RUNTIME_DIR="$keyring_dir/runtime"
  trap 'cleanup; bash "$root/tests/fixtures/keyring.sh" stop "$keyring_dir"' EXIT INT TERM
fi

# Over TLS the client runs from a copy whose .env asset names the HTTPS
# address and the local CA; the library and sounds are the build's own.
client="$build/bin/corvane_desktop"
if [ "$tls" = 1 ]; then
  copy="$data/tls-client"
  mkdir -p "$copy/data/assets"
  cp -f "$build/bin/corvane_desktop" "$copy/corvane_desktop"
  ln -sfn "$build/bin/data/libapp.so" "$copy/data/libapp.so"
  ln -sfn "$build/bin/data/assets/audio" "$copy/data/assets/audio"
  printf 'API_BASE_URL=https://127.0.0.1:8470\nEXTRA_CA_FILE=%s\n' "$data/tls/ca.pem" >"$copy/data/assets/.env"
  client="$copy/corvane_desktop"
fi

# Calls in the demo stay on this machine.
export CORVANE_ICE_ADDRESSES="${CORVANE_ICE_ADDRESSES:-127.0.0.1}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the client on a virtual display (Xvfb)"
  xvfb-run -a -s "-screen 0 1280x900x24" "$client" "$@"
else
  "$client" "$@"
fi
