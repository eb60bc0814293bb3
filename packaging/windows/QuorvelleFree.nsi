; The Windows installer, built by makensis from the staged deliverables (cmake/WindowsPackage.cmake):
;
;   makensis -DVERSION=1.2 -DVERSION_NUMBERS=1.2.0.0 -DSTAGE=... -DSOURCE=... -DOUTFILE=... QuorvelleFree.nsi
;
; It puts the VST3 bundle where every VST3 host looks (Common Files\VST3), the CLAP module where
; every CLAP host looks (Common Files\CLAP), the two programs into
; Program Files\Brellmark\Quorvelle Free, a Start-menu entry for the standalone application and an
; entry in "Apps & features". Its uninstaller removes exactly that; the preset library and settings
; in %APPDATA% are the user's and stay. Everything is 64-bit: the installer itself, its paths and
; its registry view.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Quorvelle Free"
!define COMPANY "Brellmark"
!define APPLICATION "${PRODUCT}.exe"
!define RENDERER "quorvelle-render.exe"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define BUNDLE "$COMMONFILES64\VST3\QuorvelleFree.vst3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"
!define CLAP_MODULE "QuorvelleFree.clap"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"

!define MUI_ICON "${SOURCE}/resources/windows/Quorvelle.ico"
!define MUI_UNICON "${SOURCE}/resources/windows/Quorvelle.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "GNU General Public License, version 3 or later"

; Where an earlier installation's programs are, from its "Apps & features" entry.
Var previousLocation

Function .onInit
    SetRegView 64
    ReadRegStr $previousLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $previousLocation != ""
        StrCpy $INSTDIR $previousLocation
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Quorvelle Free"
    SetShellVarContext all

    ; An earlier installation is removed by its own uninstaller, which knows what it installed; run
    ; in place (_?=) it returns only when done. A bundle copied by hand is replaced whole.
    ${If} ${FileExists} "$previousLocation\${UNINSTALLER}"
        ExecWait '"$previousLocation\${UNINSTALLER}" /S _?=$previousLocation'
        Delete "$previousLocation\${UNINSTALLER}"
        RMDir "$previousLocation"
    ${EndIf}
    RMDir /r "${BUNDLE}"

    SetOutPath "${BUNDLE}"
    File /r "${STAGE}/QuorvelleFree.vst3/*"

    SetOutPath "${CLAP_FOLDER}"
    File "${STAGE}/${CLAP_MODULE}"

    SetOutPath "$INSTDIR"
    File "${STAGE}/${APPLICATION}"
    File "${STAGE}/${RENDERER}"
    File "/oname=LICENSE.txt" "${SOURCE}/LICENSE"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "${SHORTCUT}" "$INSTDIR\${APPLICATION}" "" "$INSTDIR\${APPLICATION}" 0

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${BUNDLE}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    ${GetSize} "${CLAP_FOLDER}" "/M=${CLAP_MODULE} /S=0K /G=0" $3 $1 $2
    IntOp $0 $0 + $3

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APPLICATION},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all

    RMDir /r "${BUNDLE}"
    RMDir "$COMMONFILES64\VST3"
    Delete "${CLAP_FOLDER}\${CLAP_MODULE}"
    RMDir "${CLAP_FOLDER}"

    Delete "$INSTDIR\${APPLICATION}"
    Delete "$INSTDIR\${RENDERER}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    Delete "${SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
