#!/usr/bin/env bash
# Builds the libraries the Windows cross-build links against, from Debian's own source packages:
# libpng (libpng1.6), wxWidgets 3.2 (wxwidgets3.2, the MSW port: base and core, only the parts
# the window uses; static, unicode), libcsv (libcsv, the rig files' CSV reader; static) and
# GoogleTest/GoogleMock (from /usr/src/googletest), all for x86_64-w64-mingw32.
#
# Usage: scripts/build-win-deps.sh [--print-prefix] [--update] [-j N]
#   Prints the prefix folder on stdout (the last and only line; progress goes to stderr), e.g.
#     prefix=$(scripts/build-win-deps.sh)
#     cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
#           -DORVEN_WIN_DEPS_PREFIX="$prefix" ...
#   --print-prefix  only print the prefix folder; exit status 1 when it is not built yet
#   --update        refresh the package lists of the private apt folder first (they are fetched
#                   once and then reused, so a warm run needs no network)
#   -j N            parallel jobs (default 2)
# The prefix lives outside the work tree, in
#   ${ORVEN_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orven-win-deps}/<key>
# where <key> names the source package versions and hashes the options and the versions of the
# cross compiler and mingw's zlib; a second run finds it and costs seconds. Run
# scripts/install-win-deps.sh once before. The source packages are fetched through a private apt folder (its own source list derived
# from this machine's Debian entries, type deb-src; its own lists and cache), so the machine's apt
# configuration stays untouched.
set -euo pipefail

# The whole script is one block, read before it runs: editing the file during a long build does
# not change what the running build does next.
{
print_only=0
update=0
jobs=2
while [ $# -gt 0 ]; do
  case "$1" in
    --print-prefix) print_only=1 ;;
    --update) update=1 ;;
    -j) jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "build-win-deps: unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

# Bump when the way the libraries are built changes in a way the options below do not show.
recipe=1

host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"

png_options=(--disable-shared --enable-static)
csv_options=(--disable-shared --enable-static)

# Only what the window uses. Every optional part of wxWidgets is switched off
# (--disable-all-features) and the parts the window needs are named one by one: a file of a part
# that is off compiles to nothing, which makes the cold build about half as long. Debian's source
# package has no bundled libpng, zlib, jpeg, tiff or expat (they are cut from its tarball), so png
# and zlib come from the system (the libpng built here and libz-mingw-w64-dev).
#   base:     logging, threads, files and streams, date and time, timers, standard paths, dynamic
#             libraries (the MSW port loads comctl32, uxtheme... by name), the registry, OLE
#             (clipboard, accessibility), the command-line parser, fonts
#   images:   PNG (the window's pictures), ICO/CUR and XPM (wx's own art), DIBs, palettes
#   window:   frame, panels and sizers, menus with accelerators, tool tips, status bar, busy info,
#             the standard art, mouse wheel, validators, accessibility (names for screen readers)
#   controls: buttons, check box, combo box and choice, text control (rich edit), slider, static
#             text, line, bitmap and box, gauge (the progress dialog), list control (the line
#             monitor), hyperlink (the about box), file picker, toggle and radio buttons, spin
#             control, list box
#   dialogs:  message, colour, file, progress, about; the folder dialog too, with the tree
#             control it needs (the file picker's header names it)
#   rigs:     the grid with its header control (the rig window's table of tubes), printing with
#             its preview and the print and page set-up dialogs (the patch sheet; the preview's
#             page field needs the text dialog's validators)
# What is not named stays off: sockets and the net protocols (the update check talks to WinHTTP
# itself), config, mime types, doc/view, MDI, HTML, XRC, AUI, data view, calendar and book
# controls, tool bars, splitters, drag and drop, sound, joystick, the web view and media control.
wx_options=(
  --with-msw --disable-shared --enable-unicode
  --with-libpng=sys --with-zlib=sys
  --without-libjpeg --without-libtiff --without-liblzma --without-expat --without-regex
  --without-opengl --without-libcurl --without-winhttp
  --disable-tests --without-subdirs --disable-precomp-headers
  --disable-all-features
  --enable-intl --enable-log --enable-longlong --enable-datetime --enable-file --enable-ffile
  --enable-filesystem --enable-streams --enable-stopwatch --enable-timer --enable-textbuf
  --enable-textfile --enable-threads --enable-dynlib --enable-dynamicloader --enable-exceptions
  --enable-stdpaths --enable-any --enable-variant --enable-sysoptions --enable-regkey --enable-ole
  --enable-dataobj --enable-clipboard --enable-cmdline --enable-fontmap --enable-fontenum
  --enable-geometry
  --enable-image --enable-ico_cur --enable-xpm --enable-palette --enable-dccache --enable-wxdib
  --enable-uxtheme --enable-ownerdrawn --enable-graphics_ctx
  --enable-display --enable-accel --enable-menus --enable-menubar --enable-tooltips
  --enable-mousewheel --enable-validators --enable-busyinfo --enable-artstd --enable-imaglist
  --enable-statusbar --enable-accessibility
  --enable-controls --enable-button --enable-bmpbutton --enable-checkbox --enable-combobox
  --enable-choice --enable-textctrl --enable-slider --enable-statbmp --enable-stattext
  --enable-statline --enable-statbox --enable-gauge --enable-listctrl --enable-hyperlink
  --enable-filepicker --enable-popupwin --enable-caret --enable-togglebtn --enable-radiobtn
  --enable-spinbtn --enable-spinctrl --enable-listbox
  --enable-commondlg --enable-msgdlg --enable-coldlg --enable-filedlg --enable-dirdlg --enable-treectrl
  --enable-progressdlg
  --enable-aboutdlg
  --enable-grid --enable-headerctrl --enable-printarch --enable-textdlg
)

