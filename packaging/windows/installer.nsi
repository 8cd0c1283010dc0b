; The Windows installer: both programs, a Start-menu shortcut, a "Send to" shortcut that opens the
; window with the selected files chosen, and an uninstaller.
; CMake fills in the @-names; `cmake --build build-windows --target installer` runs makensis.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Vellor - briefing generator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VellorBriefing"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; Windows has no Send To folder for all users: this is the installing user's.
!define SEND_TO "$SENDTO\Vellor briefing.lnk"

Name "${PRODUCT}"
OutFile "@VELLOR_INSTALLER@"
Icon "@CMAKE_CURRENT_SOURCE_DIR@/packaging/vellor-briefing.ico"
UninstallIcon "@CMAKE_CURRENT_SOURCE_DIR@/packaging/vellor-briefing.ico"
InstallDir "$PROGRAMFILES64\Vellor Briefing"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

VIProductVersion "@PROJECT_VERSION@.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "Installer of ${PRODUCT}"
VIAddVersionKey "FileVersion" "@PROJECT_VERSION@"
VIAddVersionKey "ProductVersion" "@PROJECT_VERSION@"
VIAddVersionKey "CompanyName" "Vellor"
VIAddVersionKey "LegalCopyright" "Vellor"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "@CMAKE_CURRENT_BINARY_DIR@/vellor-briefing.exe"
  File "@CMAKE_CURRENT_BINARY_DIR@/vellor-briefing-cli.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vellor-briefing.exe" "" "$INSTDIR\vellor-briefing.exe" 0
  CreateShortcut "${SEND_TO}" "$INSTDIR\vellor-briefing.exe" "" "$INSTDIR\vellor-briefing.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "@PROJECT_VERSION@"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vellor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vellor-briefing.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "${SHORTCUT}"
  Delete "${SEND_TO}"
  Delete "$INSTDIR\vellor-briefing.exe"
  Delete "$INSTDIR\vellor-briefing-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
