; Tolvane's installer for Windows: tolvane.exe and the add-in Tolvane.dll (32-bit: VB6 and 32-bit
; Office's VBA editor; on 64-bit Windows also x64\Tolvane.dll for 64-bit Office), installed for the
; current user (no administrator rights) into the user's program folder, or with /ALLUSERS for
; every user of the machine into Program Files (an administrator); the add-in registered by
; "tolvane.exe register [--all-users]", the install folder put on the user's (or the system's)
; PATH unless /NOPATH says otherwise; the uninstaller takes all of it away again.
; Built by scripts/package-installer.sh:
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> tolvane.nsi
; /S installs or uninstalls silently (exit 0: done; 2: failed: an install leaves nothing behind,
; an uninstall keeps what another try needs);
; /ALLUSERS installs for all users (HKLM, Program Files; the uninstaller finds the mode itself);
; /NOPATH leaves PATH alone;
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
!include "Sections.nsh"
!include "x64.nsh"

; 1 when installing or uninstalling for all users (HKLM, Program Files).
Var AllUsers
; "--all-users" or empty: tolvane.exe's option for the mode.
Var ScopeOption
; The finish page's text for the mode.
Var FinishMessage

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
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 the Tolvane developers. MIT License."
VIAddVersionKey /LANG=0 "CompanyName" "the Tolvane developers"
VIAddVersionKey /LANG=0 "Comments" "Released under the MIT License (LICENSE.txt)."
VIFileVersion "${VERSION}.0"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$FinishMessage"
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

LangString PathSection ${LANG_ENGLISH} "Add Tolvane to the PATH"
LangString PathSection ${LANG_PORTUGUESEBR} "Incluir o Tolvane no PATH"
LangString NotAdmin ${LANG_ENGLISH} "An installation for all users (/ALLUSERS) needs an administrator: run the installer as administrator."
LangString NotAdmin ${LANG_PORTUGUESEBR} "A instalação para todos os usuários (/ALLUSERS) exige um administrador: execute o instalador como administrador."
LangString FinishText ${LANG_ENGLISH} "Tolvane is installed for this user.$\r$\n$\r$\nStart Visual Basic 6: Add-Ins > Add-In Manager lists $\"Tolvane$\"; load it and $\"Tolvane...$\" appears in the Add-Ins menu.$\r$\n$\r$\nIn Excel, Access or Word, open the VBA editor (Alt+F11): $\"Tolvane...$\" is in its Add-Ins menu."
LangString FinishTextAllUsers ${LANG_ENGLISH} "Tolvane is installed for every user of this computer.$\r$\n$\r$\nStart Visual Basic 6: Add-Ins > Add-In Manager lists $\"Tolvane$\"; load it and $\"Tolvane...$\" appears in the Add-Ins menu."
LangString FinishTextAllUsers ${LANG_PORTUGUESEBR} "O Tolvane foi instalado para todos os usuários deste computador.$\r$\n$\r$\nInicie o Visual Basic 6 e carregue $\"Tolvane$\" no Gerenciador de Suplementos (Add-In Manager): $\"Tolvane...$\" aparece no menu Suplementos (Add-Ins)."
LangString FinishText ${LANG_PORTUGUESEBR} "O Tolvane foi instalado para este usuário.$\r$\n$\r$\nInicie o Visual Basic 6 e carregue $\"Tolvane$\" no Gerenciador de Suplementos (Add-In Manager): $\"Tolvane...$\" aparece no menu Suplementos (Add-Ins).$\r$\n$\r$\nNo Excel, Access ou Word, abra o editor do VBA (Alt+F11): $\"Tolvane...$\" está no menu Suplementos (Add-Ins)."
LangString DoctorCheck ${LANG_ENGLISH} "Check this machine for the add-in now (tolvane doctor)"
LangString DoctorCheck ${LANG_PORTUGUESEBR} "Verificar agora esta máquina para o suplemento (tolvane doctor)"
LangString RegisterFailed ${LANG_ENGLISH} "The Tolvane add-in could not be registered for this user; the installation was undone."
LangString RegisterFailed ${LANG_PORTUGUESEBR} "Não foi possível registrar o suplemento Tolvane para este usuário; a instalação foi desfeita."
LangString UnregisterFailed ${LANG_ENGLISH} "The Tolvane add-in's registration could not be removed; tolvane.exe and the uninstaller are kept so that the uninstallation can be run again."
LangString UnregisterFailed ${LANG_PORTUGUESEBR} "Não foi possível remover o registro do suplemento Tolvane; tolvane.exe e o desinstalador foram mantidos para que a desinstalação possa ser repetida."
LangString DllInUse ${LANG_ENGLISH} "Tolvane.dll is in use. Close Visual Basic and the Office programs (Excel, Access, Word) and try again."
LangString DllInUse ${LANG_PORTUGUESEBR} "Tolvane.dll está em uso. Feche o Visual Basic e os programas do Office (Excel, Access, Word) e tente novamente."

