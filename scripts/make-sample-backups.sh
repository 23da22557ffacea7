#!/usr/bin/env bash
# Makes the two sample backups in DIR: "Anna's iPhone" (plain, in
# DIR/00008110-001C2D3E4F506172) and "Work iPhone" (encrypted with the
# password read from standard input, in DIR/00008120-000A1B2C3D4E5F60).
#   make-sample-backups.sh MAKE_BACKUP_TOOL DIR < password
# scripts/run.sh makes them for a new user; Tests/ExportDigests exports the
# same two and compares the files with a kept listing, so what they hold is
# defined here only.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 MAKE_BACKUP_TOOL DIR < password" >&2
  exit 2
fi
make_backup="$1"
samples="$2"
IFS= read -r password
mkdir -p "$samples"
"$make_backup" "$samples/00008110-001C2D3E4F506172" --version 17.4 \
  --device-name "Anna's iPhone" --product-type iPhone14,2 --udid 00008110-001C2D3E4F506172 \
  --date 2024-03-18T19:42:07Z --contacts 420 --messages 3800 --conversations 45 --calls 900 \
  --photos 600 --whatsapp 1500 --chat-apps 60 >/dev/null
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
printf '%s\n' "$password" | "$make_backup" "$staging/plain" --version 16.6 \
  --device-name "Work iPhone" --product-type iPhone15,2 --udid 00008120-000A1B2C3D4E5F60 \
  --date 2024-05-02T07:30:12Z --contacts 180 --messages 1200 --conversations 20 --calls 300 \
  --photos 200 --whatsapp 0 --encrypt "$samples/00008120-000A1B2C3D4E5F60" --rounds 200000 >/dev/null
