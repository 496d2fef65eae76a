# The Windows build under Wine in the guest, sourced by tests/e2e/guest-checks
# (its start_app, close_app, shot_to, decoded and not_decoded) when the host
# hands it one: Wine's MIDI driver makes each ALSA port a WinMM input, so a Go
# from a virtual port must reach the Windows build's face, and notes, clock
# and other System Exclusive messages must change nothing. The host left in
# $RESULTS/windows the program (WINDOWS_PROGRAM), a Wine prefix made for it
# (WINDOWS_PREFIX, which the guest's overlay lets it write to without
# touching the host's), the Go (WINDOWS_GO) and the faces that the Windows
# build paints (WINDOWS_FACES). The program runs from a copy in the guest's
# own memory: Wine, started from the 9p share, was seen to fail there.

# shellcheck source=/dev/null  # written by tests/e2e/run
source "$RESULTS/windows"

windows_started() {
  cp "$WINDOWS_PROGRAM" /tmp/cuelantern.exe
  # Wine's traces of faults and threads, for the close (below).
  start_app env WINEPREFIX="$WINDOWS_PREFIX" WINEARCH=win64 WINEDEBUG=-all,+seh,+thread WINEDLLOVERRIDES="mscoree,mshtml=" \
    /usr/lib/wine/wine64 /tmp/cuelantern.exe ||
    { echo "no window of the Windows build within 120 s: $(tail -n 5 "$APP_HOME/out.log" 2>/dev/null)" >&2; return 1; }
  echo "window $WIN of process $APP_PID"
}

# The settled face against the one the Windows build paints, pixel for pixel.
windows_face_is() {   # NAME
  shot_to "$SHOTS/windows-$1.xwd" && convert "xwd:$SHOTS/windows-$1.xwd" "$SHOTS/windows-$1.png" || return 1
  local differing
  differing=$(compare -metric AE "$SHOTS/windows-$1.png" "$WINDOWS_FACES/$1.png" null: 2>&1) || true
  [[ $differing == 0 ]] || { echo "$1: $differing pixels differ from the painted face" >&2; return 1; }
}

windows_go() {
  decoded hw:0,1 "$WINDOWS_GO" >/tmp/windows-go.out || return 1
  windows_face_is go || return 1
  echo "a Go into hw:0,1: $(cat /tmp/windows-go.out), with the face that the Windows build paints"
}

# Notes, clock and a System Exclusive message that is not MIDI Show Control,
# each into its own port: no flash, and the Go's face stays as it was.
windows_ignores_others() {
  local port bytes
  local -A others=([hw:0,0]="90 3C 64 80 3C 00" [hw:0,2]="F8 F8 F8 F8" [hw:0,3]="F0 7E 7F 06 01 F7")
  for port in "${!others[@]}"; do
    bytes=${others[$port]}
    not_decoded "$port" "$bytes" >/dev/null || return 1
  done
  windows_face_is go || return 1
  echo "no flash for 3 s after each of notes, clock and an identity request; the Go's face unchanged"
}

# True when Wine's trace in LOG shows its ALSA MIDI driver's notification
# thread faulting inside its system call.
wine_midi_thread_faulted() {   # LOG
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
windows_closes() {
  local settings=$WINDOWS_PREFIX/drive_c/users/root/AppData/Roaming/larkspindle/Cuelan/settings.xml bounds saved
  rm -f "$settings"
  wmctrl -i -r "$WIN" -e 0,120,90,640,360
  wait_until 30 bash -c "xwininfo -id $WIN | grep -q 'Width: 640'" || true
  sleep 1
  bounds=$(geometry "$WIN")
  close_app
  saved=$(placement_in "$settings") || saved="no settings file"
  [[ $saved == "$bounds" ]] ||
    { echo "exit code $APP_RC, saved placement '$saved', window was at $bounds: $(tail -n 3 "$APP_HOME/out.log")" >&2; return 1; }
  figure windows-close-exit-code "$APP_RC"
  if ((APP_RC == 139)) && wine_midi_thread_faulted "$APP_HOME/out.log"; then
    echo "placement $saved saved; then exit code 139, from the fault of Wine's ALSA MIDI notification thread at the process's exit"
    return 0
  fi
  ((APP_RC == 0)) || { echo "exit code $APP_RC after the close request" >&2; return 1; }
  echo "placement $saved saved, then exit code 0"
}

# Wine's first start in a prefix, its MIDI driver and the program: under
# emulation each takes a while.
if check_here windows-start 300 windows_started; then
  check_here windows-go 120 windows_go
  check_here windows-others-change-nothing 120 windows_ignores_others
  check_here windows-close 90 windows_closes
fi
