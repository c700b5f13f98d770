#!/usr/bin/env bash
# Installs what is missing, builds the project (Release) and runs its main job.
# The main job is the standalone program, started from the installation tree the build makes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRIX_BUILD_DIR:-$root/build/run}
jobs=${VELTRIX_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

exec "$build/standalonevst3/install/bin/linux-x64/Sylvandor ZEPHORINS" "$@"
