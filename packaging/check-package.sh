#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package as a user gets it: unpacked into a scratch root, its program answers
# --version and scans the sample market (served without a sign-in) in batch mode.
#   packaging/check-package.sh PACKAGE.deb SAMPLE_MARKET_PROGRAM
set -euo pipefail
deb=$1
market=$2
scratch=$(mktemp -d)
market_pid=
cleanup() {
    [ -n "$market_pid" ] && kill "$market_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "check-package: $*" >&2; exit 1; }

dpkg-deb --field "$deb" Package | grep -qx tallywick || fail "$deb is not the tallywick package"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6webenginecore6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libsqlite3-0 libqt6webenginecore6-bin; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb --contents "$deb" | grep -q './usr/share/applications/tallywick.desktop' || fail "no menu entry"
dpkg-deb --contents "$deb" | grep -q './usr/share/metainfo/tallywick.metainfo.xml' || fail "no AppStream metainfo"
dpkg-deb --contents "$deb" | grep -q './usr/share/icons/hicolor/scalable/apps/tallywick.svg' || fail "no icon"

dpkg-deb --extract "$deb" "$scratch/root"
program="$scratch/root/usr/bin/tallywick"
version=$("$program" --version)
[ "$version" = "tallywick $(dpkg-deb --field "$deb" Version)" ] || fail "--version said \"$version\""

"$market" --open --port 0 >"$scratch/market.out" 2>/dev/null &
market_pid=$!
for _ in $(seq 1 100); do
    grep -q '^listening on ' "$scratch/market.out" && break
    sleep 0.1
done
root=$(sed -n 's/^listening on //p' "$scratch/market.out")
[ -n "$root" ] || fail "the sample market did not start"

XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
    "$program" --scan art --export "$scratch/art.csv" --no-history --site-root "$root" 2>"$scratch/scan.err" \
    || fail "the batch scan failed: $(tail -1 "$scratch/scan.err")"
lines=$(wc -l <"$scratch/art.csv")
[ "$lines" -gt 1 ] || fail "the CSV holds no works"
echo "check-package: $(basename "$deb") installs, answers \"$version\" and scanned $((lines - 1)) works"
