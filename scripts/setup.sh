#!/usr/bin/env bash
# Installs the Debian packages that Lumarin needs to build, test and run.
# Quick when everything is present: apt is only called for missing packages.
set -euo pipefail

packages=(
  g++ cmake pkg-config libgtest-dev
  ocl-icd-opencl-dev opencl-clhpp-headers pocl-opencl-icd clinfo
  zlib1g-dev libstb-dev
  libsdl2-dev libimgui-dev libgl-dev
  libcurl4-openssl-dev
  fonts-dejavu-core zenity
  xvfb xauth xdotool imagemagick
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(fractalnow)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
