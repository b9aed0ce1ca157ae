#!/usr/bin/env bash
# The receiver's CPU and memory on the simulated box, beside a plain GStreamer decode of the same
# stream.
#
# For each renderer choice (the media graph "GV", the VLC player "VG", none) and each run, the
# receiver starts under Xvfb (1366 x 768) on the default simulated box, tunes preset 1, locks and
# plays; after a warm-up, its CPU (user + system, /proc/<pid>/stat) and wake-ups are sampled over
# the measuring window. A wake-up is a thread that went to sleep and was woken (its voluntary
# context switches, summed over /proc/<pid>/task/*/status); the timeslices it ran (schedstat) are
# given beside them, as they also count every time a busy machine preempted a running thread. At the same
# time, on a screen of its own, gst-launch-1.0 decodes and shows the same stream in real time (the
# demo stream of the simulated box, remuxed into one continuous file long enough for the window)
# and is measured over the same window. Each figure is printed as min / median / max of the runs.
#
# With --rss-minutes M the receiver (renderer --rss-mode, the media graph by default) then runs alone, locked and playing, for the
# warm-up and M minutes more; its RSS is sampled every --rss-every seconds into the log file and
# the growth after the warm-up is reported.
#
# Usage: bench/cpu_rss.sh [--seconds S] [--runs N] [--modes "GV VG none"]
#                         [--rss-minutes M] [--rss-mode GV|VG|none] [--rss-every S] [--warmup S]
#                         [--rss-log FILE]
#                         [--build DIR]
# The last line holds the key figures as name=value pairs:
#   rx_cpu_pct (the worst renderer's median), gst_cpu_pct, cpu_ratio, rss_growth_mb, and more.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
runs=3
modes="GV VG none"
rss_minutes=0
rss_mode=GV
rss_every=30
warmup=20
rss_warmup=300
rss_log=""
build="$here/build"

while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --rss-minutes) rss_minutes=$2; shift 2 ;;
    --rss-mode) rss_mode=$2; shift 2 ;;
    --rss-every) rss_every=$2; shift 2 ;;
    --warmup) rss_warmup=$2; shift 2 ;;
    --rss-log) rss_log=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "cpu_rss: unknown option $1" >&2; exit 2 ;;
    esac
done

for tool in xvfb-run gst-launch-1.0 ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "cpu_rss: $tool is missing (scripts/setup --no-build)" >&2; exit 1; }
done
receiver="$build/receiver/MiniVortle"
[ -x "$receiver" ] || { echo "cpu_rss: $receiver is not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cpu_rss.XXXXXX")
pids=()
cleanup() {
    local p f
    # The programs themselves first (xvfb-run does not pass its end on to them), then xvfb-run.
    for f in "$work"/*.pid; do [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulated box's own state folder, with its demo stream.
export VORTLE_SIM=default
export VORTLE_SIM_STATE="$work/state"
mkdir -p "$VORTLE_SIM_STATE"
"$here/sim/scenarios/make-demo-stream" "$VORTLE_SIM_STATE/demo.ts" >/dev/null

# The same stream for the plain decode: the demo loop remuxed into one continuous file, longer
# than the measuring window and its start.
loops=$(((seconds + warmup + 30) / 6 + 1))
ffmpeg -hide_banner -loglevel error -nostdin -stream_loop "$loops" -i "$VORTLE_SIM_STATE/demo.ts" \
    -map 0 -c copy -f mpegts -muxrate 2073529 "$work/plain.ts"

# UDP ports of this run (stream output and player input; station messages).
port_ts=$((20000 + ($$ % 5000) * 2))
port_conf=$((port_ts + 1))

ticks=$(getconf CLK_TCK)
page_kb=$(($(getconf PAGESIZE) / 1024))

# user + system ticks of a process
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# timeslices run by all threads of a process
slices() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $3 } END { print n + 0 }'; }
# times the threads of a process went to sleep (and so were woken again)
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }
rss_kb() { awk -v p="$page_kb" '{ print $2 * p }' "/proc/$1/statm" 2>/dev/null || echo 0; }

# A receiver folder with settings for one renderer choice; prints the folder.
receiver_folder() {
    local mode=$1 dir="$work/rx-$1"
    mkdir -p "$dir"
    cp "$receiver" "$dir/MiniVortle"
    # Ports of this run's own (the first occurrence of a key holds), so that a receiver running
    # beside it (another run of this script) neither hears this stream nor feeds it.
    sed -e "s/^Renderer=.*/Renderer=$mode/" -e "s/^\[UDP\]/[UDP]\nTS_Port=$port_ts\nConf_Port=$port_conf/" \
        "$here/scripts/starter/minivortleConfig.ini" >"$dir/minivortleConfig.ini"
    # The VLC player reads the stream from the UDP output, kept on the loopback interface.
    if [ "$mode" = VG ]; then
        sed -i -e 's/^udp_switch=.*/udp_switch=1/' -e 's/^TS_LocalIP=.*/TS_LocalIP=127.0.0.1/' "$dir/minivortleConfig.ini"
    fi
    echo "$dir"
}

