# The Windows build under Wine, when the host has one: Wine's
# MIDI driver makes each ALSA port a WinMM input, so a Go from a virtual port
# must reach the Windows build's face, and notes, clock and other System
# Exclusive messages must change nothing. The host left in $results/windows
# the program (windows_exe), a Wine prefix made for it (windows_prefix,
# which the guest's overlay lets it write to without touching the host's),
# the Go (windows_go_bytes) and the faces that the Windows build paints
# (windows_faces), or why it has none (windows_missing), which fails every
# check here. The host makes them while the guest runs the sections before
# this one (tests/e2e/run), and says in $results/windows-coming that they
# will come. The program runs from a copy in the guest's own memory:
# Wine, started from the 9p share, was seen to fail there. Sourced by
# tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # the runner's

windows_checks=(windows-start windows-go windows-others-change-nothing windows-close)
[[ -f $results/windows-coming ]] || return 0
# The host waits at most 600 s for the Windows build, then makes the pieces.
if ! wait_until 720 test -f "$results/windows"; then
    for windows_check in "${windows_checks[@]}"; do
        verdict "$windows_check" fail "the host handed over no Windows build within 720 s"
    done
    return 0
fi
# shellcheck source=/dev/null  # written by tests/e2e/run
source "$results/windows"
if [[ -n ${windows_missing:-} ]]; then
    for windows_check in "${windows_checks[@]}"; do
        verdict "$windows_check" fail "no Windows build to run: $windows_missing"
    done
    return 0
fi

# Started in the section's own shell, which ends what it starts; sets what
# start_app sets.
windows_program()
{
    cp "$windows_exe" /tmp/cuelantern.exe
    # Wine's traces of faults and threads, for the close (below).
    start_app env WINEPREFIX="$windows_prefix" WINEARCH=win64 WINEDEBUG=-all,+seh,+thread WINEDLLOVERRIDES="mscoree,mshtml=" \
        /usr/lib/wine/wine64 /tmp/cuelantern.exe
}

windows_started()
{
    ((windows_start_status == 0)) ||
        fail "no window of the Windows build within 120 s: $(tail -n 5 "$program_home/out.log" 2>/dev/null | tr '\n' ' ')"
    echo "window $window of process $program_pid"
}

# The settled face against the one the Windows build paints, pixel for pixel.
windows_face_is() # NAME
{
    shot_to "$shots/windows-$1.xwd" || fail "no screenshot of the Windows build's window"
    convert "xwd:$shots/windows-$1.xwd" "$shots/windows-$1.png" || fail "the screenshot of the Windows build's window is no picture"
    local differing
    differing=$(compare -metric AE "$shots/windows-$1.png" "$windows_faces/$1.png" null: 2>&1) || true
    [[ $differing == 0 ]] || fail "$1: $differing pixels differ from the painted face"
}

windows_go()
{
    decoded hw:0,1 "$windows_go_bytes" >/tmp/windows-go.out
    windows_face_is go
    echo "a Go into hw:0,1: $(cat /tmp/windows-go.out), with the face that the Windows build paints"
}

# Notes, clock and a System Exclusive message that is not MIDI Show Control,
# each into its own port: no flash, and the Go's face stays as it was.
windows_ignores_others()
{
    local port bytes
    local -A others=([hw:0,0]="90 3C 64 80 3C 00" [hw:0,2]="F8 F8 F8 F8" [hw:0,3]="F0 7E 7F 06 01 F7")
    for port in "${!others[@]}"; do
        bytes=${others[$port]}
        not_decoded "$port" "$bytes" >/dev/null
    done
    windows_face_is go
    echo "no flash for 3 s after each of notes, clock and an identity request; the Go's face unchanged"
}

# True when Wine's trace in LOG shows its ALSA MIDI driver's notification
# thread faulting inside its system call.
wine_midi_thread_faulted() # LOG
{
    local tid
    tid=$(sed -n 's/^\([0-9a-f]*\):trace:thread:SetThreadDescription .*L"winealsa_midi_notify".*/\1/p' "$1" | head -n1)
    [[ -n $tid ]] && grep -q "^$tid:trace:seh:handle_syscall_fault code=c0000005" "$1"
}

# Moved, then closed: the program's own shutdown must end in its saved
# placement, and the process with exit code 0. Wine 8.0's ALSA MIDI driver
# crashes a process that exits: its notification thread faults in its system
# call once the main thread has ended, and the process dies of SIGSEGV (exit
# code 139; at times Xlib says "X connection broken" as it goes). Without a
# MIDI driver for Wine the same close exits 0. Only that crash, as Wine's
# trace shows it, is let pass, with the placement saved, and it is told.
windows_closes()
{
    local settings=$windows_prefix/drive_c/users/root/AppData/Roaming/larkspindle/Cuelan/settings.xml bounds saved
    rm -f "$settings"
    wmctrl -i -r "$window" -e 0,120,90,640,360
    wait_until 30 bash -c "xwininfo -id $window | grep -q 'Width: 640'" || true
    sleep 1
    bounds=$(geometry "$window")
    close_app
    saved=$(placement_in "$settings") || saved="no settings file"
    [[ $saved == "$bounds" ]] ||
        fail "exit code $program_rc, saved placement '$saved', window was at $bounds: $(tail -n 3 "$program_home/out.log" | tr '\n' ' ')"
    figure windows-close-exit-code "$program_rc"
    if ((program_rc == 139)) && wine_midi_thread_faulted "$program_home/out.log"; then
        echo "placement $saved saved; then exit code 139, from the fault of Wine's ALSA MIDI notification thread at the process's exit"
        return 0
    fi
    ((program_rc == 0)) || fail "exit code $program_rc after the close request"
    echo "placement $saved saved, then exit code 0"
}

# The Linux program, if one runs, goes first: one window on the screen.
if [[ -n ${program_pid:-} ]] && ! has_ended "$program_pid"; then close_app; fi
program_pid=
windows_start_status=0
windows_program || windows_start_status=$?
# Wine's first start in a prefix, its MIDI driver and the program: under
# emulation each takes a while.
check windows-start 30 windows_started
check windows-go 120 windows_go
check windows-others-change-nothing 120 windows_ignores_others
check windows-close 90 windows_closes
