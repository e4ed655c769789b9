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


# It stays English: no catalog is looked for, and what it prints (--json included) is the same
# whatever language the desktop asks for.
if grep -q 'LC_MESSAGES\|orven-dmx-config\.mo' "$program"; then
  echo "$program refers to a catalog"
  exit 1
fi
english_env="LANGUAGE= LC_ALL=C LANG=C"
for command in "--help" "list --all --json" "journal --json"; do
  # shellcheck disable=SC2086
  english=$(env $english_env XDG_STATE_HOME=/nonexistent-orven "$program" $command 2>&1 || true)
  for language in de_DE.UTF-8 fr_FR.UTF-8 es_ES.UTF-8; do
    # shellcheck disable=SC2086
    other=$(env LANGUAGE="${language%%_*}" LC_ALL="$language" LANG="$language" XDG_STATE_HOME=/nonexistent-orven \
      "$program" $command 2>&1 || true)
    if [ "$other" != "$english" ]; then
      echo "$program $command prints otherwise under $language"
      exit 1
    fi
  done
done
echo "$program prints the same in every language"
