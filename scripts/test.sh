#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: in the normal
# build, then (without device and window tests, but for the hostile-scene ones)
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the desktop
# program's render-thread tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure -LE window)
# The window tests drive a real window under Xvfb, which has no window manager:
# a pointer move can now and then be lost before the window has the focus, so a
# failed window test is run again (at most three runs).
(cd build && ctest -j"$jobs" --output-on-failure -L window --repeat until-pass:3)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMARIN_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest -j"$jobs" --output-on-failure -LE "device|window")
# Hostile scenes that lumarin-cli refuses only once a device is chosen (formula
# text beyond the translator's limits or with text it has no use for) run
# under the sanitizers too: PoCL loads into the sanitized program.
(cd build-asan && ctest -j"$jobs" --output-on-failure -L device -R "^(CliHostileBuild|CliRender\.HostileFormula)")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARIN_TSAN=ON
cmake --build build-tsan -j"$jobs" --target render_worker_cl_test render_requests_test
(cd build-tsan && ctest -j"$jobs" --output-on-failure -R "^(RenderWorker|RenderRequests)")
