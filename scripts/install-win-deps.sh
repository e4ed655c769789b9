#!/usr/bin/env bash
# Installs every Debian package needed to cross-build the tool for Windows and to test it under wine.
#
# Usage: scripts/install-win-deps.sh
#   Run once on a fresh machine (as root, or with sudo available). Quick when everything is present:
#   apt-get only runs when a package is missing. Then run scripts/build-win-deps.sh for the
#   cross-built libraries (wxWidgets, libpng, GoogleTest).
set -euo pipefail

packages=(
  # the cross compiler: only the posix threads model has std::thread, std::mutex and
  # std::condition_variable; the tools bring widl and gendef
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  # zlib for the cross-built libpng and wxWidgets (Debian has no mingw libpng or wxWidgets)
  libz-mingw-w64-dev
  # building the dependencies: cmake and ninja for GoogleTest, make for the autoconf builds,
  # dpkg-dev for `apt-get source`, gpgv to check the source packages, and the
  # GoogleTest sources themselves
  cmake ninja-build make dpkg-dev gpgv googletest
  # running and testing under wine: the 64-bit loader, wine's own fonts (Tahoma, and Marlett for
  # the caption buttons), gnutls for HTTPS in wine (a recommendation apt would skip here), the X
  # server, the window keys and a screenshot; python3 reads the pseudo-terminal in the COM tests
  wine wine64 fonts-wine libgnutls30 xvfb xauth xdotool imagemagick python3
  # the installer, and the window's manual in it (HTML from the manual page: scdoc, groff)
  nsis scdoc groff
  # the window's catalogs (msgfmt) and the toolkit's own ones, bundled with the program
  gettext wx3.2-i18n
  # JSON documents (headers only, the build machine's serve the cross-build)
  nlohmann-json3-dev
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
