; The per-user installer of the agent: no administrator rights, the programs
; in the user's own programs folder, everything else under HKEY_CURRENT_USER.
;
; makensis -DAGENT=<D73Hid.exe> -DHOOK=<hidGetKey.dll> -DOSD=<OSD.exe>
;          -DTRAY=<QvlIcon.exe> -DCONFIG=<D73Config.exe> -DSTRINGS=<String.xml>
;          -DVERSION=<x.y.z>
;          [-DCTL=<d73ctl.exe>] -DOUTFILE=<D73Hid-setup.exe> D73Hid.nsi
;
; Setup switches: /S (silent), /D=<folder> (last, unquoted).
; Uninstall.exe switches: /S (silent), /PURGE (also remove the profiles).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include MUI2.nsh

!ifndef AGENT | HOOK | OSD | TRAY | CONFIG | STRINGS | VERSION | OUTFILE
  !error "AGENT, HOOK, OSD, TRAY, CONFIG, STRINGS, VERSION and OUTFILE must be defined"
!endif

!define PRODUCT "D73Hid"
!define AGENT_TITLE "QuorvelGamingDeviceD73Hid"
!define TRAY_TITLE "QuorvelTrayIcon"
!define OSD_TITLE "QuorvelOSDMain"
!define START_MENU "$SMPROGRAMS\D73 keyboard"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "SOFTWARE\Quorvel\GamingDevice\D73"
!define PARENT_KEY "SOFTWARE\Quorvel\GamingDevice"
!define VENDOR_KEY "SOFTWARE\Quorvel"
; The agent's own shutdown takes about a second (the driver's event reader
; ends within half of it); a hung agent must not hold the setup forever.
!define CLOSE_WAIT_MS 10000
!define SYNCHRONIZE 0x00100000
!define WAIT_OBJECT_0 0

Name "D73 keyboard agent"
OutFile "${OUTFILE}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "D73 keyboard agent"
VIAddVersionKey /LANG=1033 "CompanyName" "Quorvel"
VIAddVersionKey /LANG=1033 "FileDescription" "D73 keyboard agent setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Quorvel"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Closes a running agent through its window, as the end of the session
; would: its own shutdown leaves the keyboard in stand-alone mode, which
; ending the process by force would not. Sets the error flag when the agent
; is still there after the wait: its files cannot be replaced or removed.
!macro DEFINE_CLOSE_AGENT PREFIX
Function ${PREFIX}CloseAgent
  Push $0
  Push $1
  Push $2
  Push $3
  ClearErrors
  FindWindow $0 "" "${AGENT_TITLE}"
  ${If} $0 P<> 0
    DetailPrint "Closing the running agent"
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2'
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=${CLOSE_WAIT_MS}
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i .r3'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Else}
      StrCpy $3 -1
    ${EndIf}
    ${If} $3 <> ${WAIT_OBJECT_0}
      SetErrors
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_AGENT ""
!insertmacro DEFINE_CLOSE_AGENT "un."

; The tray program and the on-screen display hold their files open while
; they run: asked to close through their windows, each in a bounded wait.
; Takes the window title on the stack.
; The agent closes the display itself as it ends; a display left by an
; agent that ended otherwise is closed here.
!macro DEFINE_CLOSE_COMPANION PREFIX
Function ${PREFIX}CloseCompanion
  Exch $0
  Push $1
  Push $2
  Push $3
  FindWindow $0 "" "$0"
  ${If} $0 P<> 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2'
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=${CLOSE_WAIT_MS}
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i .r3'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_COMPANION ""
!insertmacro DEFINE_CLOSE_COMPANION "un."

