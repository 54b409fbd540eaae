#!/usr/bin/env bash
# Renders a bundled example scene to a PNG on the first listed OpenCL device and
# prints lumarin-cli's report. Installs the Debian packages that are missing and
# builds lumarin-cli first.
#
#   scripts/render-example.sh [scene.upr [output.png]]
#
# Defaults: examples/mandelbrot.upr, written to build/mandelbrot.png, with 16
# samples per pixel.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target lumarin-cli > /dev/null

device=$(build/cli/lumarin-cli -list-devices | head -n 1)
if [ -z "$device" ]; then
  echo "No OpenCL device found (see: clinfo -l)." >&2
  exit 1
fi
scene=${1:-examples/mandelbrot.upr}
output=${2:-build/mandelbrot.png}
build/cli/lumarin-cli -device "$device" -sl 4 "$scene" "$output"
