#!/usr/bin/env bash
# Build-time benchmark of the formula limits: figures are printed, nothing is
# asserted.
#
# Writes scenes at the edges of the limits of formula text (statements per
# section and per scene, loops, program text per scene) and times lumarin-cli
# on each with PoCL's kernel cache off. Every layer is centred far outside the
# bailout radius, so each sample leaves the loop after one pass and the time
# is the build's. The image fits one tile: the program is compiled once (a
# larger image compiles it once more, for tiles at a non-zero offset).
#
# Usage: bench/build-limits.sh [lumarin-cli] [runs]
# (default build/cli/lumarin-cli, 2 runs; the best run is printed).
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/cli/lumarin-cli}
runs=${2:-2}
device=$("$cli" -list-devices | head -n 1)
if [ -z "$device" ]; then
  echo "No OpenCL device found (see: clinfo -l)." >&2
  exit 1
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# `repeat N TEXT`: TEXT N times (captured with $(...), less its last line
# break, which the caller writes back).
repeat() {
  local i
  for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}

# `entry NAME INIT LOOP`: a fractal formula entry.
entry() {
  printf '%s {\ninit:\n  z = #pixel\n%sloop:\n%sbailout:\n  |z| < 4\n}\n' "$1" "$2" "$3"
}

# `scene NAME ENTRY...`: NAME.upr, one layer per entry of NAME.ufm.
scene() {
  local name=$1 layer
  shift
  {
    printf 'S {\nfractal:\n  width=64 height=48\n'
    for layer in "$@"; do
      printf 'layer:\nmapping:\n  center=100/100 magn=1\nformula:\n'
      printf '  maxiter=100 filename="%s.ufm" entry="%s"\n' "$name" "$layer"
    done
    printf '}\n'
  } > "$folder/$name.upr"
}

# `measure NAME WHAT`: the best of $runs builds of NAME.upr, with the size of
# its program.
measure() {
  local name=$1 what=$2 best="" start end took bytes
  bytes=$("$cli" -device "$device" -v "$folder/$name.upr" "$folder/$name.png" |
    awk '/^--- scene kernel ---$/ { inside = 1; next } /^---$/ { inside = 0 } inside' | wc -c)
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s.%N)
    POCL_KERNEL_CACHE=0 "$cli" -device "$device" "$folder/$name.upr" "$folder/$name.png" > /dev/null
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
  done
  printf '%-58s %9d bytes %7.1f s   load %s\n' "$what" "$bytes" "$best" "$(cut -d' ' -f1 /proc/loadavg)"
}

assignment='  z = z*0.5 + #pixel
'
guarded_loop='  i = 0
  while i < 2
  z = z*0.5 + 0.1
  i = i + 1
  endwhile
'
sine='  z = z*1.0001 + sin(z)*0.001
'
long_sum="  z = z*0.5$(repeat 400 ' + z*0.25')
"

echo "lumarin-cli on $device, best of $runs builds, kernel cache off"

# 20 layers of two full sections: 10000 statements, 256 loops, ~500 KB.
full() {
  entry "$1" "  int i = 0
$(repeat 248 "$assignment")
" "$(repeat "$2" "$guarded_loop")
$(repeat $((250 - 5 * $2)) "$assignment")
"
}
{ full F13 13; full F12 12; } > "$folder/largest.ufm"
scene largest $(repeat 16 'F13 ') $(repeat 4 'F12 ')
measure largest "20 layers, 10000 statements, 256 loops"

entry F "" "$(repeat 59 "$long_sum")
" > "$folder/text.ufm"
scene text F
measure text "1 layer, 59 statements of 400 terms (~256 KiB)"

entry F "$(repeat 249 "$sine")
" "$(repeat 249 "$sine")
" > "$folder/sine.ufm"
scene sine F
measure sine "1 layer, 499 statements calling sin (full sections)"
scene sine2 F F
cp "$folder/sine.ufm" "$folder/sine2.ufm"
measure sine2 "2 layers, 998 statements calling sin"

entry F "" "  z = z*z + #pixel
" > "$folder/layers.ufm"
scene layers $(repeat 256 'F ')
measure layers "256 layers of z = z*z + #pixel"
