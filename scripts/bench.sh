#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its ratio against a baseline run alongside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# Only the programs: the build keeps other things beside them (bench_*_autogen folders).
for b in build/bench/bench_*; do
  [[ -f $b && -x $b ]] || continue
  "$b"
done
