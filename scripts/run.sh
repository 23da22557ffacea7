#!/usr/bin/env bash
# Installs what is missing, builds and starts Kovamir.
# Without a display, run it under Xvfb:  xvfb-run -a scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVAMIR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"

# A new user has no iPhone backups yet: the first time, make a sample backup
# and an encrypted one (its password is printed) under build/, and add their
# folder to the application's backup folders. The user can remove it there
# ("Backup Folders") or with: build/bench/kovamir-backup-folders/kovamir-backup-folders remove DIR
# Samples of an older kind (photos that were no pictures, no chat apps but
# WhatsApp) are made anew, and with them the sample device.
samples="$build/sample-backups"
samples_kind=3
make_backup="$build/bench/kovamir-make-backup/kovamir-make-backup"
folders_tool="$build/bench/kovamir-backup-folders/kovamir-backup-folders"
if [ "$(cat "$samples/.made" 2>/dev/null)" != "$samples_kind" ] && [ -x "$make_backup" ] && [ -x "$folders_tool" ]; then
  rm -rf "$samples" "$build/sample-devices/Annas-iPhone"
  mkdir -p "$samples"
  password="$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  printf '%s\n' "$password" | "$root/scripts/make-sample-backups.sh" "$make_backup" "$samples"
  "$folders_tool" add "$samples" >/dev/null
  echo "$samples_kind" > "$samples/.made"
  echo "Sample backups made in $samples and added to the backup folders."
  echo "The password of the encrypted sample backup (\"Work iPhone\") is: $password"
fi

# A new user has no iPhone to plug in here: unless KOVAMIR_SIMULATED_DEVICES
# names a folder of their own devices (or KOVAMIR_NO_SAMPLE_DEVICE=1), one
# simulated iPhone made from the plain sample backup is connected, so
# "Recover Data from iOS Devices" has something to scan.
if [ -z "${KOVAMIR_SIMULATED_DEVICES:-}" ] && [ "${KOVAMIR_NO_SAMPLE_DEVICE:-0}" != 1 ] \
   && [ -d "$samples/00008110-001C2D3E4F506172" ]; then
  devices="$build/sample-devices"
  phone="$devices/Annas-iPhone"
  mkdir -p "$phone/media/DCIM/100APPLE"
  # The device backs up what the sample backup holds (a link, not a copy;
  # the device turns it into a copy of its own before its first restore, so
  # the sample backup is never changed). A copy made earlier is kept.
  [ -d "$phone/backup" ] && [ ! -L "$phone/backup" ] || ln -sfn "$samples/00008110-001C2D3E4F506172" "$phone/backup"
  if [ ! -e "$phone/device.json" ]; then
    cat > "$phone/device.json" <<'JSON'
{"connected": true, "udid": "00008110-001C2D3E4F506172", "name": "Anna's iPhone",
 "productType": "iPhone14,2", "iOSVersion": "17.4", "serialNumber": "F4GXK2SAMPLE",
 "state": 1, "capacity": 128000000000, "freeBytes": 41000000000,
 "apps": [{"identifier": "net.whatsapp.WhatsApp", "name": "WhatsApp", "version": "23.1.0",
           "appSize": 50000000, "documentSize": 2000000},
          {"identifier": "com.viber", "name": "Viber", "version": "20.6.0",
           "appSize": 180000000, "documentSize": 1200000},
          {"identifier": "com.kik.chat", "name": "Kik", "version": "17.3.0",
           "appSize": 90000000, "documentSize": 600000},
          {"identifier": "jp.naver.line", "name": "LINE", "version": "13.21.0",
           "appSize": 260000000, "documentSize": 900000},
          {"identifier": "com.tencent.xin", "name": "WeChat", "version": "8.0.44",
           "appSize": 320000000, "documentSize": 1500000}]}
JSON
  fi
  export KOVAMIR_SIMULATED_DEVICES="$devices"
  echo "Simulated iPhone \"Anna's iPhone\" (from the sample backup) connected from $devices."
fi

# A sample iCloud account for "Recover Data from iCloud", made once in
# build/sample-icloud (delete build/sample-icloud/.made to make it anew); its
# files are served on 127.0.0.1 while the application runs. Its Apple ID and
# password (test data of the local account store) are in the README.
icloud_tool="$build/bench/kovamir-icloud-sample/kovamir-icloud-sample"
icloud_store="$build/sample-icloud"
icloud_id="sample@kovamir.test"
if [ -x "$icloud_tool" ]; then
  if [ ! -e "$icloud_store/.made" ]; then
    rm -rf "$icloud_store"
    mkdir -p "$icloud_store"
    printf '%s\n' "${KOVAMIR_SAMPLE_ICLOUD_PASSWORD:-Sample-iCloud-2026}" | "$icloud_tool" make "$icloud_store" "$icloud_id"
    touch "$icloud_store/.made"
    echo "Sample iCloud account made: Apple ID $icloud_id (its password is in the README)."
  fi
  "$icloud_tool" serve "$icloud_store" "$icloud_id" >"$icloud_store/.serve.log" 2>&1 &
  icloud_server=$!
  trap 'kill "$icloud_server" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q '^ready' "$icloud_store/.serve.log" 2>/dev/null && break
    sleep 0.1
  done
  "$build/Code/Application/Kovamir" "$@"
  exit $?
fi

exec "$build/Code/Application/Kovamir" "$@"
