#!/usr/bin/env bash
# The long fuzz: runs each fuzz target until FUZZ_RUNS executions (ten million unless set), or
# for FUZZ_SECONDS when that comes first (an hour unless set), from its committed seeds and the
# inputs earlier runs kept; then prints for each target the executions, the executions per second (and
# how long 10 million would take at that rate, so a short run shows a target that is too slow),
# the peak memory, the coverage reached and the crashes found. Exits 1 when a target crashed.
#   bash scripts/fuzz.sh [TARGET...]      targets: fuzz_profile_file fuzz_sync_state fuzz_ini_file
#                                                  fuzz_appcast fuzz_version
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-3600}
runs=${FUZZ_RUNS:-10000000}
targets=("$@")
((${#targets[@]})) || targets=(fuzz_profile_file fuzz_sync_state fuzz_ini_file fuzz_appcast fuzz_version)

bash scripts/setup.sh
[[ -f build/CMakeCache.txt ]] || bash scripts/build.sh
cmake --build build --target tovali_fuzzers >/dev/null

# AddressSanitizer keeps freed memory aside (256 MB by default) to catch a use after free, and by
# default hands idle memory back to the system every few seconds. Every execution allocates
# afresh, so a long run's memory grew to that quarantine and more (the sync-state target to 1 GB,
# though it holds under 60 MB itself) and every allocation touched pages the system had to fault
# in again. 64 MB still spans many thousands of executions; kept memory is reused, not returned.
asan_options=detect_leaks=1:quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1

status=0
summary=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  binary=build/fuzz/tests/fuzz/$target
  [[ -x $binary ]] || { echo "fuzz: $binary was not built (is clang++ installed?)" >&2; exit 1; }
  kept=build/fuzz-corpus/$name          # inputs earlier runs found, shared with the tests
  artifacts=build/fuzz-artifacts/$name/ # an input that crashed lands here
  log=build/fuzz-artifacts/$name.log
  mkdir -p "$kept" "$artifacts"
  before=$(find "$artifacts" -maxdepth 1 -type f | wc -l)
  echo "fuzz: $target for $seconds s (log: $log)"
  rc=0
  ASAN_OPTIONS=$asan_options QT_QPA_PLATFORM=offscreen "$binary" \
    -max_total_time="$seconds" -runs="$runs" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$kept" "tests/fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(($(find "$artifacts" -maxdepth 1 -type f | wc -l) - before))
  line="$target: ${executions:-0} executions (${rate:-0}/s"
  if ((${rate:-0} > 0)); then
    line+="; 10 M in $(((10000000 / rate + 59) / 60)) min"
  fi
  line+="), peak ${rss:-?} MB, coverage ${edges:-?} edges, ${features:-?} features, $crashes crashes"
  if ((rc != 0 || crashes != 0)); then
    line+=" (fuzzer status $rc; input and report: $artifacts, $log)"
    status=1
  fi
  echo "$line"
  summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
exit "$status"
