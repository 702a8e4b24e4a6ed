#!/bin/sh
# Where the program keeps the user's data. A start as `make run` makes it, under a fresh home and with a
# documents folder of its own, seeds <documents>/VellatoneV3 from the factory copy beside the executable
# and writes nothing into the build folder; a copy of the executable without any data ends with a
# failure status and says why.
#
#   check_data_folder.sh PROGRAM
set -u
PROGRAM=$1
BUILD=$(dirname "$PROGRAM")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellatone-data-folder-XXXXXX")
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -d "$BUILD/share/vellatone/VellatoneV3/DB" ] || { echo "no factory copy in $BUILD/share/vellatone"; exit 1; }
# What the build folder holds where the program could write: the factory copy. (Other tests running at
# the same time add files of their own to the build folder's top level, so only a data folder beside the
# executable is looked for there, below.)
snapshot() {
    (cd "$BUILD" && find share -exec ls -ld --time-style=+%s {} + | awk '{print $1, $5, $6, $7}' | sort &&
        find share -type f -exec sha256sum {} + | sort)
}
snapshot >"$WORK/build.before"

mkdir -p "$WORK/home" "$WORK/documents"
HOME="$WORK/home" VELLATONE_DOCUMENTS="$WORK/documents" VELLATONE_PLATFORM=headless \
    "$PROGRAM" >"$WORK/run.out" 2>&1 &
pid=$!
# Started when its settings folder is there (the libraries are loaded by then); at most a minute.
data="$WORK/documents/VellatoneV3"
for _ in $(seq 1 600); do
    [ -d "$data/Settings" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
else
    wait "$pid"
    fail "the program ended at start-up with status $?"
    sed 's/^/    /' "$WORK/run.out" | tail -n 20
fi
pid=""
[ -d "$data/DB" ] || fail "no DB folder was seeded in $data"
[ -d "$data/Settings" ] || fail "no Settings folder in $data"
cmp -s "$BUILD/share/vellatone/VellatoneV3/DB/Chords.qvCHRD" "$data/DB/Chords.qvCHRD" ||
    fail "the chords were not seeded from the factory copy"
[ ! -e "$BUILD/VellatoneV3" ] || fail "a data folder was made beside the executable"
[ ! -e "$WORK/home/VellatoneV3" ] || fail "a data folder was made in the home folder"
snapshot >"$WORK/build.after"
cmp -s "$WORK/build.before" "$WORK/build.after" || {
    fail "the build folder changed"
    diff "$WORK/build.before" "$WORK/build.after" | head -n 20
}

# A copied executable without data: a failure status and the message.
mkdir -p "$WORK/copy" "$WORK/home2" "$WORK/documents2"
cp "$PROGRAM" "$WORK/copy/vellatone"
HOME="$WORK/home2" VELLATONE_DOCUMENTS="$WORK/documents2" VELLATONE_PLATFORM=headless \
    timeout 60 "$WORK/copy/vellatone" >"$WORK/copy.out" 2>&1
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "a copy without data ended with status $status"
fi
grep -q "not installed properly\|Path does not exist\|cannot be located" "$WORK/copy.out" || {
    fail "a copy without data did not say why"
    sed 's/^/    /' "$WORK/copy.out" | tail -n 10
}
[ ! -e "$WORK/copy/VellatoneV3" ] || fail "the copy made a data folder beside itself"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
