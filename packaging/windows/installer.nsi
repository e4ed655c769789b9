; The Windows installer: both programs, the window's pictures and its manual in one folder under
; Program Files, a Start-menu entry for the window, an uninstaller registered with Windows
; ("Apps & features").
;
;   makensis -DVERSION=2.1 -DSTAGE=<folder with the programs and res\> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> installer.nsi
;
; cmake --build <build> --target windows-packages runs it (cmake/WindowsPackage.cmake). A 64-bit
; installer (amd64-unicode): it installs 64-bit programs, and a 32-bit installer under a 64-bit-only
; wine installs nothing at all. Silent: setup.exe /S, and uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "ORVEN DMX Config Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVEN DMX Config Tool"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "ORVEN Lighting"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!include "x64.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\orven-dmx-config.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the ${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\orven-dmx-config.exe"
  File "${STAGE}\orven-dmx.exe"
  SetOutPath "$INSTDIR\res"
  File /r "${STAGE}\res\*.*"
  ; The manual the window opens when the online help cannot be reached.
  SetOutPath "$INSTDIR\help"
  File "${STAGE}\help\orven-dmx-config.html"
  ; The window's catalogs and the toolkit's, <lang>\LC_MESSAGES\*.mo.
  SetOutPath "$INSTDIR\locale"
  File /r "${STAGE}\locale\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orven-dmx-config.exe" "" "$INSTDIR\orven-dmx-config.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "ORVEN Lighting"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orven-dmx-config.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\orven-dmx-config.exe"
  Delete "$INSTDIR\orven-dmx.exe"
  RMDir /r "$INSTDIR\res"
  RMDir /r "$INSTDIR\help"
  RMDir /r "$INSTDIR\locale"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
