#!/usr/bin/env bash
# CTest fixture: a Kamailio for the SIP tests on free loopback ports.
#   kamailio_fixture.sh start DIR   -> DIR/endpoint.env (KAMAILIO_WS_URL, KAMAILIO_DOMAIN, ports)
#   kamailio_fixture.sh stop DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
launcher="$here/../../tools/kamailio/kamailio.sh"
cmd="${1:?start|stop}"
dir="${2:?directory}"

case "$cmd" in
start)
    mkdir -p "$dir"
    "$launcher" stop "$dir" || true
    cat >"$dir/users.txt" <<'USERS'
alice alice-secret
bob bob-secret
carol carol-secret
dave dave-secret
erin erin-secret
frank frank-secret
USERS
    # Free ports: bind to port 0 and read back (TCP for WS, UDP for SIP).
    read -r ws udp < <(python3 - <<'PY'
import socket
t = socket.socket(socket.AF_INET, socket.SOCK_STREAM); t.bind(("127.0.0.1", 0))
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
print(t.getsockname()[1], u.getsockname()[1])
PY
)
    "$launcher" start "$dir" --ws-port "$ws" --udp-port "$udp" --users "$dir/users.txt"
    cat >"$dir/endpoint.env" <<ENV
KAMAILIO_WS_URL=ws://127.0.0.1:$ws
KAMAILIO_WS_PORT=$ws
KAMAILIO_UDP_PORT=$udp
KAMAILIO_DOMAIN=127.0.0.1
KAMAILIO_USERS=$dir/users.txt
ENV
    ;;
stop)
    "$launcher" stop "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
