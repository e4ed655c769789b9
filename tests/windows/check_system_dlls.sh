#!/usr/bin/env bash
# Fails when a program imports a DLL that is not part of Windows (libstdc++, libgcc, winpthread,
# zlib, libpng, wxWidgets...): the programs must run from a plain folder.
# Usage: dll_check.sh OBJDUMP program.exe...
set -euo pipefail
objdump="$1"; shift
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
  echo "$(basename "$exe"):" $dlls
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|\
      comctl32.dll|comdlg32.dll|winspool.drv|winmm.dll|rpcrt4.dll|shlwapi.dll|version.dll|ws2_32.dll|\
      oleacc.dll|uxtheme.dll|winhttp.dll|imm32.dll|setupapi.dll|cfgmgr32.dll|bcrypt.dll|api-ms-win-*.dll) ;;
      *) echo "FAIL: $(basename "$exe") needs $dll"; status=1 ;;
    esac
  done
done
exit $status
