#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end, in one run: the sample market (--open) with 1,000 and 10,000 works of art; curl fetching
# every listing page; the engine's load of them (engine_load: same profile kind, memory cache and
# settings as batch mode) bare, with a bare read of each body (in the page's own world), and with the
# tool's two choices of worlds (its read and its mark in the isolated world); the tool's batch scan.
# They run in rounds, one of each in turn (a first round warms the caches and is not counted), each run
# timed from its start to its exit (waited on, never polled), and each round gives the ratios of the
# tool to the bare load and read, to the bare load, and of the isolated world's read and mark to the
# bare read: printed as the median and spread (lowest-highest) of the rounds, with the load average.
# The peak memory comes from one more run of the tool alone, sampled every 100 ms (not timed).
#   bench/scan-e2e.sh [--works N,N...] [--rounds N] [--tool-only] [BUILD_DIR]
#   --works       the sizes of the account, in works of art (1000,10000)
#   --rounds      the rounds counted at each size (5)
#   --tool-only   the tool's batch scan alone, without curl and the engine: for the memory of large
#                 accounts, e.g. --works 10000,100000 --tool-only (about four minutes)
# The tool's peak is its own process's high-water mark (VmHWM), the engine's processes apart; after two
# sizes or more the growth per work between the last two is printed too.
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=1000,10000
ROUNDS=5
TOOL_ONLY=0
BUILD=build
while [ $# -gt 0 ]; do
    case "$1" in
        --works) SIZES=${2:?--works needs a list of sizes}; shift 2 ;;
        --rounds) ROUNDS=${2:?--rounds needs a number}; shift 2 ;;
        --tool-only) TOOL_ONLY=1; shift ;;
        -*) echo "scan-e2e: unknown option $1" >&2; exit 2 ;;
        *) BUILD=$1; shift ;;
    esac
done
[[ $SIZES =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "scan-e2e: --works takes sizes such as 1000,10000" >&2; exit 2; }
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "scan-e2e: --rounds takes a number from 1" >&2; exit 2; }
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

# The wall time (ms) of one run, from its start to its exit: waited on, nothing sampled meanwhile.
timed() {
    local start end
    start=$(now_ms)
    "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || { echo "scan-e2e: $1 failed:" >&2; cat "$WORK/err.txt" >&2; exit 1; }
    end=$(now_ms)
    echo "$((end - start))"
}

# "median [lowest-highest]" of the numbers given.
spread() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.2fx [%.2f-%.2f]", m, v[1], v[NR] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident memory (kB) of a process and, separately, of its QtWebEngineProcess descendants,
# sampled every 100 ms while it runs (for the memory only; the times come from timed()): the process's own high-water mark (VmHWM, kept by the kernel, so a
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
    urls=("$root/mybubble/art")
    for p in $(seq 2 "$pages"); do urls+=("$root/mybubble/art?page=$p"); done
    tool_run=("$TOOL" --site-root "$root" --scan art --include-private --export "$WORK/art.csv")
    echo "$works works, $pages pages"
    if [ "$TOOL_ONLY" -eq 0 ]; then
        t0=$(now_ms); curl -fs "${urls[@]}" >/dev/null; t1=$(now_ms); curl_ms=$((t1 - t0))
        bare=() read=() worlds=() tool=() r_read=() r_bare=() r_worlds=()
        for round in $(seq 0 "$ROUNDS"); do
            b=$(timed "$ENGINE" "${urls[@]}")
            r=$(timed "$ENGINE" --read main "${urls[@]}")
            w=$(timed "$ENGINE" --read isolated --mark "${urls[@]}")
            t=$(timed "${tool_run[@]}")
            [ "$round" -eq 0 ] && continue
            bare+=("$b") read+=("$r") worlds+=("$w") tool+=("$t")
            r_read+=("$(ratio "$t" "$r")") r_bare+=("$(ratio "$t" "$b")") r_worlds+=("$(ratio "$w" "$r")")
        done
        load=$(cut -d' ' -f1 /proc/loadavg)
        mb=$(median "${bare[@]}") mr=$(median "${read[@]}") mw=$(median "${worlds[@]}") mt=$(median "${tool[@]}")
        awk -v n="$pages" -v c="$curl_ms" -v b="$mb" -v r="$mr" -v w="$mw" -v t="$mt" 'BEGIN {
            printf "  curl                                    %8d ms  %6.1f ms/page\n", c, c / n
            printf "  engine, bare load                       %8d ms  %6.1f ms/page\n", b, b / n
            printf "  engine, load and bare read              %8d ms  %6.1f ms/page\n", r, r / n
            printf "  engine, read and mark in the isolated world %4d ms  %6.1f ms/page\n", w, w / n
            printf "  tool (batch)                            %8d ms  %6.1f ms/page   (medians)\n", t, t / n }'
        echo "  tool against the bare load and read: $(spread "${r_read[@]}"), against the bare load: $(spread "${r_bare[@]}")"
        echo "  the isolated world's read and mark against the bare read: $(spread "${r_worlds[@]}")"
        echo "  ($ROUNDS rounds, load average $load; goal: the tool at most 1.05x the bare load and read)"
    fi
    read -r _ tool_rss render_rss <<<"$(measure "${tool_run[@]}")"
    rows=$(( $(wc -l <"$WORK/art.csv") - 1 ))
    kill "$MARKET_PID"; wait "$MARKET_PID" 2>/dev/null || true; MARKET_PID=

    awk -v w="$works" -v rows="$rows" -v tr="$tool_rss" -v rr="$render_rss" -v lw="$last_works" -v lr="$last_rss" 'BEGIN {
        printf "  %d rows in the CSV; peak resident: tool %.1f MB (VmHWM), its renderer %.0f MB\n", rows, tr / 1024, rr / 1024
        if (lw != "" && w != lw)
            printf "  the tool'\''s growth from %d to %d works: %.3f KB per work\n", lw, w, (tr - lr) / (w - lw) }'
    last_works=$works
    last_rss=$tool_rss
done
