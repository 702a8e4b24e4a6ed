#!/bin/sh
# The small programs beside the application refuse bad input safely: every case of the table ends with
# the exit status it names (1: the work failed, 2: bad arguments) and a message on standard error, never
# with a crash or a hang, and no input file changes (checksums before and after).
#
#   check_tool_inputs.sh RENDER SF2GEN GMGEN GUITARGEN LIBCHECK COMPANION ICONPNG
set -u
RENDER=$1 SF2GEN=$2 GMGEN=$3 GUITARGEN=$4 LIBCHECK=$5 COMPANION=$6 ICONPNG=$7

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellatone-tool-inputs-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
# The programs that host audio must not reach a real device or another user's bridge.
export VELLATONE_PLATFORM=headless
export HOME="$WORK/home"
mkdir -p "$HOME"

# The inputs: a SoundFont, an empty file, a folder, a megabyte of random bytes, a WAVE cut short, a
# MIDI file, and a WAVE to give as its own output.
"$SF2GEN" --test font.sf2 >/dev/null || { echo "sf2gen could not write the SoundFont"; exit 1; }
: >empty.sf2
mkdir folder.sf2
head -c 1048576 /dev/urandom >random.sf2
"$RENDER" --sf2 font.sf2 --length 4800 --tail 0 whole.wav >/dev/null || { echo "no WAVE to cut"; exit 1; }
head -c 100 whole.wav >truncated.wav
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' >song.mid
: >plainfile
INPUTS="font.sf2 empty.sf2 random.sf2 whole.wav truncated.wav song.mid plainfile"
sha256sum $INPUTS >sums.before

failures=0
# expect STATUS DESCRIPTION COMMAND...: runs the command (at most 60 s) and checks its status and message.
expect() {
    want=$1 what=$2
    shift 2
    timeout 60 "$@" >out.txt 2>err.txt
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL ($what): exit $got, wanted $want: $*"
        sed 's/^/    /' err.txt | head -n 20
        failures=$((failures + 1))
    elif [ "$want" -ne 0 ] && [ ! -s err.txt ]; then
        echo "FAIL ($what): no message: $*"
        failures=$((failures + 1))
    else
        echo "ok   ($what): exit $got: $(head -n 1 err.txt)"
    fi
}

# No arguments, and --help (usage on standard output, nothing made).
for tool in "$RENDER" "$SF2GEN" "$GMGEN" "$GUITARGEN" "$LIBCHECK" "$ICONPNG"; do
    expect 2 "no arguments" "$tool"
    expect 0 "--help" "$tool" --help
    grep -q usage out.txt || { echo "FAIL (--help): no usage from $tool"; failures=$((failures + 1)); }
done
expect 0 "--help" "$COMPANION" --help
[ ! -e ./--help ] || { echo "FAIL (--help): a folder named --help was made"; failures=$((failures + 1)); }

# The renderer's SoundFont: missing, a folder, empty, random bytes, a truncated WAVE.
for font in missing.sf2 folder.sf2 empty.sf2 random.sf2 truncated.wav; do
    expect 1 "SoundFont $font" "$RENDER" --sf2 "$font" out.wav
done
# Numbers: huge, not whole, out of range; unknown options and formats.
expect 2 "huge --at" "$RENDER" --sf2 font.sf2 --at 9223372036854775807 out.wav
expect 2 "huge --length" "$RENDER" --sf2 font.sf2 --length 4000000000 out.wav
expect 2 "--note 1e3" "$RENDER" --sf2 font.sf2 --note 1e3 out.wav
expect 2 "--velocity 0" "$RENDER" --sf2 font.sf2 --velocity 0 out.wav
expect 2 "--rate 12x" "$RENDER" --sf2 font.sf2 --rate 12x out.wav
expect 2 "value missing" "$RENDER" --sf2 font.sf2 out.wav --tail
expect 2 "unknown option" "$RENDER" --sf2 font.sf2 --loud out.wav
# Outputs: a format the renderer does not write, and an output that is one of its inputs.
expect 2 "output song.mid" "$RENDER" --sf2 font.sf2 song.mid
expect 2 "output font.sf2" "$RENDER" --sf2 font.sf2 font.sf2
expect 1 "output is the input" "$RENDER" --sf2 whole.wav whole.wav
expect 1 "output is the input" "$RENDER" --sf2 whole.wav ./whole.wav
mkdir taken.wav
expect 1 "output a folder" "$RENDER" --sf2 font.sf2 taken.wav
# Playing through no output ends.
expect 1 "--play None" "$RENDER" --sf2 font.sf2 --play None --length 100 --tail 0

# The library writers: a target that is a file, a missing parent folder, too many arguments.
for tool in "$GMGEN" "$GUITARGEN" "$LIBCHECK"; do
    expect 1 "target a file" "$tool" plainfile
    expect 1 "missing parent" "$tool" missing/parent/data
    expect 2 "two targets" "$tool" a b
    expect 2 "unknown option" "$tool" --force data
    [ ! -e missing ] || { echo "FAIL: $tool made the missing parent"; failures=$((failures + 1)); rm -rf missing; }
done
expect 1 "libraries do not load" "$LIBCHECK" --shipped folder.sf2 emptydata

# The companion's numbers.
expect 2 "huge --blocks" "$COMPANION" --blocks 99999999999999999999
expect 2 "--frames 12x" "$COMPANION" --frames 12x
expect 2 "--tempo nan" "$COMPANION" --tempo nan
expect 2 "--rate missing" "$COMPANION" --rate
# The icon's sizes.
expect 2 "size huge" "$ICONPNG" icon.svg icons 99999999999999999999
expect 1 "icon random" "$ICONPNG" random.sf2 icons 16

sha256sum $INPUTS >sums.after
if ! cmp -s sums.before sums.after; then
    echo "FAIL: an input changed"
    diff sums.before sums.after
    failures=$((failures + 1))
fi
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
