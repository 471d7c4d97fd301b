#!/usr/bin/env bash
# Brings every Debian package the project needs onto this machine. Safe to run again:
# it only calls apt when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ make pkg-config git clang-format
  # the parsers' fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang-14 libclang-rt-14-dev
  # Qt 6: widgets, printing, SVG, tools (rcc, moc)
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-translations-l10n
  # Firebird 3: embedded engine, the client library the program talks to the database through
  # and its headers, command-line tools, server for shared ledgers
  firebird3.0-server-core libfbclient2 firebird3.0-utils firebird3.0-server firebird-dev
  # fonts metric-compatible with Arial and Times New Roman; public-domain icon theme for pictures
  fonts-liberation tango-icon-theme
  # Excel workbooks of the report exports; the tests read the PDF exports back with pdftotext
  libxlsxwriter-dev poppler-utils
  # Russian locale for formatting and tests
  locales
  # ledger-cli reads our journal export in the tests and is the benchmarks' comparison
  ledger time
  # the tests' throw-away ledgers skip the disk flush per commit
  eatmydata
  # tests that set the clock: the demo, the periods and the current date on chosen days
  faketime
  # documents opened with the desktop's default program (the launcher's shell mode)
  xdg-utils
  # a real X display without a screen for scripts/screenshots.sh
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Устанавливаются пакеты: ${missing[*]}"
  $SUDO apt-get update
  # The Firebird server package asks questions on install; take the defaults.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A Russian UTF-8 locale, so that dates and money format as an accountant expects.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
