#!/bin/sh
# The resident memory of the program at rest: started under a private X server on a fresh documents
# folder (a first, untimed run seeds it and takes the system's General MIDI SoundFont), its main window
# showing the default composition, then left alone for the settle and idle times. Five runs: each run's
# figure, their minimum, median and maximum against the goal of 100 MiB, and what held the memory in the
# median run (the mappings by their resident size: the heap and anonymous memory, each library, fonts).
#     bench/memory-at-rest.sh [command [arguments...]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
probe=${VELLATONE_PROBE:-}
for candidate in "$root/build/bench/bench/vellatone-window-probe" "$root/build/release/bench/vellatone-window-probe"; do
    [ -n "$probe" ] || { [ -x "$candidate" ] && probe=$candidate; } || true
done
[ -n "$probe" ] || { echo "vellatone-window-probe is not built (make bench)" >&2; exit 2; }
if [ $# -eq 0 ]; then
    for candidate in "$root/build/bench/vellatone" "$root/build/release/vellatone"; do
        if [ -x "$candidate" ]; then set -- "$candidate"; break; fi
    done
fi
[ $# -gt 0 ] || { echo "no program to measure" >&2; exit 2; }
runs=${VELLATONE_RUNS:-5}
soundfont=/usr/share/sounds/sf2/default-GM.sf2
[ -r "$soundfont" ] || { echo "no General MIDI SoundFont at $soundfont" >&2; exit 2; }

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
export VELLATONE_AUDIO=${VELLATONE_AUDIO:-null}

VELLATONE_PROBE_CLOSE_ALL=1 "$probe" 500 0 -- "$@" >/dev/null
if [ "$(basename "$1")" = vellatone ] && ! grep -rqs "$(basename "$soundfont")" "$VELLATONE_DOCUMENTS/VellatoneV3/Settings"; then
    echo "the first run did not take the General MIDI SoundFont" >&2
    exit 1
fi

: >"$work/results"
for run in $(seq "$runs"); do
    VELLATONE_PROBE_SMAPS="$work/smaps.$run" "$probe" "${VELLATONE_SETTLE_MS:-3000}" "${VELLATONE_IDLE_MS:-2000}" -- "$@" |
        sed "s/^/run=$run /" >>"$work/results"
done

figures=$(sed -n 's/.*resident_mib=\([0-9.-]*\).*/\1/p' "$work/results" | sort -n)
echo "program: $*"
echo "resident memory at rest, each run: $(sed -n 's/.*resident_mib=\([0-9.-]*\).*/\1/p' "$work/results" | tr '\n' ' ')MiB"
echo "$figures" | awk '{ v[NR] = $1 } END {
    printf "resident memory at rest: min %.1f, median %.1f, max %.1f MiB (goal 100)\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
median=$(echo "$figures" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
run=$(awk -v m="$median" '{ for (i = 1; i <= NF; ++i) if ($i == "resident_mib=" m) { sub("run=", "", $1); print $1; exit } }' "$work/results")
[ -n "$run" ] && [ -s "$work/smaps.$run" ] || exit 0
echo "what holds it in the median run (resident MiB by mapping, the largest 20):"
awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anonymous]"; next }
    /^Rss:/ { rss[name] += $2 }
    END { for (n in rss) if (rss[n] > 0) printf "%8.1f  %s\n", rss[n] / 1024, n }
' "$work/smaps.$run" | sort -rn | head -20
