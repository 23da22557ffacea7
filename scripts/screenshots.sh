#!/bin/sh
# Builds the application and saves screenshots into docs/screenshots: the
# home view, one open module (with a simulated device connected), the main
# menu, the about window, the update dialog, the feedback window, and the main
# window under a window manager (openbox). Runs under a virtual X server;
# installs xvfb and openbox when missing.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-screenshots}
out=$here/docs/screenshots

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1; then
  apt-get update -qq && apt-get install -y -qq --no-install-recommends xvfb xauth openbox >/dev/null
fi

cmake -S "$here" -B "$build" -G Ninja -DKOVAMIR_BUILD_TESTS=OFF -DKOVAMIR_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j"${JOBS:-4}" Kovamir bench_collection_views

# A throw-away home, so the shots never touch the user's own settings.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/tmp" "$sandbox/devices/demo"
cat > "$sandbox/devices/demo/device.json" <<'JSON'
{ "udid": "00008110-000A1C2E3F40801E", "name": "Anna's iPhone", "productType": "iPhone14,2",
  "iOSVersion": "17.4", "state": 1 }
JSON

shoot() {
  HOME="$sandbox" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp" \
  KOVAMIR_SIMULATED_DEVICES="$sandbox/devices" KOVAMIR_SCREENSHOT="$1" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/Code/Application/Kovamir"
}

# The same under a window manager: the main window must show no system
# title bar above its own title strip.
shoot_wm() {
  HOME="$sandbox" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp" \
  KOVAMIR_SIMULATED_DEVICES="$sandbox/devices" KOVAMIR_SCREENSHOT="$1" \
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'openbox & wm=$!; sleep 1; "$0"; code=$?; kill $wm; exit $code' \
    "$build/Code/Application/Kovamir"
}

mkdir -p "$out"
shoot "$out/home.png"
shoot "$out/module.png,1"
shoot "$out/menu.png,menu"
shoot "$out/about.png,about"
shoot "$out/update.png,update"
shoot "$out/feedback.png,feedback"
shoot_wm "$out/window-manager.png,desktop"
shoot "$out/keyboard-home.png,keyboard-home"
shoot "$out/keyboard-message.png,keyboard-message"

# The controls in their states, drawn by the gallery tool.
cmake -S "$here" -B "$build" -DKOVAMIR_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j"${JOBS:-4}" controls-gallery bench_collection_views
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/controls-gallery/controls-gallery" "$out/controls.png"
echo "Saved $out/controls.png"

# The two collection views with sample cells.
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/collection-views/bench_collection_views" --screenshots "$out"

# The results screen while it scans a fixture backup and once it has ended.
ninja -C "$build" -j"${JOBS:-4}" bench_results_screen
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/results-screen/bench_results_screen" --screenshots "$out"
echo "Saved $out/results-scanning.png, $out/results-finished.png and $out/keyboard-results.png"

# The backup module: the list, the password sheet, the decryption and the scan.
ninja -C "$build" -j"${JOBS:-4}" bench_itunes_module
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/itunes-module/bench_itunes_module" --screenshots "$out"
echo "Saved the screenshots in $out"


# The image browser (a picture, and the failure sign) and the play wait window.
ninja -C "$build" -j"${JOBS:-4}" bench_image_browser
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/image-browser/bench_image_browser" --screenshots "$out"

# The chat pane with an SMS, a WhatsApp group and a WeChat conversation.
ninja -C "$build" -j"${JOBS:-4}" bench_chat_pane
xvfb-run -a -s "-screen 0 1280x1000x24" "$build/bench/chat-pane/bench_chat_pane" --screenshots "$out"
echo "Saved $out/chat-sms.png, $out/chat-whatsapp.png and $out/chat-wechat.png"

# The photo grid, the folder grid and the attachment grid on generated data.
ninja -C "$build" -j"${JOBS:-4}" bench_photo_grid
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/photo-grid/bench_photo_grid" --screenshots "$out"

# The iCloud Drive list (both sources, account only) and photo grid.
ninja -C "$build" -j"${JOBS:-4}" bench_drive_views
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/drive-views/bench_drive_views" --screenshots "$out"

# The recover-to-device windows: contact and message restore sheets and the Find My prompt.
ninja -C "$build" -j"${JOBS:-4}" bench_restore_sheets
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/restore-sheets/bench_restore_sheets" --screenshots "$out"

# The right pane's item list: contacts, calls, notes and Safari history.
ninja -C "$build" -j"${JOBS:-4}" bench_item_list
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/item-list/bench_item_list" --screenshots "$out"

# Recover to Mac: the export window half-way and at its end, and its message.
ninja -C "$build" -j"${JOBS:-4}" bench_recover_to_mac
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/recover-to-mac/bench_recover_to_mac" --screenshots "$out"
echo "Saved $out/recover-exporting.png, $out/recover-sheet-done.png and $out/recover-finished.png"

# The detail panes of the item list and the data-type choice screen.
ninja -C "$build" -j"${JOBS:-4}" bench_detail_panes
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/detail-panes/bench_detail_panes" --screenshots "$out"
echo "Saved the screenshots in $out"

# The repair module, the firmware page and the repair run in their states.
ninja -C "$build" -j"${JOBS:-4}" bench_repair_screens
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/repair-screens/bench_repair_screens" --screenshots "$out"
