#!/bin/sh
# The companion must run on a machine without a desktop or an HTTP stack: it links neither the
# window toolkit (wxWidgets, GTK, X11) nor libcurl. Prints what it found and exits 1 if so.
set -eu
program=$1
libs=$(ldd "$program")
bad=$(printf '%s\n' "$libs" | grep -E 'libwx_|libgtk|libgdk|libX11|libcurl' || true)
if [ -n "$bad" ]; then
  echo "$program links libraries it must not:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "$program links no window toolkit and no libcurl"
