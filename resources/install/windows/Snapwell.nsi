; The Windows setup program, built by makensis from the packed files (cmake/WindowsPackage.cmake):
;   makensis -DVERSION=<version> -DSTAGE=<packed folder> -DICON=<.ico> -DOUTFILE=<setup.exe> Snapwell.nsi
; It installs the VST3 into Common Files\VST3, the app, its shortcut and the texts into
; Program Files\Snapwell, and an uninstaller listed among the system's apps. /S runs it silently.
; 64-bit, as Snapwell is (and Wine as Debian ships it runs no 32-bit program).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Snapwell"
!define VST3_FOLDER "$COMMONFILES64\VST3\Snapwell.vst3"

Name "Snapwell ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Snapwell"
BrandingText "Snapwell ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Snapwell"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Snapwell ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "GNU General Public License, version 3 or later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Snapwell.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Open the Snapwell app"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Read how to use Snapwell"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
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

Section "Snapwell"
    SetOutPath "$INSTDIR"
    File "${STAGE}\Snapwell.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\NOTICES.txt"

    ; A bundle left by an earlier version goes first: no stale file stays in it.
    RMDir /r "${VST3_FOLDER}"
    SetOutPath "${VST3_FOLDER}"
    File /r "${STAGE}\Snapwell.vst3\*"

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Snapwell.lnk" "$INSTDIR\Snapwell.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Snapwell"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Snapwell"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://snapwell.audio"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Snapwell.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${VST3_FOLDER}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the setup put in place; the user's settings (%APPDATA%\Snapwell) stay.
Section "Uninstall"
    RMDir /r "${VST3_FOLDER}"
    Delete "$SMPROGRAMS\Snapwell.lnk"
    Delete "$INSTDIR\Snapwell.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
