#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds the two programs,
# build/cli/lumarin-cli and build/gui/lumarin-gui, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target lumarin-cli lumarin-gui
