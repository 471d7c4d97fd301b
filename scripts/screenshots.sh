#!/usr/bin/env bash
# Draws the login dialog, the error reports, the database properties window, the main window
# with its menus and tool bars and with a tiled and a stretched background picture, a table
# window with its pop-up and system menus, the accounts window, the documents and transactions
# window in both views, the period dialog, the selection dialogs of transactions and
# documents, the record search form, the about box, the column setup dialog, the settings
# file dialog, the help viewer and the news window on a virtual X display (Xvfb) and saves them
# as PNG files in the folder given (build/screenshots by default), on a demo ledger of their own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}

bash "$root/scripts/build.sh" resource_library vesk-screenshots
mkdir -p "$out"
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/screenshots/vesk-screenshots" "$out"
echo "Снимки окон: $out"
