#!/usr/bin/env bash
# Builds the Debian package and checks it as a fresh machine would see it:
#   1. Release build (no tests, no benchmarks) in build-pkg, or the build given with --from (CI
#      packages the build its tests ran on instead of compiling everything again), then
#      `cpack -G DEB` (which strips the programs);
#   2. the package's files (programs, pictures, icons, desktop entry, AppStream metainfo, manual
#      pages, shell completion, udev rule), its control fields (Depends computed from the programs)
#      and its postinst and postrm (neither fails without udev);
#   3. the desktop entry passes desktop-file-validate, the metainfo `appstreamcli validate`, and
#      the two agree on the application's id; the manual pages render with `man --warnings`
#      without a warning and have their sections;
#   4. the package unpacked into an empty folder: `orven-dmx --version` runs, its bash completion
#      completes, and the window program starts under Xvfb with an empty HOME, finds its pictures
#      in share/, and closed as a user closes it prints "UI Exit", "Communicator Exit",
#      "Main Exit" in that order.
# The two checks written in Python are tests/packaging/check_metainfo.py and close_window.py.
# Exits non-zero on the first failure.
# Usage: scripts/ci-package.sh [build-dir]     a Release build in build-dir (default build-pkg)
#        scripts/ci-package.sh --from build-dir   package that build as it is configured (it must
#                                                 build the window and use no sanitizer)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
REUSE=0
if [ "${1:-}" = "--from" ]; then
  REUSE=1
  shift
  [ $# -eq 1 ] || { echo "usage: $0 --from BUILD-DIR" >&2; exit 2; }
fi
BUILD="${1:-$ROOT/build-pkg}"
NAME=orven-dmx-config

fail() { echo "ci-package: FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/orven-pkg.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

APP_ID=com.orven.DmxConfigTool

for tool in cmake ninja cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man scdoc zsh fish python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps.sh)"
done

# ---- 1. Build and package ------------------------------------------------------------------------
if [ "$REUSE" -eq 1 ]; then
  cache="$BUILD/CMakeCache.txt"
  [ -f "$cache" ] || fail "$BUILD is not a configured build (no CMakeCache.txt)"
  grep -qx 'ORVEN_BUILD_GUI:BOOL=ON' "$cache" || fail "$BUILD does not build the window"
  grep -qx 'ORVEN_SANITIZE:STRING=' "$cache" || fail "$BUILD is a sanitizer build"
  step "the build in $BUILD ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$cache"))"
else
  step "Release build in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVEN_BUILD_GUI=ON -DORVEN_BUILD_TESTS=OFF -DORVEN_BUILD_BENCHMARKS=OFF \
    -DORVEN_BUILD_FUZZERS=OFF -DORVEN_SANITIZE= >/dev/null
fi
cmake --build "$BUILD"

