#!/usr/bin/env bash
# run-fuzzers.sh <folder with *_fuzzer programs> [seconds per target]
# Runs each fuzz target on a copy of its seed corpus for a bounded time; fails on a crash.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(cd "$1" && pwd)
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for f in "$dir"/*_fuzzer; do
    [[ -x "$f" ]] || continue
    name=$(basename "$f" _fuzzer)
    mkdir -p "$work/$name"
    if [[ -d "$root/fuzz/corpus/$name" ]]; then
        cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
    fi
    echo "-- fuzzing $name for ${seconds}s"
    if ! (cd "$work" && "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=0 "$work/$name" >"$work/$name.log" 2>&1); then
        echo "fuzz target $name failed:"
        tail -n 60 "$work/$name.log"
        status=1
    else
        grep -E '^Done|#[0-9]+.*DONE' "$work/$name.log" | tail -n 1 || true
    fi
done
exit $status
