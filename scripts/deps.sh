#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing:
#   scripts/deps.sh [package ...]
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  zlib1g-dev libfftw3-dev libx11-dev libxext-dev libxrandr-dev libxtst-dev libpugixml-dev
  libfreetype-dev fonts-dejavu-core libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # Skin generator: SVG image sets rasterised with librsvg (cairo comes with it).
  librsvg2-dev
)
# Audio files of tools/vsthost.
PACKAGES+=(libsndfile1-dev)
# Linux peers of the plug-in benchmark (bench_plugin).
PACKAGES+=(lsp-plugins-vst)

# clang and its libFuzzer runtime: the fuzz targets (scripts/fuzz.sh).
PACKAGES+=(clang libclang-rt-dev)

# Given packages instead, the same check installs those (scripts/windows-deps.sh).
if (($#)); then PACKAGES=("$@"); fi

# One query for all of them: a query per package costs seconds on a loaded machine.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
