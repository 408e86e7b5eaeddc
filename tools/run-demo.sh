#!/usr/bin/env bash
# Installs what is needed, builds, writes the demo company into demo-drive/
# and runs the report runner on it headless.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
bash "$top/tools/build.sh"
echo "Built in $top/build"

drive="$top/demo-drive"
out="$top/demo-drive/out"
rm -rf "$drive"
"$top/build/tools/demo/demo-store" "$drive" --seed 1 --scale 1 --quiet
mkdir -p "$out/noarg" "$out/gentxt"

export REPORTES_DRIVE="$drive"
export QT_QPA_PLATFORM=offscreen

# No argument: the run starts, reads its settings and ends at once.
(cd "$out/noarg" && REPORTES_KIT=headless REPORTES_OUT="$out/noarg" "$top/build/core/reportes")
echo "reportes (no argument): exit code 0; transcript in $out/noarg/transcript.txt"

# GENTXT(): the file dialog is answered by the script; the editor is noted,
# not started, by the headless kit.
printf 'file \\VURUZORE\\exe\\VURUZORE.Ini\n' > "$out/gentxt/script.txt"
(cd "$out/gentxt" && REPORTES_SCRIPT="$out/gentxt/script.txt" REPORTES_OUT="$out/gentxt" \
   "$top/build/core/reportes" 'GENTXT()')
echo "reportes GENTXT(): transcript in $out/gentxt/transcript.txt"
echo
echo "Demo company (data store) under $drive; settings in $drive/VURUZORE/exe/VURUZORE.Ini"
echo "Run a report on it with: REPORTES_DRIVE=$drive $top/build/core/reportes 'ENTRY()'"
