#!/usr/bin/env bash
# Runs every test of the project: installs what is missing, builds the project (Release, warnings
# as errors), the whole project again with AddressSanitizer+UndefinedBehaviorSanitizer, the fuzzers
# with clang/libFuzzer, the whole project with ThreadSanitizer (running the tests labelled
# "tsan"), runs the fuzzers for a bounded time, the benchmarks briefly, and then all tests
# through ctest.
#
#   scripts/test.sh                 build folders under ./build
#   VELTRIX_BUILD_ROOT=dir scripts/test.sh
#   VELTRIX_FUZZ_SECONDS=20         seconds per fuzz target (default 20)
#   VELTRIX_FAIL_ON_SKIP=1          (the default here) a test that skips because a server, display,
#                                   installed plug-in or build constant it needs is missing fails
#                                   instead (testsupport/MissingPrerequisite.h); 0 lets it skip,
#                                   and ctest then lists the program as skipped
set -euo pipefail
export VELTRIX_FAIL_ON_SKIP=${VELTRIX_FAIL_ON_SKIP:-1}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${VELTRIX_BUILD_ROOT:-$root/build}
fuzz_seconds=${VELTRIX_FUZZ_SECONDS:-20}
jobs=${VELTRIX_JOBS:-$(nproc)}
# The biggest JUCE unit needs about 1.3 GB; keep the parallelism within memory.
mem_jobs=$(( $(awk '/MemAvailable/ {print int($2 / 1400000)}' /proc/meminfo) ))
if (( mem_jobs > 0 && mem_jobs < jobs )); then jobs=$mem_jobs; fi
# Many tests run real servers and time real audio and MIDI: more than 8 at once only adds load.
test_jobs=$(( jobs < 8 ? jobs : 8 ))

"$root/scripts/install-deps.sh"

step() { printf '\n==== %s ====\n' "$*"; }

step "whole project with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, every test)"
# Leaks of other makers' plug-ins are suppressed per test, by the suppression files the tests
# name (aaxbridge/tests/lsan.supp); nothing of ours is.
cmake -S "$root" -B "$build_root/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVELTRIX_BENCH=OFF -DVELTRIX_WERROR=ON \
    -DVELTRIX_SANITIZE=address,undefined >/dev/null
cmake --build "$build_root/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build_root/asan" --output-on-failure -j "$test_jobs"

step "fuzz targets (clang, libFuzzer)"
# Only the folders that have fuzz targets (the foundation, the UI library and the AAX bridge)
# are built here.
CC=clang CXX=clang++ cmake -S "$root" -B "$build_root/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVELTRIX_BENCH=OFF -DVELTRIX_FUZZ=ON -DVELTRIX_SANITIZE=address,undefined \
    "-DVELTRIX_SKIP_DIRS=vst3hosting;midiports;testplugins/vst3instrument;testplugins/vst2instrument;standalonevst3" \
    >/dev/null
cmake --build "$build_root/fuzz" -j "$jobs" --target veltrix_fuzzers
"$root/scripts/run-fuzzers.sh" "$build_root/fuzz/fuzz" "$fuzz_seconds"

step "project build (Release, warnings as errors)"
cmake -S "$root" -B "$build_root/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRIX_WERROR=ON >/dev/null
cmake --build "$build_root/release" -j "$jobs"

step "thread-sanitizer build (Debug, warnings as errors; tests labelled tsan)"
cmake -S "$root" -B "$build_root/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRIX_BENCH=OFF \
    -DVELTRIX_WERROR=ON -DVELTRIX_SANITIZE=thread >/dev/null
cmake --build "$build_root/tsan" -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build_root/tsan" -L tsan --output-on-failure -j "$test_jobs"

step "benchmarks (short runs; they print their ratios)"
for b in "$build_root"/release/bench/*_benchmark; do
    [[ -x "$b" ]] || continue
    echo "-- $(basename "$b")"
    "$b" --benchmark_min_time=0.05
done

step "all tests"
ctest --test-dir "$build_root/release" --output-on-failure -j "$test_jobs"
