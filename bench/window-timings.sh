#!/bin/sh
# Times a program under a private X server, five runs, and prints each run and the medians: start to
# first mapped window (a splash screen counts), start to the main window mapped and to it first painted
# (the main window: the first whose title names a document; the idle measure begins the settle time
# after its paint; a program whose title never says " - " is waited for 60 s), processor
# use of the idle window over 10 s (with the silent output, then with none), its resident memory, and
# the close request to the program's end.
#     bench/window-timings.sh [command [arguments...]]
# Without a command it times this build's vellatone. The program runs with a temporary documents
# folder whose data is seeded by a first, untimed run and the silent audio output, so
# any program given is measured alike (a peer is timed by naming it instead).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
probe=${VELLATONE_PROBE:-}
for candidate in "$root/build/bench/bench/vellatone-window-probe" "$root/build/release/bench/vellatone-window-probe"; do
    [ -n "$probe" ] || { [ -x "$candidate" ] && probe=$candidate; } || true
done
[ -n "$probe" ] || { echo "vellatone-window-probe is not built (make bench)" >&2; exit 2; }
if [ $# -eq 0 ]; then
    for candidate in "$root/build/bench/vellatone" "$root/build/release/vellatone" "$root/build/test/vellatone"; do
        if [ -x "$candidate" ]; then set -- "$candidate"; break; fi
    done
fi
[ $# -gt 0 ] || { echo "no program to time" >&2; exit 2; }
runs=${VELLATONE_RUNS:-5}

work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export VELLATONE_DOCUMENTS="$work/documents" XDG_CONFIG_HOME="$work/config"
unset VELLATONE_PLATFORM
mkdir -p "$VELLATONE_DOCUMENTS/VellatoneV3/Settings"

# Silent output for this build's program (other programs ignore it): "null" paces the engine as a sound
# card would, "none" opens no output (VELLATONE_AUDIO); the untimed first run seeds the data folder.
export VELLATONE_AUDIO=${VELLATONE_AUDIO:-null}
VELLATONE_PROBE_CLOSE_ALL=1 "$probe" 500 0 -- "$@" >/dev/null
# Without its settings every timed start would be a first start, with its question.
if [ "$(basename "$1")" = vellatone ] && [ ! -s "$VELLATONE_DOCUMENTS/VellatoneV3/Settings/settings" ]; then
    echo "the first run left no settings" >&2
    exit 1
fi

: >"$work/results"
for _ in $(seq "$runs"); do
    "$probe" "${VELLATONE_SETTLE_MS:-2000}" "${VELLATONE_IDLE_MS:-10000}" -- "$@" >>"$work/results"
done
# The same idle window with no audio output at all: what the program costs beside its output.
: >"$work/results-none"
for _ in $(seq "$runs"); do
    VELLATONE_AUDIO=none "$probe" "${VELLATONE_SETTLE_MS:-2000}" "${VELLATONE_IDLE_MS:-10000}" -- "$@" >>"$work/results-none"
done

median() {
    awk -v key="$1" '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) print kv[2] } }' "${2:-$work/results}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
echo "program: $*"
echo "runs: $runs"
sed -n 's/^map_ms=/output "'"$VELLATONE_AUDIO"'": map_ms=/p' "$work/results"
sed -n 's/^map_ms=/no output: map_ms=/p' "$work/results-none"
echo "start to first mapped window (median): $(median map_ms) ms"
echo "start to the main window mapped (median): $(median main_map_ms) ms"
echo "start to the main window first painted (median): $(median painted_ms) ms"
echo "start to the main window's title naming its composition (median): $(median ready_ms) ms"
echo "idle window processor use over ${VELLATONE_IDLE_MS:-10000} ms, output \"$VELLATONE_AUDIO\" (median): $(median idle_cpu_percent) % of one core"
echo "idle window processor use over ${VELLATONE_IDLE_MS:-10000} ms, no output (median): $(median idle_cpu_percent "$work/results-none") % of one core"
echo "resident memory of the idle main window, default composition (median): $(median resident_mib) MiB"
echo "close request to exit (median): $(median quit_ms) ms"