step "cpack -G DEB"
rm -f "$BUILD"/${NAME}_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null) || fail "cpack"
shopt -s nullglob
debs=("$BUILD"/${NAME}_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one ${NAME}_*.deb in $BUILD, found ${#debs[@]}"
DEB="${debs[0]}"
echo "$DEB"

# ---- 2. Contents and control fields -------------------------------------------------------------
step "contents (dpkg-deb -c)"
dpkg-deb -c "$DEB" | awk '{print $1, $NF}' >"$WORK/contents"
expected=(
  ./usr/bin/orven-dmx
  ./usr/bin/orven-dmx-config
  ./usr/share/orven-dmx-config/res/logo_sm.png
  ./usr/share/orven-dmx-config/res/gradient_w.png
  ./usr/share/orven-dmx-config/res/gradient_tw.png
  ./usr/share/orven-dmx-config/res/icon.png
  ./usr/share/orven-dmx-config/help/orven-dmx-config.html
  ./usr/share/applications/$APP_ID.desktop
  ./usr/share/metainfo/$APP_ID.metainfo.xml
  ./usr/share/man/man1/orven-dmx.1.gz
  ./usr/share/man/man1/orven-dmx-config.1.gz
  ./usr/share/bash-completion/completions/orven-dmx
  ./usr/share/zsh/vendor-completions/_orven-dmx
  ./usr/share/fish/vendor_completions.d/orven-dmx.fish
  ./usr/lib/udev/rules.d/70-orven-config-cable.rules
)
for po in "$ROOT"/po/*.po; do
  expected+=("./usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/orven-dmx-config.mo")
done
for dir in "$ROOT"/res/icons/*x*/; do
  size="$(basename "$dir")"
  expected+=("./usr/share/icons/hicolor/$size/apps/orven-dmx-config.png")
done
for path in "${expected[@]}"; do
  grep -qE "^-[rwx-]+ ${path//./\\.}\$" "$WORK/contents" || fail "the package lacks $path"
done
for program in orven-dmx orven-dmx-config; do
  grep -qE "^-rwxr-xr-x \./usr/bin/$program\$" "$WORK/contents" || fail "/usr/bin/$program is not executable"
done
echo "all ${#expected[@]} files present"

step "control fields (dpkg-deb -I)"
dpkg-deb -I "$DEB"
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = "$NAME" ] || fail "Package is '$(field Package)'"
VERSION="$(sed -nE 's/^project\([^)]*VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")"
[ -n "$VERSION" ] || fail "no project version in CMakeLists.txt"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', the project's is $VERSION"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
case "$(field Recommends)" in *wx3.2-i18n*) ;; *) fail "Recommends lacks wx3.2-i18n (the stock dialogs' buttons in the window's language)" ;; esac
depends="$(field Depends)"
[ -n "$depends" ] || fail "no Depends"
# libnettle: the companion's SHA-256 (monitor), found by dpkg-shlibdeps.
for lib in libc6 libstdc++6 libwx libserialport libcurl libnettle; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
mkdir "$WORK/control"
dpkg-deb -e "$DEB" "$WORK/control"
# Both must succeed where udevadm is missing or cannot reach a udev daemon.
mkdir "$WORK/nobin"
for script in postinst postrm; do
  [ -x "$WORK/control/$script" ] || fail "$script missing or not executable"
  sh -n "$WORK/control/$script" || fail "$script is not a valid shell script"
done
for udevadm in missing failing; do
  if [ "$udevadm" = failing ]; then
    printf '#!/bin/sh\nexit 1\n' >"$WORK/nobin/udevadm"
    chmod +x "$WORK/nobin/udevadm"
  fi
  PATH="$WORK/nobin" /bin/sh "$WORK/control/postinst" configure || fail "postinst fails when udevadm is $udevadm"
  for action in remove purge upgrade; do
    PATH="$WORK/nobin" /bin/sh "$WORK/control/postrm" "$action" || fail "postrm $action fails when udevadm is $udevadm"
  done
done
# With a working udevadm, removal reloads the rules.
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$WORK/udevadm.log" >"$WORK/nobin/udevadm"
PATH="$WORK/nobin:/usr/bin:/bin" /bin/sh "$WORK/control/postrm" remove || fail "postrm remove"
grep -qx "control --reload-rules" "$WORK/udevadm.log" || fail "postrm remove does not reload the udev rules"

# ---- 3. Desktop entry, software-centre metadata, manual pages --------------------------------------
step "desktop-file-validate"
mkdir "$WORK/root"
dpkg -x "$DEB" "$WORK/root"
PREFIX="$WORK/root/usr"
DESKTOP="$PREFIX/share/applications/$APP_ID.desktop"
validation="$(desktop-file-validate "$DESKTOP" 2>&1)" || fail "desktop entry: $validation"
[ -z "$validation" ] || fail "desktop entry: $validation"
grep -qx "Exec=$NAME" "$DESKTOP" || fail "desktop entry does not start $NAME"
grep -qx "Icon=$NAME" "$DESKTOP" || fail "desktop entry does not name the icon $NAME"

step "appstreamcli validate"
METAINFO="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
appstreamcli validate --no-net "$METAINFO" || fail "AppStream metainfo"
# The metainfo, its launchable and the desktop entry name one application.
python3 "$ROOT/tests/packaging/check_metainfo.py" "$METAINFO" "$APP_ID" "$PREFIX" \
  || fail "metainfo and package disagree"

