#!/usr/bin/env bash
# Runs a test in a private network namespace that has only loopback, with its
# own Kamailio inside, so that the browser and our agent can reach nothing but
# 127.0.0.1.
#
#   run_isolated.sh KAMAILIO_DIR COMMAND [ARGS...]
#
# The command sees CORVANE_SIP_KAMAILIO_DIR (endpoint.env as written by the
# Kamailio fixture) and CORVANE_INTEROP_NETNS: "private" inside a namespace, or
# "host" when no namespace could be made here; then the test runs on the
# host's network, both agents advertise only 127.0.0.1, and the test accepts a
# pair with one of this machine's own addresses (Chromium cannot be kept off
# its other interfaces), with a warning.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?Kamailio directory}"
shift

if [[ -z "${CORVANE_INTEROP_NETNS:-}" ]]; then
    why=""
    # As root a plain network namespace; otherwise one inside a user namespace.
    for flags in -n -rn; do
        if err="$(unshare "$flags" true 2>&1)"; then
            export CORVANE_INTEROP_NETNS=private
            exec unshare "$flags" -- "${BASH_SOURCE[0]}" "$dir" "$@"
        fi
        why+="unshare $flags: ${err:-failed}; "
    done
    echo "run_isolated: NO NETWORK NAMESPACE could be created here (${why%; })." >&2
    echo "run_isolated: running on the host network instead: both agents offer only 127.0.0.1 candidates," >&2
    echo "run_isolated: but Chromium may check from this machine's other addresses (delivered locally)." >&2
    export CORVANE_INTEROP_NETNS=host
fi

if [[ "$CORVANE_INTEROP_NETNS" == private ]]; then
    ip link set lo up
    echo "run_isolated: private network namespace, interfaces: $(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')"
fi

export CORVANE_SIP_KAMAILIO_DIR="$dir"
fixture="$here/../sip/kamailio_fixture.sh"
"$fixture" start "$dir"
trap '"$fixture" stop "$dir"' EXIT
set +e
"$@"
rc=$?
set -e
exit $rc
