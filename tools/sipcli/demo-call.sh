#!/usr/bin/env bash
# Two corvane-sipcli agents calling each other through the Kamailio of a
# running devpbx (started by scripts/run.sh or by hand with --seed demo).
#
#   tools/sipcli/demo-call.sh [--tone] [--seconds N] [BUILD_DIR] [BASE_URL]
#
# Ben (1002) answers, Alice (1001) calls him. Without --tone both use the
# default microphone and speakers, so you hear each other; with --tone both
# send a generated tone to fake speakers. Both print their events and, every
# 2 s, their audio statistics as JSON lines ("alice>" and "ben>" prefixes).
set -euo pipefail

tone=()
seconds=20
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --tone) tone=(--test-tone); shift ;;
        --seconds) seconds=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
build=${1:-build}
base=${2:-http://127.0.0.1:8470}
cli="$build/bin/corvane-sipcli"
[[ -x $cli ]] || { echo "no $cli: build first (scripts/setup.sh)" >&2; exit 1; }

# Signs a demo user in and prints "ws-url user password" from the telephony
# configuration devpbx hands to the client.
sip_account() {
    local token
    token=$(curl -sf -X POST "$base/api/v1/mobile/auth/login" -H 'Content-Type: application/json' \
        -d "{\"email\":\"$1\",\"password\":\"corvane-demo\",\"device_name\":\"sipcli demo\"}" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
    curl -sf "$base/api/v1/mobile/telephony/config" -H "Authorization: Bearer $token" |
        python3 -c 'import json,sys; c=json.load(sys.stdin)["sip_config"]; print(c["websocket"]["url"], c["sip"]["username"], c["sip"]["password"])'
}

read -r ws_a user_a pass_a < <(sip_account alice@northwind.test)
read -r ws_b user_b pass_b < <(sip_account ben@northwind.test)

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT INT TERM
CORVANE_SIP_PASSWORD=$pass_b "$cli" --ws "$ws_b" --user "$user_b" --display Ben --auto-answer 1000 \
    --stats 2000 --ice-address 127.0.0.1 "${tone[@]}" > >(sed -u 's/^/ben> /') &
pids+=($!)
sleep 1.5
CORVANE_SIP_PASSWORD=$pass_a "$cli" --ws "$ws_a" --user "$user_a" --display Alice --call "$user_b" \
    --hangup-after $((seconds * 1000)) --exit-after-call --stats 2000 --ice-address 127.0.0.1 "${tone[@]}" |
    sed -u 's/^/alice> /'
