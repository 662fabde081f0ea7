#!/usr/bin/env bash
# Starts and stops a throwaway devpbx for tests.
#
#   devpbx-fixture.sh start BIN DIR [extra devpbx options...]
#   devpbx-fixture.sh stop DIR
#
# start runs BIN on free ports with an in-memory demo store, dev controls on
# and no SIP proxy, waits for its "DEVPBX_READY {json}" line and writes that
# JSON to DIR/ready.json (keys: http_port, pusher_port, base_url, pusher_key,
# sip_ws_port, sip_udp_port, sip_trace_port, pusher, sip, dev_controls).
set -euo pipefail

# Running, and not a zombie waiting for its (adoptive) parent to reap it.
alive() {
    kill -0 "$1" 2>/dev/null && [[ "$(ps -o stat= -p "$1" 2>/dev/null)" != Z* ]]
}

stop() {
    local dir="$1" pid i
    [[ -f "$dir/devpbx.pid" ]] || return 0
    pid="$(cat "$dir/devpbx.pid")"
    if [[ "$pid" =~ ^[0-9]+$ ]] && alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for i in $(seq 1 100); do
            alive "$pid" || break
            sleep 0.05
        done
        alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/devpbx.pid"
}

case "${1:-}" in
    start)
        bin="$2"; dir="$3"; shift 3
        stop "$dir"
        mkdir -p "$dir"
        rm -f "$dir/ready.json" "$dir/devpbx.log"
        nohup "$bin" --db :memory: --seed demo --dev-controls --no-sip \
            --http-port 0 --pusher-port 0 --sip-ws-port 0 --sip-udp-port 0 "$@" \
            >"$dir/devpbx.log" 2>&1 </dev/null &
        echo $! >"$dir/devpbx.pid"
        for _ in $(seq 1 200); do
            if line="$(grep -m1 '^DEVPBX_READY ' "$dir/devpbx.log" 2>/dev/null)"; then
                printf '%s\n' "${line#DEVPBX_READY }" >"$dir/ready.json"
                echo "devpbx: ready, $(cat "$dir/ready.json")"
                exit 0
            fi
            if ! alive "$(cat "$dir/devpbx.pid")"; then
                cat "$dir/devpbx.log" >&2
                echo "devpbx: exited during start" >&2
                exit 1
            fi
            sleep 0.05
        done
        cat "$dir/devpbx.log" >&2
        stop "$dir"
        echo "devpbx: not ready within 10 s" >&2
        exit 1
        ;;
    stop)
        stop "$2"
        ;;
    *)
        sed -n '4,5p' "$0" >&2
        exit 2
        ;;
esac
