#!/bin/sh
# The command-line answers that need no window: --help prints the usage and --version the name and
# version, both with exit 0; an unknown switch is named on the error output with exit 2. None needs a
# display, and none creates the data folder (a fresh home and documents folder stay empty).
#
#   check_command_line.sh PROGRAM
set -u
PROGRAM=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellatone-command-line-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
run() {
    env -u DISPLAY -u VELLATONE_PLATFORM HOME="$WORK/home" VELLATONE_DOCUMENTS="$WORK/documents" \
        XDG_CONFIG_HOME="$WORK/home/.config" "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err"
}
mkdir -p "$WORK/home"

run --help
status=$?
[ $status -eq 0 ] || fail "--help exited with $status"
grep -q '^Usage: vellatone' "$WORK/out" || fail "--help printed no usage"
grep -q -- '-vst' "$WORK/out" || fail "--help does not name -vst"
grep -q -- '--version' "$WORK/out" || fail "--help does not name --version"
[ -s "$WORK/err" ] && fail "--help wrote to the error output: $(cat "$WORK/err")"

run --version
status=$?
[ $status -eq 0 ] || fail "--version exited with $status"
grep -q '^Vellatone [0-9]' "$WORK/out" || fail "--version printed: $(cat "$WORK/out")"

# Also after a file name, and before a switch that would otherwise be refused.
run song.qvCOMP --version
[ $? -eq 0 ] || fail "--version after a file name did not answer"

for switch in --frobnicate -x --snapshot; do
    run "$switch"
    status=$?
    [ $status -eq 2 ] || fail "$switch exited with $status"
    grep -q -- "unknown switch '$switch'" "$WORK/err" || fail "$switch: error output was: $(cat "$WORK/err")"
    [ -s "$WORK/out" ] && fail "$switch wrote to the standard output"
done
# "-vst" counts only as the first argument.
run song.qvCOMP -vst
[ $? -eq 2 ] || fail "-vst after a file name was taken"

[ -e "$WORK/documents" ] && fail "a documents folder was made"
[ -n "$(ls -A "$WORK/home")" ] && fail "the home folder was written: $(ls -A "$WORK/home")"
[ $failures -eq 0 ] && echo "command line answers as it should"
exit $failures
