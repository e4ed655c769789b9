#!/usr/bin/env bash
# Builds the Debian package and checks it as a fresh machine would see it:
#   1. Release build (no tests, no benchmarks) in build-pkg, then `cpack -G DEB`;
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
# Exits non-zero on the first failure. Usage: scripts/ci-package.sh [build-dir]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
step "Release build in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVEN_BUILD_GUI=ON -DORVEN_BUILD_TESTS=OFF -DORVEN_BUILD_BENCHMARKS=OFF \
  -DORVEN_BUILD_FUZZERS=OFF -DORVEN_SANITIZE= >/dev/null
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
python3 - "$METAINFO" "$APP_ID" "$PREFIX" <<'PYTHON' || fail "metainfo and package disagree"
import os, sys, xml.etree.ElementTree as ET
path, app_id, prefix = sys.argv[1:]
root = ET.parse(path).getroot()
problems = []
if root.findtext("id") != app_id:
    problems.append("id is %r" % root.findtext("id"))
launchable = root.findtext("launchable[@type='desktop-id']")
if launchable != app_id + ".desktop":
    problems.append("launchable is %r" % launchable)
elif not os.path.isfile(os.path.join(prefix, "share/applications", launchable)):
    problems.append("no desktop entry %s" % launchable)
binaries = sorted(b.text for b in root.findall("provides/binary"))
if binaries != ["orven-dmx", "orven-dmx-config"]:
    problems.append("provides %r" % binaries)
for binary in binaries:
    if not os.access(os.path.join(prefix, "bin", binary), os.X_OK):
        problems.append("provides %s, which the package lacks" % binary)
if root.find("content_rating") is None:
    problems.append("no content_rating")
if not root.findtext("screenshots/screenshot/image", "").endswith("screenshot.png"):
    problems.append("no screenshot")
if problems:
    sys.exit("; ".join(problems))
PYTHON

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

cat >"$WORK/close_window.py" <<'PYTHON'
# Starts the window program, waits for its window, asks it to close as a window manager does
# (WM_DELETE_WINDOW), and checks what it printed. Also checks the window got its icon, which it
# only has when the pictures were found.
import ctypes, os, subprocess, sys, time

program, title = sys.argv[1], sys.argv[2]
x = ctypes.cdll.LoadLibrary("libX11.so.6")
Window = Atom = ctypes.c_ulong
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
atom = lambda name: x.XInternAtom(display, name.encode(), 0)
XA_CARDINAL = 6

def prop(window, name, kind):
    actual, fmt = Atom(), ctypes.c_int()
    items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, atom(name), 0, 1 << 20, 0, kind, ctypes.byref(actual),
                            ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(after),
                            ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        if fmt.value == 8:
            return ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        if fmt.value == 32:
            return list((ctypes.c_long * items.value).from_address(data.value))
        return None
    finally:
        x.XFree(data)

def find(under, pid):
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x.XQueryTree(display, under, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return 0
    found = 0
    try:
        for i in range(count.value):
            child = children[i]
            if prop(child, "_NET_WM_PID", XA_CARDINAL) == [pid] and \
                    title in (prop(child, "_NET_WM_NAME", atom("UTF8_STRING")) or ""):
                found = child
            else:
                found = find(child, pid)
            if found:
                break
    finally:
        if children:
            x.XFree(children)
    return found

env = dict(os.environ, NO_AT_BRIDGE="1")
child = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
window, deadline = 0, time.monotonic() + 30
while not window and time.monotonic() < deadline and child.poll() is None:
    window = find(x.XDefaultRootWindow(display), child.pid)
    if not window:
        time.sleep(0.1)
problems = []
if not window:
    problems.append("its window did not appear")
else:
    time.sleep(0.5)
    icon = prop(window, "_NET_WM_ICON", XA_CARDINAL)
    if not icon:
        problems.append("the window has no icon: its pictures were not found")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = atom("WM_PROTOCOLS")
    event.xclient.format = 32
    event.xclient.l[0] = atom("WM_DELETE_WINDOW")
    event.xclient.l[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
try:
    out, err = child.communicate(timeout=15)
except subprocess.TimeoutExpired:
    child.kill()
    out, err = child.communicate()
    problems.append("it did not end within 15 s of closing its window")
x.XCloseDisplay(display)
text = out.decode("utf-8", "replace")
sys.stdout.write(text)
if child.returncode != 0:
    problems.append("exit status %d" % child.returncode)
if text != "UI Exit\nCommunicator Exit\nMain Exit\n":
    problems.append("standard output was %r" % text)
if problems:
    sys.stderr.write(err.decode("utf-8", "replace"))
    sys.exit("; ".join(problems))
PYTHON

mkdir "$WORK/home"
run_window=(python3 "$WORK/close_window.py" "$PREFIX/bin/$NAME" "DMX Config Tool - V$VERSION")
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing and there is no DISPLAY"
  run_window=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${run_window[@]}")
fi
env -u XDG_CONFIG_HOME HOME="$WORK/home" "${run_window[@]}" || fail "the installed window program"
[ -n "$(ls -A "$WORK/home")" ] || fail "the window program kept no settings in its HOME"

echo "ci-package: OK ($DEB)"
