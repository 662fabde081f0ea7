#!/bin/sh
# Installs the reference JavaScript Pusher client (pusher-js 8) under the
# build tree for the compatibility test. A failed install is reported but not
# an error: the test then skips itself.
prefix="$1"
if [ -f "$prefix/node_modules/pusher-js/package.json" ]; then
    echo "pusher-js already installed in $prefix"
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "npm not found; the pusher-js test will be skipped"
    exit 0
fi
mkdir -p "$prefix"
if ! timeout 240 npm install --prefix "$prefix" --no-audit --no-fund pusher-js@8; then
    echo "npm install of pusher-js failed; the pusher-js test will be skipped"
fi
exit 0
