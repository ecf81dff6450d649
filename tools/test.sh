#!/usr/bin/env bash
# Builds the sanitizer configuration (AddressSanitizer and UndefinedBehaviorSanitizer), fuzzes
# the scene loader for a bounded minute, runs the thread tests under ThreadSanitizer and the
# whole test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/check_includes.sh
tools/check_shaders.sh
# Line tables only (no full debug information): sanitizer reports keep their file:line frames
# and the three builds compile about a third faster.
line_tables=(-DCMAKE_CXX_FLAGS_DEBUG=-g1)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 "${line_tables[@]}" -DDINOHUNT_SANITIZE=ON >/dev/null
cmake --build build/asan

# The scene loader and the glTF model reader under the fuzzer: no crash, leak or undefined
# behaviour in 40 s and 20 s. Inputs up to 64 KiB, so nesting deep enough to exhaust a stack
# is within reach.
CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 "${line_tables[@]}" -DDINOHUNT_FUZZ=ON >/dev/null
cmake --build build/fuzz --target scene_loader_fuzz gltf_loader_fuzz
corpus=$(mktemp -d)
models=$(mktemp -d)
trap 'rm -rf "$corpus" "$models"' EXIT
cp tests/fuzz/corpus/*.json "$corpus"/
cp data/scenes/*.json "$corpus"/ 2>/dev/null || true
build/fuzz/tests/fuzz/scene_loader_fuzz -max_total_time=40 -max_len=65536 -rss_limit_mb=4096 -artifact_prefix=build/fuzz/ \
  "$corpus" 2>&1 | tail -n 2
cp tests/fixtures/models/* "$models"/
build/fuzz/tests/fuzz/gltf_loader_fuzz -max_total_time=20 -max_len=65536 -rss_limit_mb=4096 -artifact_prefix=build/fuzz/ \
  "$models" 2>&1 | tail -n 2

# The tests of code that runs threads of its own under ThreadSanitizer: a build of the
# platform and those tests only, so it stays small.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 "${line_tables[@]}" -DDINOHUNT_TSAN=ON -DDINOHUNT_BENCH=OFF >/dev/null
cmake --build build/tsan --target dinohunt_thread_tests dinohunt-services
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/dinohunt_thread_tests --gtest_brief=1

ctest --test-dir build/asan --output-on-failure -j "$(nproc)"

# The game plays itself through the player's input: every level must be won, and a recorded
# level must replay to the same store, kills and scene loads.
time build/asan/dinohunt --headless --autoplay --levels 0-9
replay=$(mktemp -d)
trap 'rm -rf "$corpus" "$models" "$replay"' EXIT
build/asan/dinohunt --headless --autoplay --levels 1-1 --record "$replay/level.replay"
build/asan/dinohunt --headless --replay "$replay/level.replay"
