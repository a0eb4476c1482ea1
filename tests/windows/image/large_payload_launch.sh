#!/bin/bash
# A large application folder (64 MiB and more, 48 files, nested folders) goes
# through the whole road: packed and written into a finished image by the
# host tool, launched under Wine, and every file arrives byte-identical.
#   large_payload_launch.sh <host tool> <bare launcher> <probe application DLL>
set -euo pipefail
tool=$1 stub=$2 probe=$3
export WINEDEBUG=-all

work=$(mktemp -d "${TMPDIR:-/tmp}/large_payload.XXXXXX")
trap 'rm -rf "$work"' EXIT
app="$work/app"
mkdir -p "$app/lib" "$app/data/deep/er/still" "$app/assets/images"

cp "$probe" "$app/application.dll"
folders=("" lib data data/deep data/deep/er/still assets assets/images)
for i in $(seq 1 47); do
    folder=${folders[$((i % ${#folders[@]}))]}
    # Sizes around 1.4 MiB, none a multiple of the 32 KiB copy chunk.
    head -c $((1400000 + i * 4099)) /dev/urandom >"$app/$folder/file_$i.bin"
done
total=$(du -sb "$app" | cut -f1)
((total >= 64 * 1024 * 1024)) || { echo "payload only $total bytes"; exit 1; }

"$tool" build --stub "$stub" --output "$work/large.exe" --company Pellucraft \
    --product Sablewick --version 1.1.0 --dll application.dll "$app"
"$tool" check --quiet "$work/large.exe"

copy="$work/copy"
status=0
PROBE_ACTION="snapshot:$(winepath -w "$copy")" wine "$work/large.exe" >"$work/report" || status=$?
[ "$status" -eq 0 ] || { echo "launch ended with status $status"; cat "$work/report"; exit 1; }
diff -r "$app" "$copy"
echo "$(find "$app" -type f | wc -l) files, $total bytes arrived intact"