; Runs tolvane.exe (hidden console) with ARGS, from the temporary folder (the output folder stays
; there); leaves its exit code ("error" if it could not be started) in $0 and its output in $1. tolvane.exe writes UTF-8 to a pipe, which nsExec reads as
; the ANSI code page: the text is turned back into its bytes and read again as UTF-8.
!macro RunTolvane ARGS
  ; tolvane.exe runs in the temporary folder, not in the install folder: under Wine a program
  ; that has just ended may still hold its current folder for a moment, and a failed install
  ; removes the install folder right after.
  SetOutPath "$TEMP"
  nsExec::ExecToStack '"$INSTDIR\tolvane.exe" ${ARGS}'
  Pop $0
  Pop $1
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0, w r1, i -1, m .r2, i ${NSIS_MAX_STRLEN}, i 0, i 0)'
  System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, m r2, i -1, w .r1, i ${NSIS_MAX_STRLEN})'
  ${TrimNewLines} "$1" $1
  DetailPrint "tolvane.exe ${ARGS}: $1"
!macroend

; What an install writes besides the add-in's registration: the files, the folders (when nothing
; else is in them) and the uninstall entry; also the keys above the IDEs' add-in lists when they
; are left empty (without VB6 or Office they exist only because the registration wrote below
; them).
!macro RemoveInstalled
  ; A folder in use as the current one cannot be removed.
  SetOutPath "$TEMP"
  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\Tolvane.dll"
  Delete "$INSTDIR\x64\Tolvane.dll"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\Visual Basic\6.0\Addins"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\Visual Basic\6.0"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\Visual Basic"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\VBA\VBE\6.0\Addins"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\VBA\VBE\6.0\Addins64"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\VBA\VBE\6.0"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\VBA\VBE"
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\VBA"
!macroend

; For all users: an administrator, HKLM (SHCTX) and Program Files. Leaves with exit 2 and a
; message when the user is not an administrator.
!macro EnterAllUsersMode
  StrCpy $AllUsers 1
  StrCpy $ScopeOption "--all-users"
  SetShellVarContext all
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NotAdmin)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

; The PATH option: an empty section whose selection the main section reads (on by default;
; /NOPATH or the components page turns it off).
Section "$(PathSection)" SecPath
SectionEnd

Section "-Tolvane"
  SetOutPath "$INSTDIR"
  File "${STAGE}/tolvane.exe"
  File "${STAGE}/Tolvane.dll"
  ; 64-bit Office loads only a 64-bit add-in; 32-bit Windows has no use for it.
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\x64"
    File "${STAGE}/x64/Tolvane.dll"
    SetOutPath "$INSTDIR"
  ${EndIf}
  File "${STAGE}/README.md"
  File "${STAGE}/THIRD-PARTY-NOTICES.txt"
  File "${STAGE}/LICENSE.txt"
  StrCpy $4 ""
  ${If} ${SectionIsSelected} ${SecPath}
    StrCpy $4 "--path"
  ${EndIf}
  !insertmacro RunTolvane "register $ScopeOption $4"
  ${If} $0 != 0
    StrCpy $3 $1
    ; Whatever part of the registration was written goes too.
    !insertmacro RunTolvane "unregister $ScopeOption $4"
    !insertmacro RemoveInstalled
    MessageBox MB_OK|MB_ICONSTOP "$(RegisterFailed)$\r$\n$\r$\n$3" /SD IDOK
    SetErrorLevel 2
    Abort "$(RegisterFailed)"
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Tolvane"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Tolvane"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function RunDoctor
  Exec '"$SYSDIR\cmd.exe" /k ""$INSTDIR\tolvane.exe" doctor"'
FunctionEnd

Section "Uninstall"
  ; A running IDE or Office program with the add-in loaded holds a Tolvane.dll: they go first,
  ; before anything else is removed, so that closing the program and trying again finds what the
  ; uninstallation needs (a loaded DLL can be renamed but not deleted, so nothing tells beforehand
  ; whether the second is held once the first is gone: a retry finishes the work).
  retry:
  ClearErrors
  Delete "$INSTDIR\x64\Tolvane.dll"
  ${IfNot} ${Errors}
    Delete "$INSTDIR\Tolvane.dll"
  ${EndIf}
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(DllInUse)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "$(DllInUse)"
  ${EndIf}
  ; The folder leaves the PATH with the files: an entry naming it would lead nowhere.
  !insertmacro RunTolvane "unregister $ScopeOption --path"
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

; After the sections: .onInit reads the PATH section's index.
Function .onInit
  StrCpy $AllUsers 0
  StrCpy $ScopeOption ""
  StrCpy $FinishMessage "$(FinishText)"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    !insertmacro EnterAllUsersMode
    StrCpy $FinishMessage "$(FinishTextAllUsers)"
    ; An update goes where the last machine-wide install went, else into Program Files, unless
    ; /D= names a folder.
    ClearErrors
    ${GetOptions} $CMDLINE "/D=" $R1
    ${If} ${Errors}
      ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $R1 == ""
        StrCpy $R1 "$PROGRAMFILES\Tolvane"
      ${EndIf}
      StrCpy $INSTDIR $R1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOPATH" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

; The uninstaller serves the install it sits in: for all users when the machine's uninstall
; entry names its folder (or /ALLUSERS says so).
Function un.onInit
  StrCpy $AllUsers 0
  StrCpy $ScopeOption ""
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/ALLUSERS" $R2
  ${If} $R1 == $INSTDIR
  ${OrIfNot} ${Errors}
    !insertmacro EnterAllUsersMode
  ${EndIf}
FunctionEnd
