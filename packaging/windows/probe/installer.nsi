; A minimal 64-bit installer: one file and an uninstaller. A 32-bit (x86) installer under a
; 64-bit-only wine installs nothing and still exits 0, hence the amd64 target.
; makensis -DOUTFILE=setup.exe -DPAYLOAD=payload.txt installer.nsi
Unicode true
Target amd64-unicode
Name "ORVEN probe"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ORVEN probe"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=payload.txt" "${PAYLOAD}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\payload.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
