#!/bin/sh
# CTest fixture: installs the browser softphone's npm packages (versions pinned
# by package-lock.json) under the build tree and bundles JsSIP for the page.
#   install-peers.sh DEST
# A failure here fails the fixture, so the interop tests are reported as not run.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
dest="${1:?destination directory}"
mkdir -p "$dest"
if ! command -v npm >/dev/null 2>&1; then
    echo "install-peers: npm not found (Node.js is needed for the browser softphone)" >&2
    exit 1
fi
stamp="$dest/.lock.sha256"
want="$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ] || [ ! -d "$dest/node_modules/jssip" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$dest/"
    (cd "$dest" && timeout 280 npm ci --no-audit --no-fund)
    echo "$want" >"$stamp"
fi
cd "$dest"
node -e '
const esbuild = require("esbuild");
esbuild.buildSync({
  stdin: { contents: "window.JsSIP = require(\"jssip\");", resolveDir: process.cwd() },
  bundle: true, format: "iife", outfile: "jssip.bundle.js", logLevel: "warning",
});'
echo "install-peers: JsSIP $(node -p 'require("jssip/package.json").version'), playwright-core $(node -p 'require("playwright-core/package.json").version') in $dest"
