#!/usr/bin/env bash
# Installs the Debian packages this project builds with, when any is missing.
# Nothing else is fetched: every dependency is a Debian package.
set -euo pipefail

# clang and its run-time libraries build the fuzz targets (libFuzzer), which keeps the tree
# compiling with clang too.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libhowardhinnant-date-dev libarchive-dev libfuse3-dev fuse3 dpkg-dev man-db groff-base
          clang libclang-rt-14-dev zip)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