step "manual pages (man --warnings)"
for page in orven-dmx orven-dmx-config; do
  manual="$PREFIX/share/man/man1/$page.1.gz"
  warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>&1 >"$WORK/$page.txt")" \
    || fail "man $page: $warnings"
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$WORK/$page.txt" || fail "man $page has no $section section"
  done
done
echo "both pages render without warnings"

# ---- 4. The unpacked programs ---------------------------------------------------------------------
step "libraries of the unpacked programs"
for program in orven-dmx orven-dmx-config; do
  if ldd "$PREFIX/bin/$program" | grep -q "not found"; then
    ldd "$PREFIX/bin/$program" >&2
    fail "$program has unresolved libraries"
  fi
done

step "orven-dmx --version"
out="$("$PREFIX/bin/orven-dmx" --version)" || fail "orven-dmx --version exited with $?"
echo "$out"
[ "$out" = "orven-dmx $VERSION" ] || fail "orven-dmx --version printed '$out', expected 'orven-dmx $VERSION'"

step "shell completion from the package"
if completions_dir="$(pkg-config --variable=completionsdir bash-completion 2>/dev/null)"; then
  [ "$completions_dir" = /usr/share/bash-completion/completions ] \
    || fail "bash-completion reads $completions_dir, the package installs to /usr/share/bash-completion/completions"
fi
offered="$(bash -c 'source "$1"; COMP_WORDS=(orven-dmx led-mode rgbw-m); COMP_CWORD=2; _orven_dmx; echo "${COMPREPLY[*]}"' \
  _ "$PREFIX/share/bash-completion/completions/orven-dmx")"
[ "$offered" = "rgbw-mix-8bit rgbw-mix-16bit rgbw-mix-static" ] || fail "bash completion offered '$offered'"
zsh -n "$PREFIX/share/zsh/vendor-completions/_orven-dmx" || fail "zsh completion does not parse"
fish --no-execute "$PREFIX/share/fish/vendor_completions.d/orven-dmx.fish" || fail "fish completion does not parse"
echo "bash completes, zsh and fish parse"

step "the window from the unpacked tree"
# The window looks for res/ beside the program first; the package has none there, so the
# pictures must come from share/orven-dmx-config/res.
[ ! -e "$PREFIX/bin/res" ] || fail "the package puts res/ beside the program"
for picture in logo_sm.png gradient_w.png gradient_tw.png icon.png; do
  [ -f "$PREFIX/bin/../share/$NAME/res/$picture" ] || fail "res/$picture is not where the window looks"
done
# The manual it opens without a network: where it looks, and the whole manual page in it.
help="$PREFIX/bin/../share/$NAME/help/orven-dmx-config.html"
[ -f "$help" ] || fail "help/orven-dmx-config.html is not where the window looks"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO"; do
  grep -q "<h2>$section" "$help" || fail "the HTML manual lacks its $section section"
done
grep -q "Update Firmware" "$help" || fail "the HTML manual does not describe the firmware assistant"

mkdir "$WORK/home"
# Starts it, waits for its window, closes it as a window manager does, checks the three lines.
run_window=(python3 "$ROOT/tests/packaging/close_window.py" "$PREFIX/bin/$NAME" "DMX Config Tool - V$VERSION")
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing and there is no DISPLAY"
  run_window=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${run_window[@]}")
fi
env -u XDG_CONFIG_HOME HOME="$WORK/home" "${run_window[@]}" || fail "the installed window program"
# In German from the unpacked tree: its catalog found under share/locale beside bin/.
run_german=(python3 "$ROOT/tests/packaging/close_window.py" "$PREFIX/bin/$NAME" "DMX-Konfigurationstool - V$VERSION")
[ -z "${DISPLAY:-}" ] && run_german=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${run_german[@]}")
mkdir "$WORK/home-de"
env -u XDG_CONFIG_HOME -u LC_ALL HOME="$WORK/home-de" LANGUAGE=de LANG=de_DE.UTF-8 "${run_german[@]}" \
  || fail "the installed window program in German (its catalog under share/locale)"
[ -n "$(ls -A "$WORK/home")" ] || fail "the window program kept no settings in its HOME"

echo "ci-package: OK ($DEB)"
