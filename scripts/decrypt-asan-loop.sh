#!/usr/bin/env bash
# Runs kovamir-decrypt, built with the address and undefined-behaviour
# sanitizers, on a small encrypted backup COUNT times (default 100) and fails
# on the first run that does not exit cleanly or reports a sanitizer error.
# A run thread outliving the tool used to end some runs in a double free.
#   scripts/decrypt-asan-loop.sh [COUNT]
set -euo pipefail
count="${1:-100}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVAMIR_ASAN_BUILD:-$root/build-asan}"
cmake -S "$root" -B "$build" -G Ninja -DKOVAMIR_SANITIZE=ON >/dev/null
cmake --build "$build" --target kovamir-decrypt kovamir-make-backup -j "${KOVAMIR_JOBS:-4}" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "asan loop password" | "$build/bench/kovamir-make-backup/kovamir-make-backup" "$work/plain" --messages 500 \
  --conversations 10 --contacts 100 --calls 100 --photos 50 --encrypt "$work/encrypted" --rounds 1000 >/dev/null
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for i in $(seq 1 "$count"); do
  rm -rf "$work/out"
  if ! echo "asan loop password" | "$build/bench/kovamir-decrypt/kovamir-decrypt" "$work/encrypted" "$work/out" \
      >"$work/stdout" 2>"$work/stderr"; then
    echo "run $i failed:"; cat "$work/stderr"; exit 1
  fi
  if grep -q "Sanitizer" "$work/stderr"; then
    echo "run $i: sanitizer report:"; cat "$work/stderr"; exit 1
  fi
  [ -f "$work/out/Manifest.plist" ] || { echo "run $i: no output"; exit 1; }
done
echo "kovamir-decrypt under the sanitizers: $count runs, all clean"
