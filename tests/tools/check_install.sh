#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop reads from it: the desktop entry
# (desktop-file-validate), the composition file type (update-mime-database), the icon, and the program with
# its shipped data, which a first start of the installed program seeds the user's data folder from.
set -eu
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/vellatone-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vellatone"
test -d "$prefix/share/vellatone/VellatoneV3/DB"
test ! -e "$prefix/share/vellatone/VellatoneV3/README.md"
test -s "$prefix/share/icons/hicolor/scalable/apps/vellatone.svg"
for size in 16 32 48 64 128 256; do
    test -s "$prefix/share/icons/hicolor/${size}x${size}/apps/vellatone.png"
done

desktop="$prefix/share/applications/vellatone.desktop"
desktop-file-validate "$desktop"
grep -qx 'Exec=vellatone %f' "$desktop"
grep -qx 'Icon=vellatone' "$desktop"
grep -qx 'MimeType=application/x-vellatone-composition;' "$desktop"

XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime"
type="$prefix/share/mime/application/x-vellatone-composition.xml"
test -s "$type"
grep -qi ':\*\.qvcomp$' "$prefix/share/mime/globs2"
# The installed program starts from its shipped data: a first start seeds the user's data folder and the
# clean-up writes the settings file there. It runs until its window is closed, so it is asked to write
# its window's picture and quit.
home="$prefix/home"
mkdir -p "$home"
VELLATONE_PLATFORM=headless VELLATONE_DOCUMENTS="$home/Documents" XDG_CONFIG_HOME="$home/.config" \
    timeout 120 "$prefix/bin/vellatone" --snapshot="$prefix/window.png" --snapshot-after=0 >/dev/null
test -s "$prefix/window.png"
test -d "$home/Documents/VellatoneV3/DB"
test -s "$home/Documents/VellatoneV3/Settings/settings"
echo "installed and validated in $prefix"
