#!/usr/bin/env bash
# Writes the kept listing of the sample backups' export anew
# (Tests/ExportDigests/data/sample-export.sha256 and .lines) from this
# checkout's export. Only for an intended change of what the export writes:
# run the test first, check every file it names in the export it keeps, then
# run this and commit the listing with the change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVAMIR_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  "$root/scripts/build.sh"
fi
cmake --build "$build" --target tst_exportdigests
KOVAMIR_UPDATE_EXPORT_DIGESTS=1 KOVAMIR_TESTING=1 QT_QPA_PLATFORM=offscreen \
  "$build/Tests/ExportDigests/tst_exportdigests" exportOfSampleBackupsIsUnchanged
git -C "$root" diff --stat -- Tests/ExportDigests/data || true
