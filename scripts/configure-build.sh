#!/usr/bin/env bash
# Configures build/, the tree of the shipped programs, the one way run-demo and run-tests both
# build it: optimised as shipped, without the sanitizers, its libraries in unity batches (no edit
# loop uses this tree), with the end-to-end tests alone. A folder keeps the settings of its last
# configure, so every setting that decides what is compiled is given here each time: one script's
# build is never redone by the other's. Extra arguments go to cmake (run-tests without the
# sanitizer tree: -DTAVREL_TESTS=ALL, which adds test programs and recompiles nothing of the rest).
set -euo pipefail
cd "$(dirname "$0")/.."
exec cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=OFF \
  -DTAVREL_PCH=ON -DTAVREL_UNITY=ON -DTAVREL_TESTS=E2E "$@" >/dev/null
