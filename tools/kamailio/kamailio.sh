#!/usr/bin/env bash
# Starts and stops a local Kamailio acting as the SIP-over-WebSocket proxy.
#
#   kamailio.sh start DIR --ws-port N --udp-port M (--users FILE | --ha1-users FILE) [--domain D] [--trace HOST:PORT]
#                         [--wss-port P --tls-cert PEM --tls-key PEM]
#   kamailio.sh stop DIR
#
# start writes DIR/kamailio.cfg, runs Kamailio unprivileged in the background
# (pid in DIR/kamailio.pid, log in DIR/kamailio.log) and returns once the
# WebSocket port accepts connections. --users FILE holds one "username
# password" pair per line, --ha1-users FILE one "username HA1" pair with
# HA1 = MD5(username:domain:password); blank lines and lines starting with #
# are skipped. Only digest hashes (HA1) are written to the generated
# configuration. With --wss-port, --tls-cert and --tls-key it also listens
# for secure WebSocket on port P (Kamailio's tls module,
# kamailio-tls-modules) and returns once that port accepts connections too.
#
# Start-up time counts (devpbx waits for it): apart from Kamailio itself the
# start runs no other program when given --ha1-users (one md5sum per user
# with --users) and polls the port every 10 ms.
set -euo pipefail
# "&" in a ${var//pattern/replacement} replacement is literal.
shopt -u patsub_replacement 2>/dev/null || true

here="${BASH_SOURCE[0]%/*}"
[[ "$here" == "${BASH_SOURCE[0]}" ]] && here=.
template="$here/kamailio.cfg.in"

die() { echo "kamailio.sh: $*" >&2; exit 1; }

usage() {
    echo "usage: kamailio.sh start DIR --ws-port N --udp-port M (--users FILE | --ha1-users FILE) [--domain D] [--trace HOST:PORT]" >&2
    echo "                         [--wss-port P --tls-cert PEM --tls-key PEM]" >&2
    echo "       kamailio.sh stop DIR" >&2
    exit 2
}

