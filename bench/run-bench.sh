#!/usr/bin/env bash
# Render benchmark: figures are printed, nothing is asserted.
#
# 1. Every example scene at 800 x 600 with 16 samples per pixel (sampling level
#    4), once with automatic tiles and once with one whole-image dispatch per
#    pass: build time with an empty and a filled kernel cache, probe, every
#    pass, total and million samples per second (bench/render_bench.cpp).
# 2. The same Mandelbrot view (centre -0.5+0i, 3 units wide, 250 iterations,
#    bailout radius 2, smooth colouring, 16 samples per pixel, single
#    precision) rendered whole by lumarin-cli and by FractalNow with every
#    pixel computed (no interpolation), each the best of three runs, with both
#    throughputs and their ratio.
#
# Installs what is missing (FractalNow included), builds in build-bench/ and
# renders on the first listed OpenCL device.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh --bench
cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-bench -j"$jobs" --target lumarin-bench lumarin-cli > /dev/null

cli=build-bench/lumarin/cli/lumarin-cli
device=$("$cli" -list-devices | head -n 1)
if [ -z "$device" ]; then
  echo "No OpenCL device found (see: clinfo -l)." >&2
  exit 1
fi
echo "Device: $device"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $jobs threads"
echo

echo "== Example scenes: 800x600, 16 samples per pixel =="
build-bench/lumarin-bench -device "$device" examples/*.upr
echo

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Wall-clock seconds of the best of three runs of a command (output discarded).
best_of_three() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

echo "== Mandelbrot view against FractalNow: 800x600, 16 samples per pixel, whole runs =="
# One run first, so that lumarin-cli finds its program in the kernel cache.
"$cli" -device "$device" -sl 4 examples/mandelbrot.upr "$out/lumarin.png" > /dev/null
lumarin_s=$(best_of_three "$cli" -device "$device" -sl 4 examples/mandelbrot.upr "$out/lumarin.png")
fractalnow_s=$(best_of_three fractalnow -q -j "$jobs" -l single -a oversampling -s 4 -i 1 \
  -c bench/mandelbrot-view.fractalnow -x 800 -y 600 -o "$out/fractalnow.ppm")

awk -v l="$lumarin_s" -v f="$fractalnow_s" 'BEGIN {
  samples = 800 * 600 * 16 / 1e6
  printf "  lumarin-cli  %7.3f s  %8.2f Msamples/s\n", l, samples / l
  printf "  FractalNow   %7.3f s  %8.2f Msamples/s  (-j %d, oversampling 4x4, no interpolation)\n", f, samples / f, '"$jobs"'
  printf "  ratio        %7.2f x  (Lumarin / FractalNow throughput)\n", f / l
}'
