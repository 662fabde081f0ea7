#!/bin/sh
# Installs the reference JavaScript Pusher client (pusher-js 8) under the
# build tree for the compatibility tests. Node.js and npm come from the
# project's package list (scripts/packages.txt); without them, or when the
# install fails, this fixture fails and so do the tests that need it.
# The tools are checked first: a build tree that already holds pusher-js
# cannot run it without Node.js either.
prefix="$1"
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "install-pusher-js: $tool not found (install scripts/packages.txt)" >&2
        exit 1
    fi
done
if [ -f "$prefix/node_modules/pusher-js/package.json" ]; then
    echo "pusher-js already installed in $prefix"
    exit 0
fi
mkdir -p "$prefix"
if ! timeout 240 npm install --prefix "$prefix" --no-audit --no-fund pusher-js@8; then
    echo "install-pusher-js: npm install of pusher-js failed" >&2
    exit 1
fi
