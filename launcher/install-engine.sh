#!/usr/bin/env bash
# Installs the print engine (as CRPE32.DLL), kvrlanza and the report templates
# into <drive root>/VURUZORE/EXE, and the report engine's quotation templates
# (reports/documents/templates, read by PDF1) into <drive root>/VURUZORE/REPortes,
# as launcher::installPrintEngine does.
#   bash launcher/install-engine.sh <drive root> <build folder>
set -euo pipefail
root=${1:?drive root}
build=${2:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
# Folders matched without regard to letter case, created when missing.
find_ci() { local dir=$1 name=$2 hit
  hit=$(find "$dir" -maxdepth 1 -mindepth 1 -type d -iname "$name" -print -quit 2>/dev/null || true)
  if [ -z "$hit" ]; then hit="$dir/$name"; mkdir -p "$hit"; fi
  echo "$hit"; }
exe=$(find_ci "$(find_ci "$root" VURUZORE)" EXE)
install -m 755 "$build/platform/printengine/crpe32.so" "$exe/CRPE32.DLL"
install -m 755 "$build/launcher/kvrlanza" "$exe/kvrlanza"
for t in "$here"/templates/*; do install -m 644 "$t" "$exe/$(basename "$t")"; done
echo "installed into $exe"
rep=$(find_ci "$(find_ci "$root" VURUZORE)" REPortes)
for t in "$here"/../reports/documents/templates/*; do install -m 644 "$t" "$rep/$(basename "$t")"; done
echo "installed into $rep"
