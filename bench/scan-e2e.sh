#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end, in one run: the sample market (--open) with 1,000 and 10,000 works of art; curl fetching
# every listing page; the engine's bare load of them (engine_load: same profile kind and settings as
# batch mode, reads nothing); the tool's batch scan. Prints the three wall times, the ratios, the
# tool's own time per page and the peak resident memory of the tool and of its renderer.
#   bench/scan-e2e.sh [--works N,N...] [--tool-only] [BUILD_DIR]   (build with -DTALLYWICK_BUILD_BENCH=ON first)
#   --works       the sizes of the account, in works of art (1000,10000)
#   --tool-only   the tool's batch scan alone, without curl and the bare engine: for the memory of large
#                 accounts, e.g. --works 10000,100000 --tool-only (about four minutes)
# The tool's peak is its own process's high-water mark (VmHWM), the engine's processes apart; after two
# sizes or more the growth per work between the last two is printed too.
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=1000,10000
TOOL_ONLY=0
BUILD=build
while [ $# -gt 0 ]; do
    case "$1" in
        --works) SIZES=${2:?--works needs a list of sizes}; shift 2 ;;
        --tool-only) TOOL_ONLY=1; shift ;;
        -*) echo "scan-e2e: unknown option $1" >&2; exit 2 ;;
        *) BUILD=$1; shift ;;
    esac
done
[[ $SIZES =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "scan-e2e: --works takes sizes such as 1000,10000" >&2; exit 2; }
MARKET="$BUILD/tools/sample-market/sample-market"
TOOL="$BUILD/src/app/tallywick"
ENGINE="$BUILD/bench/engine_load"
for p in "$MARKET" "$TOOL" "$ENGINE"; do
    [ -x "$p" ] || { echo "scan-e2e: $p is missing (cmake -DTALLYWICK_BUILD_BENCH=ON, then build)" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "scan-e2e: curl is missing" >&2; exit 1; }

WORK=$(mktemp -d)
MARKET_PID=
cleanup() { [ -n "$MARKET_PID" ] && kill "$MARKET_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now_ms() { date +%s%3N; }

# Peak resident memory (kB) of a process and, separately, of its QtWebEngineProcess descendants,
# sampled every 100 ms while it runs: the process's own high-water mark (VmHWM, kept by the kernel, so a
# peak between two samples is not missed), the renderers' largest VmRSS seen. Prints
# "wall_ms tool_kB renderer_kB".
measure() {
    local start end pid tool=0 rend=0 r kids k
    start=$(now_ms)
    "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        r=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        [ "${r:-0}" -gt "$tool" ] && tool=$r
        kids=$(pgrep -f QtWebEngineProcess -P "$(pgrep -P "$pid" | tr '\n' ',' | sed 's/,$//'),$pid" 2>/dev/null || true)
        for k in $kids; do
            r=$(awk '/VmRSS/ {print $2}' "/proc/$k/status" 2>/dev/null || echo 0)
            [ "${r:-0}" -gt "$rend" ] && rend=$r
        done
        sleep 0.1
    done
    wait "$pid" || { echo "scan-e2e: $1 failed:" >&2; cat "$WORK/err.txt" >&2; exit 1; }
    end=$(now_ms)
    echo "$((end - start)) $tool $rend"
}

last_works=
last_rss=
for works in ${SIZES//,/ }; do
    port=$(( 20000 + RANDOM % 20000 ))
    "$MARKET" --open --port "$port" --works-per-category "art=$works,clothing=0,calendars=0,writing=0" &
    MARKET_PID=$!
    root="http://127.0.0.1:$port"
    for _ in $(seq 50); do curl -fs -o /dev/null "$root/mybubble/art" && break; sleep 0.1; done
    pages=$(( (works + 24) / 25 ))
    curl_ms=0 engine_ms=0
    if [ "$TOOL_ONLY" -eq 0 ]; then
        urls=("$root/mybubble/art")
        for p in $(seq 2 "$pages"); do urls+=("$root/mybubble/art?page=$p"); done
        t0=$(now_ms); curl -fs "${urls[@]}" >/dev/null; t1=$(now_ms); curl_ms=$((t1 - t0))
        read -r engine_ms _ _ <<<"$(measure "$ENGINE" "${urls[@]}")"
    fi
    read -r tool_ms tool_rss render_rss <<<"$(measure "$TOOL" --site-root "$root" --scan art \
        --include-private --export "$WORK/art.csv")"
    rows=$(( $(wc -l <"$WORK/art.csv") - 1 ))
    kill "$MARKET_PID"; wait "$MARKET_PID" 2>/dev/null || true; MARKET_PID=

    awk -v w="$works" -v n="$pages" -v rows="$rows" -v c="$curl_ms" -v e="$engine_ms" -v t="$tool_ms" \
        -v tr="$tool_rss" -v rr="$render_rss" -v only="$TOOL_ONLY" -v lw="$last_works" -v lr="$last_rss" 'BEGIN {
        printf "%d works, %d pages, %d rows in the CSV\n", w, n, rows
        if (only == 0) {
            printf "  curl          %8d ms  %6.1f ms/page\n", c, c / n
            printf "  engine alone  %8d ms  %6.1f ms/page\n", e, e / n
            printf "  tool (batch)  %8d ms  %6.1f ms/page   tool/engine %.2fx  tool/curl %.1fx\n", t, t / n, t / e, t / c
            printf "  own time of the tool per page (tool - engine): %.1f ms\n", (t - e) / n
        } else {
            printf "  tool (batch)  %8d ms  %6.1f ms/page\n", t, t / n
        }
        printf "  peak resident: tool %.1f MB (VmHWM), its renderer %.0f MB\n", tr / 1024, rr / 1024
        if (lw != "" && w != lw)
            printf "  the tool'\''s growth from %d to %d works: %.3f KB per work\n", lw, w, (tr - lr) / (w - lw) }'
    last_works=$works
    last_rss=$tool_rss
done
