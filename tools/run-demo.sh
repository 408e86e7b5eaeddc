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
# The print engine, kvrlanza and the label templates in \VURUZORE\EXE, so
# that the label report INFETQ previews its labels through the launcher.
bash "$top/launcher/install-engine.sh" "$drive" "$top/build" >/dev/null
mkdir -p "$out/gentxt"

export REPORTES_DRIVE="$drive"
export QT_QPA_PLATFORM=offscreen

# Every index of the demo company checked against its table (nothing is
# written); the last line says that all agree.
"$top/build/core/reportes" --check-indexes | tail -1

# GENTXT(): the file dialog is answered by the script; the editor is noted,
# not started, by the headless kit.
printf 'file \\VURUZORE\\exe\\VURUZORE.Ini\n' > "$out/gentxt/script.txt"
(cd "$out/gentxt" && REPORTES_SCRIPT="$out/gentxt/script.txt" REPORTES_OUT="$out/gentxt" \
   "$top/build/core/reportes" 'GENTXT()')
echo "reportes GENTXT(): transcript in $out/gentxt/transcript.txt"
echo
echo "Demo company (data store) under $drive; settings in $drive/VURUZORE/exe/VURUZORE.Ini"
echo "Run a report on it with: REPORTES_DRIVE=$drive $top/build/core/reportes 'ENTRY()'"

# INFVENC(): overdue receivables of the demo company, headless. The script
# gives the issue dates of the demo's two working years (the dialog's
# default is the current month of today's date), presses "&Aceptar", closes
# the preview, presses "Salida a &Excel" and "&Salir   ".
mkdir -p "$out/infvenc"
year=$(sed -n 's/^FECHA=[0-9][0-9]\/[0-9][0-9]\/\([0-9]\{4\}\).*/\1/p' \
         "$drive/VURUZORE/exe/VURUZORE.Ini" | head -1)
year=${year:-$(date +%Y)}
cat > "$out/infvenc/script.txt" <<SCRIPT
type cRgo_I3 01/01/$((year - 1))
type cRgo_F3 31/12/$year
press &Aceptar
close-preview
press Salida a &Excel
press &Salir
SCRIPT
(cd "$out/infvenc" && REPORTES_SCRIPT="$out/infvenc/script.txt" REPORTES_OUT="$out/infvenc" \
   "$top/build/core/reportes" 'INFVENC()')
echo
echo "reportes INFVENC() on the demo company:"
for f in "$out"/infvenc/*.pdf; do echo "  listing (PDF):       $f"; done
for f in "$out"/infvenc/Listado*.txt; do echo "  listing (text dump): $f"; done
echo "  workbook:            $out/infvenc/VENCIM23.XLS"
echo "  transcript:          $out/infvenc/transcript.txt"

# INFETQ(): bar-code labels of the demo's products, one per row; the report
# starts kvrlanza, which previews the labels (headless: saves them and
# closes the preview by its own script). kvrlanza runs on its own, so wait
# for it to finish.
mkdir -p "$out/infetq"
printf 'press &Aceptar\npress &Salir\n' > "$out/infetq/script.txt"
printf 'close-preview\n' > "$out/infetq/launcher-script.txt"
(cd "$out/infetq" && REPORTES_SCRIPT="$out/infetq/script.txt" REPORTES_OUT="$out/infetq" \
   REPORTES_CHILD_SCRIPT="$out/infetq/launcher-script.txt" REPORTES_CHILD_OUT="$out/infetq/kvrlanza" \
   "$top/build/core/reportes" 'INFETQ()')
for _ in $(seq 1 60); do
  grep -qs "preview closed" "$out/infetq/kvrlanza/transcript.txt" && break
  sleep 1
done
echo
echo "reportes INFETQ() on the demo company (labels printed by kvrlanza):"
for f in "$out"/infetq/kvrlanza/*.pdf; do echo "  labels (PDF):        $f"; done
for f in "$out"/infetq/kvrlanza/BARRA*.txt; do echo "  labels (text dump):  $f"; done
echo "  launcher transcript: $out/infetq/kvrlanza/transcript.txt"

# INFEXIST(): stock of the demo's products at the end of the working year,
# printed (preview closed by the script) and as a workbook.
mkdir -p "$out/infexist"
printf 'type cRgo_F1 31/12/%s\npress &Aceptar\nclose-preview\npress &Salida a Excel\npress &Salir\n' \
  "$year" > "$out/infexist/script.txt"
(cd "$out/infexist" && REPORTES_SCRIPT="$out/infexist/script.txt" REPORTES_OUT="$out/infexist" \
   "$top/build/core/reportes" 'INFEXIST()')
echo
echo "reportes INFEXIST() on the demo company:"
for f in "$out"/infexist/*.pdf; do echo "  listing (PDF):       $f"; done
echo "  workbook:            $out/infexist/ExiT.xls"

# INFMOVI(): the stock card of December of the working year.
mkdir -p "$out/infmovi"
printf 'type cRgo_I1 01/12/%s\ntype cRgo_F1 31/12/%s\npress &Salida a Excel\npress &Salir\n' \
  "$year" "$year" > "$out/infmovi/script.txt"
(cd "$out/infmovi" && REPORTES_SCRIPT="$out/infmovi/script.txt" REPORTES_OUT="$out/infmovi" \
   "$top/build/core/reportes" 'INFMOVI()')
echo
echo "reportes INFMOVI() on the demo company:"
echo "  workbook:            $out/infmovi/MOVI.xls"