# Starts a command under its own Xvfb screen; the pid of the command is written to $2.
start_on_screen() {
    local log=$1 pidfile=$2
    shift 2
    rm -f "$pidfile"
    xvfb-run -a -s '-screen 0 1366x768x24' sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" >"$log" 2>&1 &
    pids+=($!)
    echo $! >"$pidfile.xvfb"
    local i
    for i in $(seq 1 100); do [ -s "$pidfile" ] && break; sleep 0.1; done
    [ -s "$pidfile" ] || { echo "cpu_rss: $* did not start (see $log)" >&2; exit 1; }
}

# Stops what start_on_screen started (xvfb-run ends its server with it).
stop_started() {
    local pid
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$(cat "$1.xvfb")" 2>/dev/null || true
}

# min median max of the numbers on stdin
stats() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "na na na"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %.1f\n", v[1], m, v[NR] }'; }

pct() { awk -v d="$1" -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f\n", 100 * d / t / s }'; }

: >"$work/gst.txt"
: >"$work/gst-wake.txt"
declare -A median
worst=""
for mode in $modes; do
    dir=$(receiver_folder "$mode")
    : >"$work/rx-$mode.txt"
    : >"$work/wake-$mode.txt"
    : >"$work/slice-$mode.txt"
    for run in $(seq 1 "$runs"); do
        start_on_screen "$work/rx-$mode-$run.log" "$work/rx.pid" "$dir/MiniVortle"
        rx=$(cat "$work/rx.pid")
        sleep "$warmup"
        kill -0 "$rx" 2>/dev/null || { echo "cpu_rss: the receiver ended early (see below)" >&2; tail -20 "$work/rx-$mode-$run.log" >&2; exit 1; }
        start_on_screen "$work/gst-$mode-$run.log" "$work/gst.pid" gst-launch-1.0 -q filesrc location="$work/plain.ts" ! \
            tsdemux name=d d. ! queue ! decodebin ! videoconvert ! ximagesink sync=true \
            d. ! queue ! decodebin ! audioconvert ! fakesink sync=true
        gst=$(cat "$work/gst.pid")
        sleep 3
        r0=$(cpu_ticks "$rx"); g0=$(cpu_ticks "$gst"); w0=$(wakeups "$rx"); s0=$(slices "$rx"); gw0=$(wakeups "$gst")
        sleep "$seconds"
        r1=$(cpu_ticks "$rx"); g1=$(cpu_ticks "$gst"); w1=$(wakeups "$rx"); s1=$(slices "$rx"); gw1=$(wakeups "$gst")
        # The media graph decodes on threads of its own: without them the receiver played nothing.
        if [ "$mode" = GV ] && ! grep -qs '^Video:src' /proc/"$rx"/task/*/comm; then
            echo "cpu_rss: warning: the receiver's media graph is not decoding (run $mode/$run)" >&2
        fi
        kill -0 "$gst" 2>/dev/null || { echo "cpu_rss: the plain decode ended early" >&2; cat "$work/gst-$mode-$run.log" >&2; exit 1; }
        stop_started "$work/gst.pid"
        stop_started "$work/rx.pid"
        pct $((r1 - r0)) "$seconds" >>"$work/rx-$mode.txt"
        pct $((g1 - g0)) "$seconds" >>"$work/gst.txt"
        awk -v a="$w0" -v b="$w1" -v s="$seconds" 'BEGIN { printf "%.0f\n", (b - a) / s }' >>"$work/wake-$mode.txt"
        awk -v a="$s0" -v b="$s1" -v s="$seconds" 'BEGIN { printf "%.0f\n", (b - a) / s }' >>"$work/slice-$mode.txt"
        awk -v a="$gw0" -v b="$gw1" -v s="$seconds" 'BEGIN { printf "%.0f\n", (b - a) / s }' >>"$work/gst-wake.txt"
        echo "run $mode/$run: receiver $(tail -1 "$work/rx-$mode.txt") %, gst $(tail -1 "$work/gst.txt") %," \
            "wake-ups $(tail -1 "$work/wake-$mode.txt")/s (timeslices $(tail -1 "$work/slice-$mode.txt")/s), gst wake-ups $(tail -1 "$work/gst-wake.txt")/s," \
            "load $(cut -d' ' -f1-3 /proc/loadavg)"
    done
    read -r lo mid hi < <(stats <"$work/rx-$mode.txt")
    read -r wlo wmid whi < <(stats <"$work/wake-$mode.txt")
    read -r slo smid shi < <(stats <"$work/slice-$mode.txt")
    echo "receiver $mode: cpu % min $lo median $mid max $hi; wake-ups/s min $wlo median $wmid max $whi;" \
        "timeslices/s min $slo median $smid max $shi"
    median[$mode]=$mid
    median[wake-$mode]=$wmid
    if [ "$mode" != none ] && { [ -z "$worst" ] || awk -v a="$mid" -v b="$worst" 'BEGIN { exit !(a > b) }'; }; then worst=$mid; fi
done

gst_mid=na
gst_wake=na
if [ -s "$work/gst.txt" ]; then
    read -r glo gst_mid ghi < <(stats <"$work/gst.txt")
    read -r gwlo gst_wake gwhi < <(stats <"$work/gst-wake.txt")
    echo "gst-launch: cpu % min $glo median $gst_mid max $ghi; wake-ups/s min $gwlo median $gst_wake max $gwhi"
fi
[ -n "$worst" ] || worst=${median[none]:-na}

growth=na
if [ "$rss_minutes" -gt 0 ]; then
    dir=$(receiver_folder "$rss_mode")
    log=${rss_log:-$work/rss.log}
    start_on_screen "$work/rx-rss.log" "$work/rx.pid" "$dir/MiniVortle"
    rx=$(cat "$work/rx.pid")
    echo "# seconds rss_kb cpu_ticks" >"$log"
    total=$((rss_warmup + rss_minutes * 60))
    t=0
    start=$(date +%s)
    while [ "$t" -le "$total" ]; do
        kill -0 "$rx" 2>/dev/null || { echo "cpu_rss: the receiver ended after $t s" >&2; tail -20 "$work/rx-rss.log" >&2; exit 1; }
        echo "$t $(rss_kb "$rx") $(cpu_ticks "$rx")" >>"$log"
        sleep "$rss_every"
        t=$(($(date +%s) - start))
    done
    stop_started "$work/rx.pid"
    growth=$(awk -v w="$rss_warmup" '!/^#/ && $1 >= w { if (base == "") base = $2; last = $2; if ($2 > max) max = $2 }
        END { printf "%.2f\n", (last - base) / 1024 }' "$log")
    awk -v w="$rss_warmup" '!/^#/ && $1 >= w { if (n == 0) { b = $2; lo = $2; hi = $2 } n++; if ($2 < lo) lo = $2; if ($2 > hi) hi = $2; l = $2 }
        END { printf "rss after warm-up: first %.1f MB, min %.1f, max %.1f, last %.1f MB (%d samples)\n", b / 1024, lo / 1024, hi / 1024, l / 1024, n }' "$log"
fi

ratio=na
if [ "$gst_mid" != na ] && [ "$worst" != na ]; then
    ratio=$(awk -v r="$worst" -v g="$gst_mid" 'BEGIN { if (g > 0) printf "%.2f\n", r / g; else print "na" }')
fi
echo "rx_cpu_pct_graph=${median[GV]:-na} rx_cpu_pct_player=${median[VG]:-na} rx_cpu_pct_none=${median[none]:-na}" \
    "rx_wakeups_per_s_graph=${median[wake-GV]:-na} rx_cpu_pct=$worst gst_cpu_pct=$gst_mid gst_wakeups_per_s=$gst_wake cpu_ratio=$ratio rss_growth_mb=$growth"