gtest_options=(-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DCMAKE_BUILD_TYPE=Release)

log() { echo "build-win-deps: $*" >&2; }
die() { log "$*"; exit 1; }

cache_root="${ORVEN_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/orven-win-deps}"
mkdir -p "$cache_root"
cache_root=$(cd "$cache_root" && pwd)

for tool in "$cc" "$cxx" apt-get dpkg-source cmake ninja make flock sha256sum; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-win-deps.sh"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest is missing: run scripts/install-win-deps.sh"

# One run at a time per cache folder; a second run waits for the first.
exec 9>"$cache_root/.lock"
flock 9

# ---- the private apt folder ------------------------------------------------------------------

apt_dir="$cache_root/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Get::List-Cleanup=0"
  -o "Debug::NoLocking=1"
)
# apt drops to the _apt user for downloads; as root into a folder _apt cannot write, it warns.
if [ "$(id -u)" -eq 0 ]; then apt_opts+=(-o "APT::Sandbox::User=root"); fi

# Writes the deb-src entries for this machine's Debian release: every enabled entry (one-line or
# deb822) whose suite is this release's codename or its -updates or -security suite (not
# backports: a newer version there would not match the release), with the same URIs, components
# and keyring.
derive_sources() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"
  local lists=() parts=()
  [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && parts+=("$f"); done

  : >"$apt_dir/sources.list"
  rm -f "$apt_dir/sources.list.d/"*
  if [ ${#lists[@]} -gt 0 ]; then
    # one-line entries: deb [options] uri suite component...
    awk -v cn="$codename" '
      $1 == "deb" || $1 == "deb-src" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) {
          while (i <= NF) { opts = opts (opts == "" ? "" : " ") $i; if ($i ~ /\]$/) { i++; break } i++ }
        }
        uri = $i; suite = $(i + 1)
        if (suite != cn && suite !~ ("^" cn "[-/](updates|security)$")) next
        line = "deb-src " (opts == "" ? "" : opts " ") uri " " suite
        for (j = i + 2; j <= NF && $j !~ /^#/; j++) line = line " " $j
        if (!(line in seen)) { seen[line] = 1; print line }
      }' "${lists[@]}" >>"$apt_dir/sources.list"
  fi
  if [ ${#parts[@]} -gt 0 ]; then
    # deb822 stanzas: keep every field (an inline Signed-By key spans lines), set Types to
    # deb-src and keep only this release's suites
    awk -v cn="$codename" '
      function flush(   n, s, i, keep, out) {
        if (nf == 0) return
        if (types ~ /(^| )deb( |$)|deb-src/ && enabled !~ /^[Nn]o/) {
          n = split(suites, s, " "); keep = ""
          for (i = 1; i <= n; i++)
            if (s[i] == cn || s[i] ~ ("^" cn "[-/](updates|security)$"))
              keep = keep (keep == "" ? "" : " ") s[i]
          if (keep != "") {
            out = "Types: deb-src\n"
            for (i = 1; i <= nf; i++) {
              if (field[i] ~ /^Types:/ || field[i] ~ /^Enabled:/) continue
              if (field[i] ~ /^Suites:/) { out = out "Suites: " keep "\n"; continue }
              out = out field[i] "\n"
            }
            printf "%s\n", out
          }
        }
        nf = 0; types = ""; suites = ""; enabled = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { field[nf] = field[nf] "\n" $0; next }
      {
        field[++nf] = $0
        key = tolower($1)
        val = $0; sub(/^[^:]*:[ \t]*/, "", val)
        if (key == "types:") types = val
        else if (key == "suites:") suites = val
        else if (key == "enabled:") enabled = val
      }
      END { flush() }' "${parts[@]}" >"$apt_dir/sources.list.d/debian-src.sources"
  fi
  if [ ! -s "$apt_dir/sources.list" ] && [ ! -s "$apt_dir/sources.list.d/debian-src.sources" ]; then
    die "found no Debian '$codename' entry in /etc/apt/sources.list or /etc/apt/sources.list.d"
  fi
}

apt_update() {
  log "fetching the source package lists (private apt folder $apt_dir)"
  apt-get "${apt_opts[@]}" -qq update >&2 || die "apt-get update failed for the deb-src entries"
  date +%s >"$apt_dir/updated"
  rm -f "$apt_dir/unavailable"
}

prev_sources=$(cat "$apt_dir/sources.list" "$apt_dir/sources.list.d/"* 2>/dev/null || true)
derive_sources
now_sources=$(cat "$apt_dir/sources.list" "$apt_dir/sources.list.d/"* 2>/dev/null || true)
if [ "$update" -eq 1 ] || [ ! -f "$apt_dir/updated" ] || [ "$prev_sources" != "$now_sources" ]; then
  apt_update
fi

# Picks and fetches the source package: the newest version the lists name whose files the archive
# really serves (a security update can be listed before its files reach the mirror). Fetched
# sources stay in the cache, and a version that could not be fetched is not tried again until the
# lists are refreshed, so a warm run needs no network. Prints the .dsc file name.
sources_dir="$cache_root/sources"
mkdir -p "$sources_dir"
pick_source() {
  local pkg="$1" versions=() v sorted=() i
  mapfile -t versions < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" 2>/dev/null \
    | awk '/^Version:/ { print $2 }' | sort -u)
  # newest first, in Debian's version order
  for v in "${versions[@]}"; do
    for ((i = 0; i < ${#sorted[@]}; i++)); do
      if dpkg --compare-versions "$v" gt "${sorted[i]}"; then break; fi
    done
    sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
  done
  for v in "${sorted[@]}"; do
    local dsc="${pkg}_${v#*:}.dsc"
    if [ -f "$sources_dir/.$dsc.ok" ]; then echo "$dsc"; return 0; fi
    grep -qxF "$pkg=$v" "$apt_dir/unavailable" 2>/dev/null && continue
    log "fetching the source package $pkg $v"
    if (cd "$sources_dir" && apt-get "${apt_opts[@]}" -q source --download-only "$pkg=$v") \
        >"$sources_dir/fetch.log" 2>&1; then
      touch "$sources_dir/.$dsc.ok"
      echo "$dsc"
      return 0
    fi
    log "  $pkg $v cannot be fetched: $(grep -m1 '^E:' "$sources_dir/fetch.log" || true)"
    echo "$pkg=$v" >>"$apt_dir/unavailable"
  done
  return 1
}
wx_dsc=$(pick_source wxwidgets3.2) || true
png_dsc=$(pick_source libpng1.6) || true
csv_dsc=$(pick_source libcsv) || true
if [ -z "$wx_dsc" ] || [ -z "$png_dsc" ] || [ -z "$csv_dsc" ]; then
  if [ "$update" -eq 0 ]; then
    apt_update
    wx_dsc=$(pick_source wxwidgets3.2) || true
    png_dsc=$(pick_source libpng1.6) || true
    csv_dsc=$(pick_source libcsv) || true
  fi
  [ -n "$wx_dsc" ] && [ -n "$png_dsc" ] && [ -n "$csv_dsc" ] ||
    die "cannot fetch the wxwidgets3.2, libpng1.6 and libcsv source packages"
fi
wx_version=${wx_dsc#*_}; wx_version=${wx_version%.dsc}
png_version=${png_dsc#*_}; png_version=${png_version%.dsc}
csv_version=${csv_dsc#*_}; csv_version=${csv_version%.dsc}
pkg_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
gtest_version=$(pkg_version googletest)

fingerprint=$(
  {
    echo "recipe=$recipe"
    echo "wx=$wx_version png=$png_version csv=$csv_version gtest=$gtest_version"
    echo "gcc=$(pkg_version g++-mingw-w64-x86-64-posix) crt=$(pkg_version mingw-w64-x86-64-dev)"
    echo "zlib=$(pkg_version libz-mingw-w64-dev)"
    echo "png: ${png_options[*]}"
    echo "csv: ${csv_options[*]}"
    echo "wx: ${wx_options[*]}"
    echo "gtest: ${gtest_options[*]}"
  } | sha256sum | cut -c1-12
)
key=$(echo "wx-${wx_version}_png-${png_version}_csv-${csv_version}_gtest-${gtest_version}_${fingerprint}" | tr ':~' '__')
prefix="$cache_root/$key"
stamp="$prefix/.orven-win-deps-complete"

if [ "$print_only" -eq 1 ]; then
  echo "$prefix"
  [ -f "$stamp" ]
  exit
fi
if [ -f "$stamp" ]; then
  log "up to date"
  echo "$prefix"
  exit 0
fi

# ---- the cold build --------------------------------------------------------------------------

log "building into $prefix"
started=$(date +%s)
rm -rf "$prefix"
build="$cache_root/build/$key"
rm -rf "$build"
mkdir -p "$build" "$prefix"

# Runs a build step with its output in a log; on failure shows the end of the log.
step() {
  local name="$1"; shift
  log "  $name"
  if ! "$@" >"$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log" >&2
    die "$name failed (full log: $build/$name.log)"
  fi
}

step unpack-libpng dpkg-source --no-check -x "$sources_dir/$png_dsc" "$build/libpng"
step unpack-wxwidgets dpkg-source --no-check -x "$sources_dir/$wx_dsc" "$build/wxwidgets"
step unpack-libcsv dpkg-source --no-check -x "$sources_dir/$csv_dsc" "$build/libcsv"

launcher=""
if command -v ccache >/dev/null && [ "${ORVEN_WIN_DEPS_CCACHE:-1}" != 0 ]; then launcher="ccache "; fi

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig"
unset PKG_CONFIG_PATH
autoconf_env=(
  CC="$launcher$cc" CXX="$launcher$cxx"
  CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
  PKG_CONFIG="$host-pkg-config"
)

cd "$build/libpng"
step configure-libpng ./configure --host="$host" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
  --prefix="$prefix" "${png_options[@]}" "${autoconf_env[@]}"
step make-libpng make -j"$jobs"
step install-libpng make install

# libcsv: one C file; its configure script is generated by autotools and comes with the source.
cd "$build/libcsv"
[ -x ./configure ] || step autoreconf-libcsv autoreconf -fi
step configure-libcsv ./configure --host="$host" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
  --prefix="$prefix" "${csv_options[@]}" "${autoconf_env[@]}"
step make-libcsv make -j"$jobs"
step install-libcsv make install

mkdir -p "$build/wxwidgets/build-msw"
cd "$build/wxwidgets/build-msw"
step configure-wxwidgets ../configure --host="$host" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
  --prefix="$prefix" "${wx_options[@]}" "${autoconf_env[@]}"
step make-wxwidgets make -j"$jobs"
step install-wxwidgets make install

launcher_opt=()
[ -n "$launcher" ] && launcher_opt=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The compilers are named here rather than through the toolchain file, so that editing the
# toolchain file does not throw the prefix away.
step configure-googletest cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_RC_COMPILER="$host-windres" \
  -DCMAKE_FIND_ROOT_PATH="/usr/$host" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${gtest_options[@]}" "${launcher_opt[@]}"
step make-googletest cmake --build "$build/googletest" -j "$jobs"
step install-googletest cmake --install "$build/googletest"

cd "$cache_root"
rm -rf "$build"
rmdir "$cache_root/build" 2>/dev/null || true
{
  echo "wxwidgets3.2 $wx_version"
  echo "libpng1.6 $png_version"
  echo "libcsv $csv_version"
  echo "googletest $gtest_version"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in $(( $(date +%s) - started )) s"
} >"$stamp"
log "done in $(( $(date +%s) - started )) s, $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
exit
}
