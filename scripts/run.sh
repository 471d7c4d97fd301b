#!/usr/bin/env bash
# Starts the ledger client, installing and building what is missing first. On the first run it
# also creates the embedded demo ledger and its connection profile "Демо"; a demo ledger of an
# older structure version is upgraded with the scripts shipped beside the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}
admin=$build/bin/vesk-admin

bash "$root/scripts/build.sh" vesk resource_library vesk-admin

data=${XDG_DATA_HOME:-$HOME/.local/share}/vesk
demo=$data/demo.fdb

create_demo() {
  mkdir -p "$data"
  chmod 700 "$data"   # an embedded ledger is protected by its file permissions
  "$admin" create "$demo" --demo
}

# The structure version and the pending-command count of the demo ledger ("1.1.15 0"), or
# nothing when it cannot be read.
demo_version() {
  printf 'SET HEADING OFF;\nSELECT TRIM(VERSION), COUNTER FROM R_VERSION;\n' |
    isql-fb -q -ch UTF8 -user SYSDBA "$demo" 2>/dev/null |
    awk 'NF == 2 && $1 ~ /^[0-9]+(\.[0-9]+)*$/ && $2 ~ /^[0-9]+$/ { print $1, $2; exit }'
}

# Version a is lower than version b (numbers compared one by one).
lower() {
  [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$1" ]
}

# Applies every shipped upgrade script above the demo's version, in order. A script that
# refuses the demo before changing anything (it was made by a build whose structure the script
# does not know) leaves it to be made anew; the old file is kept.
upgrade_demo() {
  local state version counter script target aside scripts
  if ! "$admin" profile show "Демо" 2>/dev/null | grep -qxF "SERVER NAME=$demo"; then
    echo "Профиль «Демо» указывает не на демо-базу $demo: она не проверена и не обновлена." >&2
    return 0
  fi
  mapfile -t scripts < <(printf '%s\n' "$build"/bin/upgrade/*.rSql | sort -V)
  for script in "${scripts[@]}"; do
    [ -f "$script" ] || continue
    state=$(demo_version)
    if [ -z "$state" ]; then
      echo "Не удалось прочитать версию демо-базы $demo (возможно, она открыта другой" \
        "программой): она не проверена и не обновлена." >&2
      return 0
    fi
    read -r version counter <<<"$state"
    target=$(sed -n 's/^[[:space:]]*--[[:space:]]*VERSION[[:space:]]\+\([0-9.]\+\).*$/\1/p' "$script" | head -n 1)
    if [ -z "$target" ] || ! lower "$version" "$target"; then
      continue
    fi
    echo "Демо-база $demo имеет версию структуры $version: обновление до $target" \
      "(копия прежней базы: $demo.$version)."
    [ -e "$demo.$version" ] || cp -p "$demo" "$demo.$version"
    if "$admin" upgrade "$script" -alias "Демо"; then
      "$admin" check "$demo" || true
      continue
    fi
    read -r version counter <<<"$(demo_version)"
    if [ "${counter:-1}" != "0" ] || ! lower "$version" "$target"; then
      echo "Обновление демо-базы остановилось; запустите программу снова, чтобы продолжить" \
        "его с невыполненной команды." >&2
      exit 1
    fi
    # Nothing of the script was applied: the demo's structure is not one it knows.
    aside=$demo.old
    [ -e "$aside" ] && aside=$demo.old.$(date +%Y%m%d-%H%M%S)
    mv "$demo" "$aside"
    rm -f "$demo.$version"
    echo "Демо-базу версии $version создала промежуточная сборка программы, и сценарий" \
      "обновления к ней не подходит. Она сохранена как $aside, демо-база создается заново."
    create_demo
    return 0
  done
}

if [ ! -f "$demo" ]; then
  create_demo
fi
if ! "$admin" profile show "Демо" >/dev/null 2>&1; then
  "$admin" profile add "Демо" --database "$demo" --user SYSDBA
fi
upgrade_demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет графического дисплея: программа запускается без окон (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/bin/vesk"
