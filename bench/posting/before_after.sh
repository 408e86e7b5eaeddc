#!/bin/sh
# The payroll posting (INFCONT1, November of the demo's working year) on
# the demo company whose voucher lines table D2501MD is made to hold about
# 20,000 and 200,000 lines (its records repeated, its production index
# rebuilt by this build's reportes), an earlier reportes beside this build's in one run. For
# each side and size: the posting's time (the real program, headless, from
# its start to its end, the best of ROUNDS runs, each on a fresh copy of the
# company) and the bytes written into each voucher index (D2501MD.cdx,
# D2501CD.cdx, and any file written beside one to be renamed over it),
# counted from the system calls by strace in a separate run.
#
#   bench/posting/before_after.sh [--before BIN] [--build DIR] [--lines "N1 N2"]
#
# --before BIN   the earlier reportes (default: /work/bench-base/reportes-73a3dff,
#                else built from revision 73a3dff the way
#                bench/indexwalk/before_after.sh builds one)
# --build DIR    this checkout's build folder (default: build), which holds
#                reportes and tools/demo/demo-store
# --lines LIST   voucher lines of D2501MD (default "20000 200000")
# REPORTES_BENCH_DIR is where the companies are written (default: /tmp);
# ROUNDS the timed runs per side (default 3).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
before=/work/bench-base/reportes-73a3dff
build=$repo/build
lines_list="20000 200000"
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --lines) lines_list=$2; shift 2 ;;
    *) echo "before_after.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ ! -x "$before" ]; then
  dir=$build/revisions/73a3dff
  if [ ! -x "$dir/build/reportes" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    git -C "$repo" archive 73a3dff | tar -x -C "$dir"
    cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$dir/build" --target reportes -j "${JOBS:-4}" >&2
  fi
  before=$(find "$dir/build" -maxdepth 2 -name reportes -type f -perm -u+x | head -n 1)
fi
after=$(find "$build" -maxdepth 2 -name reportes -type f -perm -u+x | head -n 1)
demo=$build/tools/demo/demo-store
command -v strace >/dev/null || { echo "before_after.sh: strace is needed (apt-get install strace)" >&2; exit 1; }
rounds=${ROUNDS:-3}
work=${REPORTES_BENCH_DIR:-/tmp}/reportes_posting_bench
rm -rf "$work"; mkdir -p "$work"

# The company's table of voucher lines: records and index bytes.
records() { python3 -c 'import struct,sys; print(struct.unpack("<I", open(sys.argv[1],"rb").read(8)[4:8])[0])' "$1"; }

# Runs the posting of $1 (reportes) on a copy of company $2 in $3; extra
# arguments go before the program (strace ...).
post() {
  bin=$1 company=$2 place=$3; shift 3
  rm -rf "$place"; cp -a "$company" "$place"
  mkdir -p "$place.out"
  printf 'type cRgo_I1 01/11/2025\ntype cRgo_F1 30/11/2025\npress &Aceptar\nanswer ok\n' > "$place.out/script.txt"
  (cd "$place.out" && REPORTES_KIT=headless REPORTES_DRIVE=$place REPORTES_SCRIPT=$place.out/script.txt \
     REPORTES_OUT=$place.out QT_QPA_PLATFORM=offscreen "$@" "$bin" 'INFCONT1()' >/dev/null 2>&1)
  grep -q "Creado Satifactoriamente" "$place.out/transcript.txt" ||
    { echo "before_after.sh: the posting did not go through in $place" >&2; cat "$place.out/transcript.txt" >&2; exit 1; }
}

# Bytes written into files whose names hold $2, from strace output $1.
written() {
  python3 - "$1" "$2" <<'PY'
import re, sys
total = 0
pat = re.compile(r'^\d*\s*(?:write|pwrite64|pwritev|pwritev2|writev)\((\d+)<([^>]*)>.*\)\s*=\s*(\d+)')
for line in open(sys.argv[1], errors="replace"):
    m = pat.match(line)
    if m and sys.argv[2].lower() in m.group(2).lower().rsplit("/", 1)[-1]:
        total += int(m.group(3))
print(total)
PY
}

printf '%-7s %-8s %9s %12s %14s %12s %14s %12s\n' side lines time_s MD.cdx_bytes MD.cdx_written CD.cdx_bytes CD.cdx_written share_MD
# Repeats the records of D2501MD of company $1 up to $2 lines and rebuilds
# its production index.
pad() {
  python3 - "$1/VURUZORE/D2501MD.dbf" "$2" <<'PY'
import struct, sys
path, target = sys.argv[1], int(sys.argv[2])
b = bytearray(open(path, "rb").read())
n = struct.unpack("<I", b[4:8])[0]
hl, rl = struct.unpack("<H", b[8:10])[0], struct.unpack("<H", b[10:12])[0]
k = max(1, (target + n - 1) // n)
out = b[:hl] + bytes(b[hl:hl + n * rl]) * k + b"\x1a"
struct.pack_into("<I", out, 4, n * k)
open(path, "wb").write(out)
PY
  mkdir -p "$1.out"; : > "$1.out/script.txt"
  (cd "$1.out" && REPORTES_KIT=headless REPORTES_DRIVE=$1 REPORTES_SCRIPT=$1.out/script.txt REPORTES_OUT=$1.out \
     QT_QPA_PLATFORM=offscreen "$after" '(DBUSEAREA(.T.,"DBFCDX","\VURUZORE\D2501MD","MD",.F.), DBREINDEX())' \
     >/dev/null 2>&1) || true
}

for s in $lines_list; do
  company=$work/company.$s
  "$demo" "$company" --scale 1 --quiet
  pad "$company" "$s"
  lines=$(records "$company/VURUZORE/D2501MD.dbf")
  mdsize=$(stat -c %s "$company/VURUZORE/D2501MD.cdx")
  cdsize=$(stat -c %s "$company/VURUZORE/D2501CD.cdx")
  for side in before after; do
    if [ $side = before ]; then bin=$before; else bin=$after; fi
    best=
    r=0
    while [ $r -lt "$rounds" ]; do
      t0=$(date +%s.%N)
      post "$bin" "$company" "$work/run"
      t1=$(date +%s.%N)
      t=$(echo "$t1 - $t0" | bc -l)
      if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
      r=$((r + 1))
    done
    post "$bin" "$company" "$work/run" strace -f -y -qq -e trace=write,pwrite64,pwritev,writev -o "$work/trace.$side.$s"
    md=$(written "$work/trace.$side.$s" D2501MD.cdx)
    cd=$(written "$work/trace.$side.$s" D2501CD.cdx)
    share=$(echo "scale=4; $md / $mdsize" | bc -l)
    printf '%-7s %-8s %9.3f %12s %14s %12s %14s %12s\n' $side "$lines" "$best" "$mdsize" "$md" "$cdsize" "$cd" "$share"
  done
done
rm -rf "$work"
