; Tolvane's installer for Windows: tolvane.exe and the VB6 add-in Tolvane.dll, installed for the
; current user only (no administrator rights) into the user's program folder, the add-in
; registered by "tolvane.exe register"; the uninstaller takes all of it away again.
; Built by scripts/package-installer.sh:
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> tolvane.nsi
; /S installs or uninstalls silently (exit 0: done; 2: failed: an install leaves nothing behind,
; an uninstall keeps what another try needs);
; /D=<folder> (last on the command line) installs elsewhere.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE (see scripts/package-installer.sh)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
; Where the add-in keeps its one setting (VB's SaveSetting store).
!define SETTINGS_KEY "Software\VB and VBA Program Settings\Tolvane"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "TextFunc.nsh"

Name "Tolvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tolvane"
; An update goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tolvane"
VIAddVersionKey /LANG=0 "FileDescription" "Tolvane ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Tolvane developers"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
; "tolvane doctor" from the finish page, in a console that stays open: what the machine has for
; the add-in and how to mend each problem found.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(DoctorCheck)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION RunDoctor
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The system's language picks the texts: Brazilian Portuguese, or English on any other system.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "PortugueseBR"

LangString FinishText ${LANG_ENGLISH} "Tolvane is installed for this user.$\r$\n$\r$\nStart Visual Basic 6: Add-Ins > Add-In Manager lists $\"Tolvane$\"; load it and $\"Tolvane...$\" appears in the Add-Ins menu."
LangString FinishText ${LANG_PORTUGUESEBR} "O Tolvane foi instalado para este usuário.$\r$\n$\r$\nInicie o Visual Basic 6 e carregue $\"Tolvane$\" no Gerenciador de Suplementos (Add-In Manager): $\"Tolvane...$\" aparece no menu Suplementos (Add-Ins)."
LangString DoctorCheck ${LANG_ENGLISH} "Check this machine for the add-in now (tolvane doctor)"
LangString DoctorCheck ${LANG_PORTUGUESEBR} "Verificar agora esta máquina para o suplemento (tolvane doctor)"
LangString RegisterFailed ${LANG_ENGLISH} "The Tolvane add-in could not be registered for this user; the installation was undone."
LangString RegisterFailed ${LANG_PORTUGUESEBR} "Não foi possível registrar o suplemento Tolvane para este usuário; a instalação foi desfeita."
LangString UnregisterFailed ${LANG_ENGLISH} "The Tolvane add-in's registration could not be removed; tolvane.exe and the uninstaller are kept so that the uninstallation can be run again."
LangString UnregisterFailed ${LANG_PORTUGUESEBR} "Não foi possível remover o registro do suplemento Tolvane; tolvane.exe e o desinstalador foram mantidos para que a desinstalação possa ser repetida."
LangString DllInUse ${LANG_ENGLISH} "Tolvane.dll is in use. Close Visual Basic and try again."
LangString DllInUse ${LANG_PORTUGUESEBR} "Tolvane.dll está em uso. Feche o Visual Basic e tente novamente."

; Runs tolvane.exe (hidden console) with ARGS; leaves its exit code ("error" if it could not be
; started) in $0 and its output in $1. tolvane.exe writes UTF-8 to a pipe, which nsExec reads as
; the ANSI code page: the text is turned back into its bytes and read again as UTF-8.
!macro RunTolvane ARGS
  nsExec::ExecToStack '"$INSTDIR\tolvane.exe" ${ARGS}'
  Pop $0
  Pop $1
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0, w r1, i -1, m .r2, i ${NSIS_MAX_STRLEN}, i 0, i 0)'
  System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, m r2, i -1, w .r1, i ${NSIS_MAX_STRLEN})'
  ${TrimNewLines} "$1" $1
  DetailPrint "tolvane.exe ${ARGS}: $1"
!macroend

; What an install writes besides the add-in's registration: the files, the folder (when nothing
; else is in it) and the uninstall entry; also the keys above the IDE's add-in list when they
; are left empty (without VB6 they exist only because the registration wrote below them).
!macro RemoveInstalled
  ; A folder in use as the current one cannot be removed.
  SetOutPath "$TEMP"
  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\Tolvane.dll"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Visual Basic\6.0\Addins"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Visual Basic\6.0"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Visual Basic"
!macroend

Section "Tolvane"
  SetOutPath "$INSTDIR"
  File "${STAGE}/tolvane.exe"
  File "${STAGE}/Tolvane.dll"
  File "${STAGE}/README.md"
  File "${STAGE}/THIRD-PARTY-NOTICES.txt"
  !if /FileExists "${STAGE}/LICENSE.txt"
    File "${STAGE}/LICENSE.txt"
  !endif
  !insertmacro RunTolvane "register"
  ${If} $0 != 0
    StrCpy $3 $1
    ; Whatever part of the registration was written goes too.
    !insertmacro RunTolvane "unregister"
    !insertmacro RemoveInstalled
    MessageBox MB_OK|MB_ICONSTOP "$(RegisterFailed)$\r$\n$\r$\n$3" /SD IDOK
    SetErrorLevel 2
    Abort "$(RegisterFailed)"
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tolvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tolvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function RunDoctor
  Exec '"$SYSDIR\cmd.exe" /k ""$INSTDIR\tolvane.exe" doctor"'
FunctionEnd

Section "Uninstall"
  ; A running IDE with the add-in loaded holds Tolvane.dll: it goes first, before anything else
  ; is removed, so that closing the IDE and trying again finds everything as it was.
  retry:
  ClearErrors
  Delete "$INSTDIR\Tolvane.dll"
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(DllInUse)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "$(DllInUse)"
  ${EndIf}
  !insertmacro RunTolvane "unregister"
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(UnregisterFailed)$\r$\n$\r$\n$1" /SD IDOK
    SetErrorLevel 2
    Abort "$(UnregisterFailed)"
  ${EndIf}
  !insertmacro RemoveInstalled
  ; The add-in's setting, written by the add-in itself when the IDE disconnects it.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\VB and VBA Program Settings"
SectionEnd