# Waits about $1 seconds without starting a program: a read that times out
# on a pipe nobody writes to.
pause_fd=""
pause() {
    [[ -n "$pause_fd" ]] || exec {pause_fd}<> <(:)
    read -r -t "$1" -u "$pause_fd" || true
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
    local ws_port="" udp_port="" users="" ha1_users="" domain="127.0.0.1" trace=""
    local wss_port="" tls_cert="" tls_key=""
    while (( $# )); do
        case "$1" in
            --ws-port) ws_port="${2:-}"; shift 2 ;;
            --udp-port) udp_port="${2:-}"; shift 2 ;;
            --users) users="${2:-}"; shift 2 ;;
            --ha1-users) ha1_users="${2:-}"; shift 2 ;;
            --domain) domain="${2:-}"; shift 2 ;;
            --trace) trace="${2:-}"; shift 2 ;;
            --wss-port) wss_port="${2:-}"; shift 2 ;;
            --tls-cert) tls_cert="${2:-}"; shift 2 ;;
            --tls-key) tls_key="${2:-}"; shift 2 ;;
            *) usage ;;
        esac
    done
    [[ -n "$ws_port" && -n "$udp_port" && ( -n "$users" || -n "$ha1_users" ) ]] || usage
    [[ -z "$users" || -z "$ha1_users" ]] || die "give --users or --ha1-users, not both"
    check_port "$ws_port"
    check_port "$udp_port"
    local users_file="${users:-$ha1_users}"
    [[ -r "$users_file" ]] || die "cannot read users file: $users_file"
    [[ "$domain" =~ ^[A-Za-z0-9.-]+$ ]] || die "bad domain: $domain"
    if [[ -n "$wss_port$tls_cert$tls_key" ]]; then
        [[ -n "$wss_port" && -n "$tls_cert" && -n "$tls_key" ]] || die "--wss-port, --tls-cert and --tls-key go together"
        check_port "$wss_port"
        [[ -r "$tls_cert" ]] || die "cannot read certificate: $tls_cert"
        [[ -r "$tls_key" ]] || die "cannot read private key: $tls_key"
        [[ "$tls_cert" == /* ]] || tls_cert="$PWD/$tls_cert"
        [[ "$tls_key" == /* ]] || tls_key="$PWD/$tls_key"
        [[ "$tls_cert$tls_key" =~ ^[A-Za-z0-9._/+-]+$ ]] || die "certificate and key paths may hold only letters, digits and . _ / + -"
    fi
    if [[ -n "$trace" ]]; then
        [[ "$trace" =~ ^[0-9.]+:[0-9]+$ ]] || die "bad trace address (want HOST:PORT): $trace"
    fi

    command -v kamailio >/dev/null || die "kamailio is not installed"
    local moddir
    moddir="$(find_module_dir)" || die "Kamailio module directory not found (is kamailio-websocket-modules installed?)"

    [[ -d "$dir" ]] || mkdir -p "$dir"
    [[ "$dir" == /* ]] || dir="$PWD/$dir"
    if [[ -n "$wss_port" && ! -f "$moddir/tls.so" ]]; then
        die "Kamailio's tls module is missing (install kamailio-tls-modules)"
    fi
    if [[ -f "$dir/kamailio.pid" ]] && kill -0 "$(<"$dir/kamailio.pid")" 2>/dev/null; then
        die "already running in $dir (pid $(<"$dir/kamailio.pid"))"
    fi
    rm -f "$dir/kamailio.pid"

    # Users: one htable entry per user, value HA1 so no password lands in the config.
    local user_lines="" user secret rest ha1
    while read -r user secret rest || [[ -n "${user:-}" ]]; do
        [[ -z "${user:-}" || "$user" == \#* ]] && continue
        [[ "$user" =~ ^[A-Za-z0-9._~-]+$ ]] || die "bad username in $users_file: $user"
        [[ -n "${secret:-}" ]] || die "no password for $user in $users_file"
        if [[ -n "$ha1_users" ]]; then
            [[ "$secret" =~ ^[0-9a-f]{32}$ ]] || die "bad HA1 for $user in $users_file"
            ha1="$secret"
        else
            ha1="$(printf '%s' "$user:$domain:$secret" | md5sum)"
            ha1="${ha1%% *}"
        fi
        user_lines+=$'\t'"\$sht(ha1=>$user) = \"$ha1\";"$'\n'
    done < "$users_file"

    local trace_load="" trace_params=""
    if [[ -n "$trace" ]]; then
        trace_load='loadmodule "siptrace.so"'
        # Mirror every SIP message received or sent, as plain SIP over UDP.
        trace_params="modparam(\"siptrace\", \"duplicate_uri\", \"sip:$trace\")
modparam(\"siptrace\", \"trace_on\", 1)
modparam(\"siptrace\", \"trace_to_database\", 0)
modparam(\"siptrace\", \"trace_mode\", 4)"
    fi

    local tls_load="" tls_listen="" tls_params=""
    if [[ -n "$wss_port" ]]; then
        [[ "$dir" =~ ^[A-Za-z0-9._/+-]+$ ]] || die "run directory path may hold only letters, digits and . _ / + -"
        # Server side only: clients are not asked for certificates.
        (umask 077; cat >"$dir/tls.cfg" <<TLS
[server:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
certificate = $tls_cert
private_key = $tls_key

[client:default]
method = TLSv1.2+
verify_certificate = yes
require_certificate = yes
TLS
        )
        tls_load='loadmodule "tls.so"'
        tls_listen="enable_tls=yes
listen=tls:127.0.0.1:$wss_port
alias=$domain:$wss_port"
        tls_params="modparam(\"tls\", \"config\", \"$dir/tls.cfg\")"
    fi

    # The template's @NAME@ markers, replaced in the shell.
    local text
    text="$(<"$template")"
    text="${text//@WS_PORT@/$ws_port}"
    text="${text//@WSS_PORT@/${wss_port:-$ws_port}}"
    text="${text//@TLS_LOAD@/$tls_load}"
    text="${text//@TLS_LISTEN@/$tls_listen}"
    text="${text//@TLS_PARAMS@/$tls_params}"
    text="${text//@UDP_PORT@/$udp_port}"
    text="${text//@DOMAIN@/$domain}"
    text="${text//@MODULE_DIR@/$moddir/}"
    text="${text//@USERS@/$user_lines}"
    text="${text//@TRACE_LOAD@/$trace_load}"
    text="${text//@TRACE_PARAMS@/$trace_params}"
    local cfg="$dir/kamailio.cfg"
    (umask 077; printf '%s\n' "$text" >"$cfg")

    # No separate "kamailio -c" run: a configuration Kamailio refuses makes it
    # exit during start, and its log says why.
    # -DD: stay in the foreground (we background it) but fork the workers.
    nohup kamailio -DD -E -f "$cfg" -P "$dir/kamailio.pid" -w "$dir" -Y "$dir" \
        -m 64 -M 8 >"$dir/kamailio.log" 2>&1 </dev/null &
    local launcher=$!

    local i
    for (( i = 0; i < 1000; i++ )); do
        if ! kill -0 "$launcher" 2>/dev/null; then
            tail -n 30 "$dir/kamailio.log" >&2 || true
            die "kamailio exited during start"
        fi
        if port_open "$ws_port" && { [[ -z "$wss_port" ]] || port_open "$wss_port"; }; then
            echo "$launcher" >"$dir/kamailio.pid"
            return 0
        fi
        pause 0.01
    done
    kill "$launcher" 2>/dev/null || true
    die "WebSocket port $ws_port${wss_port:+ or $wss_port} did not open within 10 s"
}

cmd_stop() {
    local dir="${1:-}"
    [[ -n "$dir" ]] || usage
    local pidfile="$dir/kamailio.pid"
    [[ -f "$pidfile" ]] || return 0
    local pid
    pid="$(<"$pidfile")"
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        local i
        for (( i = 0; i < 250; i++ )); do
            kill -0 "$pid" 2>/dev/null || break
            pause 0.02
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
