# A close while MIDI arrives: a program of its own, moved, closed while Go
# messages and floods of notes stream in, ends with 0 and saves where its
# window was. Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # the runner's

closes_during_midi()
{
    local win_x win_y go stream arriving=yes saved placement
    start_app || fail "the program did not start"
    # A placement of our own, so that the saved one can't be the default.
    wmctrl -i -r "$window" -e 0,120,90,640,360
    wait_until 30 bash -c "xwininfo -id $window | grep -q 'Width: 640' && xwininfo -id $window | grep -q 'Height: 360'" || true
    read -r win_x win_y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
    go=$(show_control_go 99)
    (
        while :; do
            amidi -p hw:0,0 -S "$go"
            amidi -p hw:0,3 -s "$flood"
        done
    ) &
    stream=$!
    started "$stream"
    wait_until 20 is_green || arriving=no
    close_app
    kill "$stream" 2>/dev/null || true
    wait "$stream" 2>/dev/null || true
    saved=$(saved_placement "$program_home") || saved="no settings file"
    placement="messages seen arriving: $arriving; saved placement $saved; window was at $win_x $win_y 640 360"
    [[ $program_rc == 0 && $arriving == yes && $saved == "$win_x $win_y 640 360" ]] || fail "exit code $program_rc; $placement"
    echo "exit code 0; $placement"
}

make_flood
# The start, the window's move, the stream seen and the close: 230 s at most.
check close-during-midi 300 closes_during_midi
