; What the installer and the uninstaller do beyond CPack's own script, which
; includes this at its top and calls these macros from its sections
; (packaging/WindowsInstaller.cmake).
;
; A show PC runs Cuelantern all the time, so an upgrade or an uninstall
; usually meets it running. Windows keeps a running program's file from
; being replaced or removed: every running copy of this installation is asked
; to close, as its close button does, so that it saves its placement, and the
; files are touched only once every copy has ended and the program's file is
; free. A copy that doesn't
; close leaves the installation as it was: the user is told and may try
; again; run silently (/S), the installer or uninstaller ends with exit code 2.

!include LogicLib.nsh
!include FileFunc.nsh

!define CUELANTERN_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cuelantern"
!define CUELANTERN_PROGRAM "$INSTDIR\cuelantern.exe"

; An upgrade goes where the installed version is, unless the user picks another folder.
InstallDirRegKey HKLM "Software\larkspindle\Cuelantern" ""

!macro CuelanternRunningCopyFunctions UN
    ; Asks one running copy of this installation's program to close, by its
    ; top-level window titled Cuelantern, with the WM_CLOSE that the title
    ; bar's close button sends, and waits up to ten seconds for its process
    ; to end. Pushes "none" when no copy runs, "closed" when one ended, and
    ; "running" when it did not. Other programs' windows of that title are
    ; left alone.
    Function ${UN}CuelanternCloseOneCopy
        Push $0
        Push $1
        Push $2
        Push $3
        Push $4
        Push $5
        StrCpy $0 0
        StrCpy $4 none
        ; Windows names a process's file in full, the folder maybe not
        ; (C:\PROGRA~1\... from a command line).
        System::Call 'kernel32::GetLongPathNameW(w "${CUELANTERN_PROGRAM}", w .r5, i ${NSIS_MAX_STRLEN}) i'

        ${Do}
            System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "Cuelantern") p .r0'
            IntPtrCmp $0 0 done

            System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
            ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
            System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r1) p .r2'
            IntPtrCmp $2 0 next

            StrCpy $3 ""
            System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i'

            ; StrCmp ignores case, as Windows' file names do.
            ${If} $3 == $5
                DetailPrint "Asking Cuelantern (process $1) to close"
                ; WM_CLOSE
                System::Call 'user32::PostMessageW(p r0, i 0x10, p 0, p 0)'
                ; WAIT_OBJECT_0 is 0
                System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r3'
                System::Call 'kernel32::CloseHandle(p r2)'
                ${If} $3 == 0
                    StrCpy $4 closed
                ${Else}
                    StrCpy $4 running
                ${EndIf}
                Goto done
            ${EndIf}

            System::Call 'kernel32::CloseHandle(p r2)'
        next:
        ${Loop}

        done:
        Pop $5
        Exch $4
        Exch
        Pop $3
        Exch
        Pop $2
        Exch
        Pop $1
        Exch
        Pop $0
    FunctionEnd

    ; Pushes 1 while the installed program's file is there and can't be
    ; opened for writing, as while a copy that has no window here runs (that
    ; of another user signed in); otherwise 0.
    Function ${UN}CuelanternIsProgramInUse
        Push $0
        ClearErrors

        ${IfNot} ${FileExists} "${CUELANTERN_PROGRAM}"
            StrCpy $0 0
        ${Else}
            ; "a" opens the file as it is, for reading and writing.
            FileOpen $0 "${CUELANTERN_PROGRAM}" a
            ${If} ${Errors}
                StrCpy $0 1
            ${Else}
                FileClose $0
                StrCpy $0 0
            ${EndIf}
        ${EndIf}

        Exch $0
    FunctionEnd

    ; Closes every running copy, one after the other, then waits up to ten
    ; seconds for the program's file to be free. When a copy doesn't end or
    ; the file stays in use, the user may try again; on cancel, or at once
    ; when run silently, this aborts with exit code 2, nothing changed.
    Function ${UN}CuelanternCloseRunningCopies
        Push $0
        Push $1

        retry:
        ${Do}
            Call ${UN}CuelanternCloseOneCopy
            Pop $0
            ${If} $0 == running
                Goto stillRunning
            ${EndIf}
        ${LoopUntil} $0 == none

        StrCpy $1 0
        ${Do}
            Call ${UN}CuelanternIsProgramInUse
            Pop $0
            ${If} $0 == 0
                Pop $1
                Pop $0
                Return
            ${EndIf}
            ${If} $1 >= 100
                ${ExitDo}
            ${EndIf}
            Sleep 100
            IntOp $1 $1 + 1
        ${Loop}

        stillRunning:
        DetailPrint "Cuelantern is still running: ${CUELANTERN_PROGRAM} is in use"
        ; On top of everything, as the monitor's own window is always on top:
        ; the message, and the installer's window that owns it (Wine keeps an
        ; owned window in its owner's layer). HWND_TOPMOST, with
        ; SWP_NOSIZE | SWP_NOMOVE.
        System::Call 'user32::SetWindowPos(p $HWNDPARENT, p -1, i 0, i 0, i 0, i 0, i 3) i'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND \
            "Cuelantern is still running and did not close when asked.$\n$\n\
Close every Cuelantern window (on this PC, for every user signed in), then choose Retry.$\n$\n\
Cancel stops here and leaves the installed Cuelantern as it is." \
            /SD IDCANCEL IDRETRY again
        Goto cancelled

        again:
        ; HWND_NOTOPMOST
        System::Call 'user32::SetWindowPos(p $HWNDPARENT, p -2, i 0, i 0, i 0, i 0, i 3) i'
        Goto retry

        cancelled:
        System::Call 'user32::SetWindowPos(p $HWNDPARENT, p -2, i 0, i 0, i 0, i 0, i 3) i'
        SetErrorLevel 2
        Abort "Cuelantern is still running: nothing was changed."
    FunctionEnd
