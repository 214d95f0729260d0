#!/usr/bin/env bash
# The checked build in build-check/: Qt's assertions and the C++ library's bounds checks kept on,
# with the address and undefined-behaviour sanitizers, then its tests in a private desktop. The
# long sweeps (label "slow") stay with the plain build; extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
generator=()
command -v ninja >/dev/null && [[ ! -f build-check/CMakeCache.txt ]] && generator=(-G Ninja)
cmake -S . -B build-check "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALI_CHECKED=ON >/dev/null
cmake --build build-check --parallel "$(nproc)"
bash scripts/with-desktop.sh ctest --test-dir build-check --output-on-failure --timeout 900 -LE slow "$@"
