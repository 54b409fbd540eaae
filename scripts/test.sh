#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: in the normal
# build, then (without device and window tests, but for the hostile-scene ones
# and those that need no driver) under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the desktop program's render-thread tests
# under ThreadSanitizer. After each run every skipped test is named with the
# reason it gave.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Prints "<test>: <reason>" for each test that a run skipped, from ctest's log of
# the run in build folder $1: ctest itself shows only "Skipped". A block whose
# output was expected (a test that checks the skip itself) is left out.
list_skipped() {
  awk '
    function end_block() { if (!expected) skipped = skipped found; found = ""; expected = 0 }
    /^[0-9]+\/[0-9]+ Testing: / { end_block() }
    /: Skipped$/ { reading = 1; reason = ""; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { if (reading) found = found "  " $4 ": " reason "\n"; reading = 0 }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
    /^Required regular expression found/ { expected = 1 }
    END { end_block(); if (skipped != "") printf "Skipped tests:\n%s", skipped }
  ' "$1/Testing/Temporary/LastTest.log"
}

# Runs ctest in build folder $1 with the other arguments, then lists the skips.
run_tests() {
  local folder=$1
  shift
  (cd "$folder" && ctest -j"$jobs" --output-on-failure "$@")
  list_skipped "$folder"
}

scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
run_tests build -LE window
# The window tests drive a real window under Xvfb, which has no window manager:
# a pointer move can now and then be lost before the window has the focus, so a
# failed window test is run again (at most three runs).
run_tests build -L window --repeat until-pass:3

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMARIN_SANITIZE=ON
cmake --build build-asan -j"$jobs"
run_tests build-asan -LE "device|window"
# Tests of device programs that need no driver: the loader without any.
run_tests build-asan -L driverless
# Hostile scenes that lumarin-cli refuses only once a device is chosen (formula
# text beyond the translator's limits or with text it has no use for) run
# under the sanitizers too: PoCL loads into the sanitized program.
run_tests build-asan -L device -R "^(CliHostileBuild|CliRender\.HostileFormula)"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARIN_TSAN=ON
cmake --build build-tsan -j"$jobs" --target render_worker_cl_test render_requests_test
run_tests build-tsan -R "^(RenderWorker|RenderRequests)"
