#!/usr/bin/env bash
# Installs what is needed, builds, and runs the system's main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
bash "$top/tools/build.sh"
echo "Built in $top/build"
