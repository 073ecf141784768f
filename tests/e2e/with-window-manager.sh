#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program on the display xvfb-run made, under a real window manager (Debian's openbox), as
# a desktop would run the program.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "with-window-manager: openbox did not start" >&2
        kill "$wm" 2>/dev/null
        exit 1
    fi
    sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
exit "$rc"
