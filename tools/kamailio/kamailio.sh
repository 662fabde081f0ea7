#!/usr/bin/env bash
# Starts and stops a local Kamailio acting as the SIP-over-WebSocket proxy.
#
#   kamailio.sh start DIR --ws-port N --udp-port M --users FILE [--domain D] [--trace HOST:PORT]
#   kamailio.sh stop DIR
#
# start writes DIR/kamailio.cfg, runs Kamailio unprivileged in the background
# (pid in DIR/kamailio.pid, log in DIR/kamailio.log) and returns once the
# WebSocket port accepts connections. FILE holds one "username password" pair
# per line; blank lines and lines starting with # are skipped. Only digest
# hashes (HA1) are written to the generated configuration.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
template="$here/kamailio.cfg.in"

die() { echo "kamailio.sh: $*" >&2; exit 1; }

usage() {
    sed -n '4,5p' "${BASH_SOURCE[0]}" | sed 's/^#   //' >&2
    exit 2
}

find_module_dir() {
    local d
    for d in /usr/lib/x86_64-linux-gnu/kamailio/modules /usr/lib/*/kamailio/modules /usr/lib/kamailio/modules /usr/local/lib64/kamailio/modules /usr/local/lib/kamailio/modules; do
        if [[ -f "$d/websocket.so" ]]; then
            echo "$d"
            return 0
        fi
    done
    d="$(dpkg -L kamailio-websocket-modules 2>/dev/null | grep '/websocket\.so$' | head -n1 || true)"
    [[ -n "$d" ]] && { dirname "$d"; return 0; }
    return 1
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

check_port() {
    [[ "$1" =~ ^[0-9]+$ ]] && (( $1 > 0 && $1 < 65536 )) || die "bad port: $1"
}

cmd_start() {
    local dir="${1:-}"; shift || true
    [[ -n "$dir" ]] || usage
    local ws_port="" udp_port="" users="" domain="127.0.0.1" trace=""
    while (( $# )); do
        case "$1" in
            --ws-port) ws_port="${2:-}"; shift 2 ;;
            --udp-port) udp_port="${2:-}"; shift 2 ;;
            --users) users="${2:-}"; shift 2 ;;
            --domain) domain="${2:-}"; shift 2 ;;
            --trace) trace="${2:-}"; shift 2 ;;
            *) usage ;;
        esac
    done
    [[ -n "$ws_port" && -n "$udp_port" && -n "$users" ]] || usage
    check_port "$ws_port"
    check_port "$udp_port"
    [[ -r "$users" ]] || die "cannot read users file: $users"
    [[ "$domain" =~ ^[A-Za-z0-9.-]+$ ]] || die "bad domain: $domain"
    if [[ -n "$trace" ]]; then
        [[ "$trace" =~ ^[0-9.]+:[0-9]+$ ]] || die "bad trace address (want HOST:PORT): $trace"
    fi

    command -v kamailio >/dev/null || die "kamailio is not installed"
    local moddir
    moddir="$(find_module_dir)" || die "Kamailio module directory not found (is kamailio-websocket-modules installed?)"

    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    if [[ -f "$dir/kamailio.pid" ]] && kill -0 "$(cat "$dir/kamailio.pid")" 2>/dev/null; then
        die "already running in $dir (pid $(cat "$dir/kamailio.pid"))"
    fi
    rm -f "$dir/kamailio.pid"

    # Users: one htable entry per user, value HA1 so no password lands in the config.
    local user_lines="" user pass rest ha1
    while read -r user pass rest || [[ -n "${user:-}" ]]; do
        [[ -z "${user:-}" || "$user" == \#* ]] && continue
        [[ "$user" =~ ^[A-Za-z0-9._~-]+$ ]] || die "bad username in $users: $user"
        [[ -n "${pass:-}" ]] || die "no password for $user in $users"
        ha1="$(printf '%s' "$user:$domain:$pass" | md5sum | cut -d' ' -f1)"
        user_lines+=$'\t'"\$sht(ha1=>$user) = \"$ha1\";"$'\n'
    done < "$users"

    local trace_load="" trace_params=""
    if [[ -n "$trace" ]]; then
        trace_load='loadmodule "siptrace.so"'
        # Mirror every SIP message received or sent, as plain SIP over UDP.
        trace_params="modparam(\"siptrace\", \"duplicate_uri\", \"sip:$trace\")
modparam(\"siptrace\", \"trace_on\", 1)
modparam(\"siptrace\", \"trace_to_database\", 0)
modparam(\"siptrace\", \"trace_mode\", 4)"
    fi

    local cfg="$dir/kamailio.cfg"
    TEMPLATE="$template" WS_PORT="$ws_port" UDP_PORT="$udp_port" DOMAIN="$domain" \
    MODULE_DIR="$moddir/" USERS="$user_lines" TRACE_LOAD="$trace_load" TRACE_PARAMS="$trace_params" \
    python3 - "$cfg" <<'PY'
import os, sys
text = open(os.environ["TEMPLATE"]).read()
for key in ("WS_PORT", "UDP_PORT", "DOMAIN", "MODULE_DIR", "USERS", "TRACE_LOAD", "TRACE_PARAMS"):
    text = text.replace("@" + key + "@", os.environ[key])
with open(sys.argv[1], "w") as out:
    out.write(text)
PY
    chmod 600 "$cfg"

    kamailio -c -f "$cfg" >"$dir/kamailio.check.log" 2>&1 || { cat "$dir/kamailio.check.log" >&2; die "configuration check failed"; }

    # -DD: stay in the foreground (we background it) but fork the workers.
    nohup kamailio -DD -E -f "$cfg" -P "$dir/kamailio.pid" -w "$dir" -Y "$dir" \
        -m 64 -M 8 >"$dir/kamailio.log" 2>&1 </dev/null &
    local launcher=$!

    local i
    for i in $(seq 1 100); do
        if ! kill -0 "$launcher" 2>/dev/null; then
            tail -n 30 "$dir/kamailio.log" >&2 || true
            die "kamailio exited during start"
        fi
        if port_open "$ws_port"; then
            echo "$launcher" >"$dir/kamailio.pid"
            return 0
        fi
        sleep 0.1
    done
    kill "$launcher" 2>/dev/null || true
    die "WebSocket port $ws_port did not open within 10 s"
}

cmd_stop() {
    local dir="${1:-}"
    [[ -n "$dir" ]] || usage
    local pidfile="$dir/kamailio.pid"
    [[ -f "$pidfile" ]] || return 0
    local pid
    pid="$(cat "$pidfile")"
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        local i
        for i in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

case "${1:-}" in
    start) shift; cmd_start "$@" ;;
    stop) shift; cmd_stop "$@" ;;
    *) usage ;;
esac
