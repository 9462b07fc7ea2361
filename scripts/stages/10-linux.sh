#!/usr/bin/env bash
# The Linux build: unit and end-to-end tests through the stand-in host.
source "$(dirname "$0")/../lib.sh"
ensure_packages googletest libgtest-dev libbenchmark-dev fpc-source
build_preset linux -DLUMARIX_TESTS=ON -DLUMARIX_BENCH=ON
cd "$ROOT/build/linux"
ctest --output-on-failure -j2
# ctest runs each test in a process of its own; a test must hold in one
# process with the others too, in any order. The seed is printed on failure.
seed=$((RANDOM + 1))
for program in lumarix_tests lumarix_alloc_tests lumarix_engine_tests; do
    echo "== $program in one process, shuffled (seed $seed)"
    ./"$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done
