#!/usr/bin/env bash
# Set-up and build, then pack the sample tree examples/demo and unpack it again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target mivraarchivecreate mivraarchiveextract >/dev/null

mkdir -p build/examples
rm -rf build/examples/out
build/src/tool/mivraarchivecreate examples/demo build/examples/demo.mivm demo 1.0.0.1-beta "The sample tree of the Quick start."
build/src/tool/mivraarchiveextract build/examples/demo.mivm build/examples/out
