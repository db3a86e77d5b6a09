#!/usr/bin/env bash
# Builds the tools in Release (build-bench/) and times them against GNU tar:
# extraction and creation of three generated trees, medians, ratios and peak memory.
# Arguments go to bench/run_bench.py (--rounds N, --trees ..., --floor, --scratch DIR, --keep; --help).
# --hostile runs only the hostile shapes: time and peak memory per MiB of archive.
# --mount with|only times mivraarchivemount against squashfuse and archivemount (root, FUSE).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
# bsdtar is the yardstick of the tar to .mivm row of --hostile; nothing else needs it.
if ! command -v bsdtar >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends libarchive-tools >&2 || true
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMIVRA_BENCH=ON >/dev/null
cmake --build build-bench -j 2 --target mivraarchiveextract mivraarchivecreate mivraarchivelist mivraarchivecat mivraarchiveconvert mivraarchivemount measure_child host_call_floor >/dev/null
exec python3 bench/run_bench.py --tools build-bench/src/tool "$@"
