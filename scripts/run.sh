#!/usr/bin/env bash
# Installs what is missing, builds the project (Release) and runs its main job.
# While the standalone program is not part of the build yet, the main job is the foundation
# library's benchmark programs, which exercise the logger and the expression evaluator.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRIX_BUILD_DIR:-$root/build/run}
jobs=${VELTRIX_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

ran=0
for b in "$build"/bench/log_benchmark "$build"/bench/expression_benchmark; do
    if [[ -x "$b" ]]; then
        "$b"
        ran=1
    fi
done
if (( ran == 0 )); then
    echo "run: nothing to run yet (no foundation benchmark was built)" >&2
    exit 1
fi
