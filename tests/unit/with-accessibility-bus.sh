#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program as a screen reader's desktop would: in a session bus of its own (run this under
# dbus-run-session) with the accessibility bus behind it, so Qt's bridge turns on and sends its events.
/usr/libexec/at-spi-bus-launcher >/dev/null 2>&1 &
launcher=$!
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "with-accessibility-bus: at-spi-bus-launcher did not start" >&2
        kill "$launcher" 2>/dev/null
        exit 1
    fi
    sleep 0.05
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
rc=$?
kill "$launcher" 2>/dev/null
exit "$rc"
