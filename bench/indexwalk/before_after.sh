#!/bin/sh
# Builds the reportes of an earlier revision (default 73a3dff, the table
# engine before each order a run reads was checked whole) into a folder of
# its own, and runs indexwalk_bench of this build with it as the "before"
# side, so that both run side by side in one run.
#
#   bench/indexwalk/before_after.sh [--before REV | --before-bin FILE]
#                                   [--after REV] [--build DIR]
#                                   [--revisions DIR] [-- BENCH-ARGS...]
#
# --before REV   the earlier revision (default 73a3dff)
# --before-bin FILE  a reportes built already to run as the "before" side
#                (nothing is built for it)
# --after REV    run the reportes of this revision as the "after" side
#                instead of this build's (built the same way)
# --build DIR    this checkout's build folder, which holds indexwalk_bench
#                (default: build under the checkout; built when missing)
# --revisions DIR where revisions are built, one folder each (default:
#                revisions under the build folder)
# After "--", the arguments go to the benchmark (--benchmark_filter=...).
# REPORTES_BENCH_SCALE, REPORTES_BENCH_ROUNDS and REPORTES_BENCH_DIR are
# passed on as they stand. The builds use ccache when it is installed and
# JOBS jobs (default 4).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
before=73a3dff
before_bin=
after=
build=$repo/build
revisions=
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --before-bin) before_bin=$2; shift 2 ;;
    --after) after=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --revisions) revisions=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "before_after.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$revisions" ] || revisions=$build/revisions
jobs=${JOBS:-4}
launcher=
if command -v ccache >/dev/null 2>&1; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

# Builds reportes of revision $1 under $revisions/<commit>; prints its path.
build_revision() {
  commit=$(git -C "$repo" rev-parse --verify "$1^{commit}")
  dir=$revisions/$commit
  if [ ! -f "$dir/.extracted" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    git -C "$repo" archive "$commit" | tar -x -C "$dir"
    touch "$dir/.extracted"
  fi
  # The build folder sits in the source as a checkout's does, so that ccache
  # (with CCACHE_BASEDIR above both) finds what a checkout's build compiled.
  cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release $launcher >/dev/null
  cmake --build "$dir/build" --target reportes -j "$jobs" >&2
  bin=$(find "$dir/build" -maxdepth 2 -name reportes -type f -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "before_after.sh: no reportes built in $dir/build" >&2; exit 1; }
  echo "$bin"
}

if [ -z "$before_bin" ]; then
  echo "building the earlier reportes ($before)" >&2
  before_bin=$(build_revision "$before")
fi
if [ -n "$after" ]; then
  echo "building the later reportes ($after)" >&2
  REPORTES_BENCH_BIN=$(build_revision "$after")
  export REPORTES_BENCH_BIN
fi
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release $launcher >/dev/null
cmake --build "$build" --target indexwalk_bench reportes -j "$jobs" >&2

echo "before: $before_bin" >&2
echo "after:  ${REPORTES_BENCH_BIN:-this build's reportes}" >&2
REPORTES_BENCH_BEFORE=$before_bin exec "$build/bench/indexwalk/indexwalk_bench" "$@"
