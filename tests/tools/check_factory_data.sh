#!/bin/sh
# The shipped factory phrases, rhythms and chord progressions are what their generator writes: it is run
# into a fresh folder and each file compared with the one in data/DB.
#
#   check_factory_data.sh FACTORYGEN DATA
set -u
FACTORYGEN=$1 DATA=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellatone-factory-data-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$FACTORYGEN" "$DATA" "$WORK" || { echo "FAIL: factorygen ended with status $?"; exit 1; }
failures=0
for file in Phrases.qvPHRS Rhythms.qvRHYT FactoryProgressions.qvCHPR; do
    if cmp -s "$WORK/DB/$file" "$DATA/DB/$file"; then
        echo "ok   $file"
    else
        echo "FAIL: data/DB/$file is not what factorygen writes (run factorygen data data)"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
