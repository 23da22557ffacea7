#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer (address and
# undefined-behaviour sanitizers on) and runs each for SECONDS (default 60).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target starts from its working corpus (build-fuzz/corpus/<target>,
# seeded by the target itself from the project's fixture builders) plus the
# committed regression cases in fuzz/corpus/<target>. An input that crashes
# is copied into fuzz/corpus/<target>/ (commit it with the fix) and the script
# exits non-zero. Without clang the Debian packages are installed when we are
# root, else the run is skipped (KOVAMIR_FUZZ_REQUIRE=1 makes that a failure).
set -uo pipefail
seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVAMIR_FUZZ_BUILD:-$root/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && [ -z "${KOVAMIR_FUZZ_NO_INSTALL:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang libclang-rt-dev >/dev/null || true
  fi
fi
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; fuzzing skipped"
  [ -n "${KOVAMIR_FUZZ_REQUIRE:-}" ] && exit 1
  exit 0
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKOVAMIR_FUZZ=ON -DKOVAMIR_BUILD_TESTS=OFF \
  -DKOVAMIR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" --target fuzzers -j "${KOVAMIR_JOBS:-4}" >/dev/null || { cmake --build "$build" --target fuzzers -j 1; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] && targets+=("$(basename "$bin")")
  done
fi

failed=0
printf '%-24s %10s %8s  %s\n' target runs seconds result
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  regressions="$root/fuzz/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$regressions" "$artifacts"
  log="$build/$name.log"
  # Parsers of backups must never take long on one input: 10 s is a hang.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$regressions" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  result="no crash"
  if [ $status -ne 0 ]; then
    result="CRASH (see $log)"
    failed=1
    for crash in "$artifacts"/*; do
      [ -f "$crash" ] && cp "$crash" "$regressions/" && result="$result; kept $(basename "$crash")"
    done
  fi
  printf '%-24s %10s %8s  %s\n' "$name" "${runs:-?}" "$seconds" "$result"
done
exit $failed
