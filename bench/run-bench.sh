#!/usr/bin/env bash
# Render benchmark: figures are printed, nothing is asserted.
#
# One view of the whole Mandelbrot set (centre -0.5+0i, 3 units wide, 250
# iterations, bailout radius 2, 800x600, 16 samples per pixel) under two outside
# colourings: the example scene's smooth iteration count runs once per sample,
# the stripe average of bench/mandelbrot-stripes.upr adds a term at every
# iteration. bench/render_bench.cpp prints:
# 1. the view's average iterations per sample, counted once on the host;
# 2. for each colouring, where the time of an in-process render on the
#    RenderEngine goes, in single and in double precision: build with an empty
#    and with a filled kernel cache, tile probe, passes, read-back, PNG, with
#    samples and iterations per second;
# 3. for each colouring, whole runs of lumarin-cli and of FractalNow
#    (bench/*.fractalnow: the same view, every pixel computed, 4x4
#    oversampling), each in single and in double precision, in five interleaved
#    rounds, with the median and range of each time and of each ratio, like for
#    like first, and at the end the like-for-like ratios and what the per-
#    iteration colouring costs each program.
#
# Installs what is missing (FractalNow included), builds in build-bench/ and
# renders on the first listed OpenCL device. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --bench
cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-bench -j"$(nproc)" --target lumarin-bench lumarin-cli > /dev/null

cli=build-bench/lumarin/cli/lumarin-cli
device=$("$cli" -list-devices | head -n 1)
if [ -z "$device" ]; then
  echo "No OpenCL device found (see: clinfo -l)." >&2
  exit 1
fi
echo "Lumarin on OpenCL device: $device"
echo "FractalNow on the CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) threads"
echo

# The stripes scene takes its fractal formula from the examples.
export LUMARIN_FORMULAS="$PWD/examples"
build-bench/lumarin-bench -device "$device" -cli "$cli" \
  -view examples/mandelbrot.upr bench/mandelbrot-smooth.fractalnow \
  -view bench/mandelbrot-stripes.upr bench/mandelbrot-stripes.fractalnow
