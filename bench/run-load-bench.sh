#!/usr/bin/env bash
# Scene loading benchmark: figures are printed, nothing is asserted.
#
# Writes crafted heavy scenes (bench/scene_load_bench.cpp): an enumeration
# list of 100k, 1M or 8M items named by 1 to 80 layers, with and without
# static conditions on it, and a packed entry of about 280 KB that unpacks to
# 200 MiB of one-letter items (on one line, or in lists of a thousand) named
# by one or two layers. Each scene is loaded and its program composed in a
# process of its own; prints the times, or the refusal, and the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-bench -j"$(nproc)" --target lumarin-load-bench > /dev/null

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
build-bench/lumarin-load-bench write "$folder"
for scene in "$folder"/*.upr; do
  figures=$( { /usr/bin/time -f "%e s in all, peak %M KB" build-bench/lumarin-load-bench load "$scene"; } 2>&1 | tr '\n' ' ')
  echo "$(basename "$scene" .upr): $figures"
done
