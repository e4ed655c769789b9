#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the tool.
# Quick when everything is present: apt-get only runs when a package is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  libwxgtk3.2-dev libserialport-dev libcurl4-openssl-dev libudev-dev
  # SHA-256 of the firmware images orven-dmx monitor reassembles
  nettle-dev
  # rig files (CSV); JSON documents: the companion's output and the journal of the line (headers only)
  libcsv-dev nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth python3 fonts-dejavu-core libx11-dev
  # the .deb package: its dependencies and desktop entry check
  dpkg-dev desktop-file-utils
  # manual pages (built with scdoc, checked with man; groff's HTML device for the window's
  # manual, which it opens when the online help cannot be reached), software-centre metadata
  # check, and the shells whose completion the tests drive
  scdoc man-db groff appstream bash-completion zsh fish
  # the window's catalogs (xgettext, msgfmt, msgmerge) and the toolkit's own ones for its stock
  # dialogs, which the tests and the German screenshots use
  gettext wx3.2-i18n
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