; Closes the tray program once the agent is gone. An agent that has just
; started may have launched it a moment before it closed: a tray that holds
; its instance mutex but has no window yet is waited for (at most 5 s).
!define TRAY_MUTEX "Local\QuorvelTrayIcon.Instance"
!macro DEFINE_CLOSE_TRAY PREFIX
Function ${PREFIX}CloseTray
  Push $0
  Push $1
  StrCpy $0 0
  ${Do}
    FindWindow $1 "" "${TRAY_TITLE}"
    ${If} $1 P<> 0
      Push "${TRAY_TITLE}"
      Call ${PREFIX}CloseCompanion
      ${Break}
    ${EndIf}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${TRAY_MUTEX}") p .r1'
    ${If} $1 P<> 0
      System::Call 'kernel32::CloseHandle(p r1)'
    ${ElseIf} $0 >= 4
      ${Break}
    ${EndIf}
    ${If} $0 >= 20
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
    Sleep 250
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_TRAY ""
!insertmacro DEFINE_CLOSE_TRAY "un."

!macro STOP_UNLESS_AGENT_CLOSED PREFIX
  Call ${PREFIX}CloseAgent
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "The D73 keyboard agent did not close. End it and try again." /SD IDOK
    Abort "The running agent did not close."
  ${EndIf}
  Call ${PREFIX}CloseTray
  Push "${OSD_TITLE}"
  Call ${PREFIX}CloseCompanion
!macroend

Section "D73Hid"
  !insertmacro STOP_UNLESS_AGENT_CLOSED ""
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=D73Hid.exe" "${AGENT}"
  File "/oname=hidGetKey.dll" "${HOOK}"
  File "/oname=OSD.exe" "${OSD}"
  File "/oname=QvlIcon.exe" "${TRAY}"
  File "/oname=D73Config.exe" "${CONFIG}"
  File "/oname=String.xml" "${STRINGS}"
!ifdef CTL
  File "/oname=d73ctl.exe" "${CTL}"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    Abort "The programs could not be written to $INSTDIR."
  ${EndIf}

  ; The agent again after a quit, the tray icon after "Hide this icon", and
  ; d73ctl's own description of its commands.
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\D73 keyboard agent.lnk" "$INSTDIR\D73Hid.exe"
  CreateShortcut "${START_MENU}\D73 tray icon.lnk" "$INSTDIR\QvlIcon.exe"
  CreateShortcut "${START_MENU}\D73 keyboard settings.lnk" "$INSTDIR\D73Config.exe"
!ifdef CTL
  CreateShortcut "${START_MENU}\d73ctl commands.lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\d73ctl.exe" --help"' "$INSTDIR\d73ctl.exe"
!endif

  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\D73Hid.exe"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "D73 keyboard agent"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorvel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\D73Hid.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Exec '"$INSTDIR\D73Hid.exe"'
SectionEnd

; Removes a key of the vendor's tree only when nothing at all is left in it.
!macro DELETE_KEY_IF_EMPTY KEY
  EnumRegKey $R2 HKCU "${KEY}" 0
  EnumRegValue $R3 HKCU "${KEY}" 0
  ${If} "$R2$R3" == ""
    DeleteRegKey HKCU "${KEY}"
  ${EndIf}
!macroend

Section "Uninstall"
  !insertmacro STOP_UNLESS_AGENT_CLOSED "un."
  ; Only what the setup wrote: the folder may have been chosen by the user
  ; and hold other files.
  Delete "$INSTDIR\D73Hid.exe"
  Delete "$INSTDIR\hidGetKey.dll"
  Delete "$INSTDIR\d73ctl.exe"
  Delete "$INSTDIR\OSD.exe"
  Delete "$INSTDIR\QvlIcon.exe"
  Delete "$INSTDIR\D73Config.exe"
  Delete "$INSTDIR\String.xml"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "${START_MENU}\D73 keyboard agent.lnk"
  Delete "${START_MENU}\D73 tray icon.lnk"
  Delete "${START_MENU}\D73 keyboard settings.lnk"
  Delete "${START_MENU}\d73ctl commands.lnk"
  RMDir "${START_MENU}"
  RMDir "$INSTDIR"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    DetailPrint "Removing the profiles"
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    !insertmacro DELETE_KEY_IF_EMPTY "${PARENT_KEY}"
    !insertmacro DELETE_KEY_IF_EMPTY "${VENDOR_KEY}"
  ${EndIf}

  ; Last: while it is there the uninstall can be run again.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
