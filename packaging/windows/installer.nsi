; The Windows installer: both programs and the licence notices of the libraries in them, a
; Start-menu shortcut, a "Send to" shortcut that opens the window with the selected files chosen,
; and an uninstaller; installed either only for the user who runs it (no administrator rights:
; %LOCALAPPDATA%\Programs, HKCU, the user's Start menu) or for all users (Program Files, HKLM, the
; common Start menu).
; An administrator chooses on the first page; a user without administrator rights gets no prompt
; and no choice: the installer installs for that user only. Silent: /S /CURRENTUSER or /S /ALLUSERS
; (/S alone installs for all users when it may, else for the user).
; CMake fills in the @-names; `cmake --build build-windows --target installer` runs makensis.
; With a signing certificate, CMake's signing lines below sign the uninstaller and the installer as
; makensis writes them.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Vellor - briefing generator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VellorBriefing"
; $SMPROGRAMS is the user's or the common Start menu, as MultiUser sets the shell context.
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; Windows has no Send To folder for all users: this is the installing user's.
!define SEND_TO "$SENDTO\Vellor briefing.lnk"

; "Highest": an administrator is asked for elevation at the start (and may then still install only
; for that account), a user without those rights runs the installer unelevated, with no prompt.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Vellor Briefing"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Install ${PRODUCT} for all users of this computer, or only for you."
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "For all users (in Program Files)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Only for me (in my own folder; needs no administrator rights)"
!include MultiUser.nsh
!include LogicLib.nsh

@VELLOR_NSIS_SIGNING@

Name "${PRODUCT}"
OutFile "@VELLOR_INSTALLER@"
Icon "@PROJECT_SOURCE_DIR@/packaging/vellor-briefing.ico"
UninstallIcon "@PROJECT_SOURCE_DIR@/packaging/vellor-briefing.ico"

VIProductVersion "@PROJECT_VERSION@.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "Installer of ${PRODUCT}"
VIAddVersionKey "FileVersion" "@PROJECT_VERSION@"
VIAddVersionKey "ProductVersion" "@PROJECT_VERSION@"
VIAddVersionKey "CompanyName" "Vellor"
VIAddVersionKey "LegalCopyright" "Vellor"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

; The uninstaller removes the installation it stands in: the user's when the user's uninstall key
; names its folder, else the one for all users. MultiUser sets $INSTDIR from the registry; the
; uninstaller's own folder is kept aside and put back.
Var UninstallerFolder
Function un.onInit
  SetRegView 64
  StrCpy $UninstallerFolder $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $UninstallerFolder
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $UninstallerFolder
    ${AndIf} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} was installed for all users: removing it needs administrator rights." /SD IDOK
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${EndIf}
  StrCpy $INSTDIR $UninstallerFolder
FunctionEnd

; SHCTX is HKCU or HKLM, as the install mode set the shell context.
Section "Install"
  SetOutPath "$INSTDIR"
  File "@PROJECT_BINARY_DIR@/vellor-briefing.exe"
  File "@PROJECT_BINARY_DIR@/vellor-briefing-cli.exe"
  File "@PROJECT_BINARY_DIR@/THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vellor-briefing.exe" "" "$INSTDIR\vellor-briefing.exe" 0
  CreateShortcut "${SEND_TO}" "$INSTDIR\vellor-briefing.exe" "" "$INSTDIR\vellor-briefing.exe" 0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "@PROJECT_VERSION@"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Vellor"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vellor-briefing.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "${SEND_TO}"
  Delete "$INSTDIR\vellor-briefing.exe"
  Delete "$INSTDIR\vellor-briefing-cli.exe"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
