#!/usr/bin/env bash
# Starts the ledger client, installing and building what is missing first. On the first run it
# also creates the embedded demo ledger and its connection profile "Демо".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh" vesk resource_library vesk-admin

data=${XDG_DATA_HOME:-$HOME/.local/share}/vesk
demo=$data/demo.fdb
if [ ! -f "$demo" ]; then
  mkdir -p "$data"
  chmod 700 "$data"   # an embedded ledger is protected by its file permissions
  "$build/bin/vesk-admin" create "$demo" --demo
fi
if ! "$build/bin/vesk-admin" profile show "Демо" >/dev/null 2>&1; then
  "$build/bin/vesk-admin" profile add "Демо" --database "$demo" --user SYSDBA
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет графического дисплея: программа запускается без окон (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/bin/vesk"
