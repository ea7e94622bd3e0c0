#!/bin/sh
# The host packer and the Windows packer (under Wine) make the same setup
# program, byte for byte, from one manifest in a folder whose path is not
# ASCII nor in the ANSI code page: packers_agree.sh HOST_RYNPACK WINDOWS_RYNPACK WINE_RUN STAGE WORK
set -eu
host=$1
windows=$2
wine_run=$3
stage=$4
work=$5
folder="$work/Übergabe Ω Stage"
rm -rf "$work"
mkdir -p "$work"
cp -r "$stage" "$folder"
export SOURCE_DATE_EPOCH=1766016000
"$host" setup "$folder/tallyho.manifest" -o "$work/host.exe" </dev/null
"$wine_run" "$windows" setup "Z:$folder/tallyho.manifest" -o "Z:$work/Ausgabe.exe" </dev/null >"$work/windows.txt" 2>&1 ||
  { cat "$work/windows.txt"; exit 1; }
cat "$work/windows.txt"
cmp "$work/host.exe" "$work/Ausgabe.exe"
echo "packers agree: $(wc -c <"$work/host.exe") bytes"