!macroend

!insertmacro CuelanternRunningCopyFunctions ""
!insertmacro CuelanternRunningCopyFunctions "un."

; Before the installer writes any file.
!macro CuelanternBeforeInstall
    Call CuelanternCloseRunningCopies
!macroend

; The Start Menu entry, and its removal.
!macro CuelanternCreateShortcut
    CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Cuelantern.lnk" "${CUELANTERN_PROGRAM}" "" "${CUELANTERN_PROGRAM}" 0
!macroend

!macro CuelanternDeleteShortcut
    Delete "$SMPROGRAMS\$MUI_TEMP\Cuelantern.lnk"
!macroend

; Once the files are in: the rest of the entry among the installed programs,
; and the firewall rule, put in again so that an upgrade leaves one.
;
; The rule lets the program take UDP on every network profile: a show network
; is usually a switch of its own with no gateway, which Windows files as an
; unidentified, public network, where a rule for private networks would not
; let a cue in.
!macro CuelanternAfterInstall
    WriteRegStr SHCTX "${CUELANTERN_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${CUELANTERN_UNINSTALL_KEY}" "EstimatedSize" $0

    nsExec::Exec 'netsh advfirewall firewall delete rule name=Cuelantern program="${CUELANTERN_PROGRAM}"'
    Pop $0
    nsExec::Exec 'netsh advfirewall firewall add rule name=Cuelantern dir=in action=allow protocol=UDP profile=any program="${CUELANTERN_PROGRAM}" description="MIDI from the network for Cuelantern: AppleMIDI, MIDI Show Control over Ethernet and ipMIDI"'
    Pop $0
    DetailPrint "Firewall rule Cuelantern: netsh exit code $0"
!macroend

; Before the uninstaller removes anything: the running copies closed, and
; the program itself removed first, so that its firewall rule goes only
; with it.
!macro CuelanternBeforeUninstall
    Call un.CuelanternCloseRunningCopies

    ClearErrors
    Delete "${CUELANTERN_PROGRAM}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP|MB_TOPMOST|MB_SETFOREGROUND \
            "${CUELANTERN_PROGRAM} could not be removed: nothing was changed." /SD IDOK
        SetErrorLevel 2
        Abort "${CUELANTERN_PROGRAM} could not be removed."
    ${EndIf}

    nsExec::Exec 'netsh advfirewall firewall delete rule name=Cuelantern program="${CUELANTERN_PROGRAM}"'
    Pop $0
!macroend

; CPack's uninstaller leaves the vendor's key behind, empty.
Function un.onUninstSuccess
    DeleteRegKey /ifempty SHCTX "Software\larkspindle"
FunctionEnd
