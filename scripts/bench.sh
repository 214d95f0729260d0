#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its ratio against a baseline run alongside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# Only the programs: the build keeps other things beside them (bench_*_autogen folders).
for b in build/bench/bench_*; do
  [[ -f $b && -x $b ]] || continue
  case $b in
    # Presses real keys and opens a real window: inside a private X server with a window manager.
    */bench_switcher) bash scripts/with-desktop.sh "$b" ;;
    # Starts the built tovali and a minimal tray program on a private desktop and bus; idles two
    # minutes with each (pass --idle SECONDS to the program by hand for a quicker run).
    */bench_tray) bash scripts/with-desktop.sh "$b" ;;
    *) "$b" ;;
  esac
done
