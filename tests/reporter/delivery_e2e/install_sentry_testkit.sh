#!/bin/sh
# Installs the Sentry-compatible receiver of the whole-program tests, sentry-testkit at the
# version they were written against, into PREFIX (kept between runs: a second run installs
# nothing). Runs before the tests, outside their private network: npm fetches from its registry.
#
#   install_sentry_testkit.sh PREFIX
set -eu
prefix=$1
version=7.6.0
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "The Sentry delivery tests need $tool (Node 20 with npm), which is not on PATH." >&2
        exit 1
    fi
done
installed=$prefix/node_modules/sentry-testkit/package.json
if [ -f "$installed" ] &&
    node -e 'process.exit(require(process.argv[1]).version === process.argv[2] ? 0 : 1)' \
        "$installed" "$version"; then
    exit 0
fi
mkdir -p "$prefix"
npm install --prefix "$prefix" --no-audit --no-fund --no-save --loglevel=error \
    "sentry-testkit@$version"
