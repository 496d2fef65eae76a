# A private X display with a window manager, and the ways to find the
# program's window on it and take its picture. Sourced by tests/gui/run,
# tests/screenshots/run, tests/arm64/window, tests/package/run, bench/idle-cost,
# and tests/e2e/run and the guest's tests/e2e/guest-checks, which call
# start_session once and stop_session when they end.
#
# Window geometry is read with xwininfo (xdotool misreports positions under
# openbox) on the program's own window, inside the frame: that is the area the
# program reports and remembers as its window's bounds.

session_dir=
session_pids=()

# shellcheck disable=SC2034  # for the scripts that source this
gui_packages=(xvfb openbox x11-utils x11-apps wmctrl xdotool imagemagick)

# Runs a command until it succeeds, for at most $1 seconds.
wait_until()
{
    local deadline=$((SECONDS + $1))
    shift

    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# Starts Xvfb on a free display, with no window manager, keeping its files in
# folder $1, and exports DISPLAY; sets display_pid. Fails when the display does
# not accept clients within $2 seconds.
start_display() # FOLDER LIMIT
{
    # -displayfd makes the server pick a free display and write its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    display_pid=$!

    if ! wait_until "$2" test -s "$1/display"; then
        echo "Xvfb did not start:" >&2
        cat "$1/xvfb.log" >&2
        return 1
    fi

    DISPLAY=:$(<"$1/display")
    export DISPLAY
}

# Starts openbox on $DISPLAY, keeping its files in folder $1, and sets
# openbox_pid; it may take windows on only a while later.
start_openbox() # FOLDER
{
    # An empty HOME of its own, so that openbox runs with its stock configuration.
    mkdir -p "$1/openbox-home"
    HOME=$1/openbox-home openbox --sm-disable >"$1/openbox.log" 2>&1 &
    openbox_pid=$!
}

# Starts Xvfb on a free display, with openbox on it, and exports DISPLAY;
# fails when either is not up within $1 seconds (default 20).
start_session()
{
    local limit=${1:-20}
    session_dir=$(mktemp -d)

    local display_started=0
    start_display "$session_dir" "$limit" || display_started=$?
    session_pids+=("$display_pid")
    ((display_started == 0)) || return 1
    start_openbox "$session_dir"
    session_pids+=("$openbox_pid")

    if ! wait_until "$limit" wmctrl -m >/dev/null 2>&1; then
        echo "openbox did not start:" >&2
        cat "$session_dir/openbox.log" >&2
        return 1
    fi

    # openbox answers wmctrl before it takes windows on, and under emulation a
    # window shown in that time was seen never to be mapped at all: show probe
    # windows, one every two seconds, until it has framed one, then close it.
    local probe probes=() deadline=$((SECONDS + limit))

    until has_client_windows; do
        if ((SECONDS >= deadline)); then
            kill "${probes[@]}" 2>/dev/null || true
            echo "openbox took no window on within $limit s:" >&2
            cat "$session_dir/openbox.log" >&2
            return 1
        fi

        xmessage -timeout "$limit" probe >/dev/null 2>&1 &
        probes+=($!)
        wait_until 2 has_client_windows || true
    done

    for probe in "${probes[@]}"; do
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
    done

    wait_until "$limit" eval '! has_client_windows'
}

# True while the window manager lists any window as its client.
has_client_windows()
{
    [[ $(xprop -root _NET_CLIENT_LIST 2>/dev/null) == *0x* ]]
}

stop_session()
{
    local i

    for ((i = ${#session_pids[@]} - 1; i >= 0; --i)); do
        kill "${session_pids[i]}" 2>/dev/null || true
        wait "${session_pids[i]}" 2>/dev/null || true
    done

    session_pids=()
    [[ -z $session_dir ]] || rm -rf "$session_dir"
}

# True once the process has ended (a zombie counts: it only waits to be reaped).
has_ended()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ $stat == Z* ]]
}

# The ids of the viewable windows named "Cuelantern" (WM_NAME) that belong to process $1.
windows_of()
{
    local id

    for id in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Cuelantern\":" { print $1 }'); do
        [[ $(xprop -id "$id" _NET_WM_PID 2>/dev/null) == "_NET_WM_PID(CARDINAL) = $1" ]] || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
    done

    return 0
}

# Waits for process $1 to show its one window, for at most $2 seconds
# (default 20), and prints the window's id.
window_of()
{
    local ids previous='' limit=${2:-20}
    local deadline=$((SECONDS + limit))

    # The program hands the window manager one window, but the harnesses set
    # their windows up on the desktop, where the framework replaces the native
    # window a few times: wait for a single window that is still the same a
    # little later.
    until ids=$(windows_of "$1") && [[ -n $ids && $ids != *$'\n'* && $ids == "$previous" ]]; do
        ((SECONDS < deadline)) || { echo "process $1 showed no single lasting window within $limit s" >&2; return 1; }
        previous=$ids
        sleep 0.3
    done

    echo "$ids"
}

# "x y width height" of window $1, its position on the root window.
geometry()
{
    # Without an id xwininfo would wait for a click.
    [[ -n $1 ]] || return 1
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF }
                             /Absolute upper-left Y:/ { y = $NF }
                             /^ *Width:/  { w = $NF }
                             /^ *Height:/ { h = $NF }
                             END { print x, y, w, h }'
}

# The window manager's frame around window $1: its ancestor just below the root.
frame_of()
{
    local id=$1 parent

    while parent=$(xwininfo -children -id "$id" | awk '/Parent window id:/ && !/\(the root window\)/ { print $4 }') &&
          [[ -n $parent ]]; do
        id=$parent
    done

    echo "$id"
}

# Takes the picture of window $1 into file $2: the window's own pixels, or with
# --frame as $3 the window manager's frame around them too. An .xwd file is
# written as xwd writes it (cheap, for scripts that read single pixels), any
# other kind through Debian's ImageMagick.
picture_of()
{
    local id=$1
    [[ ${3:-} != --frame ]] || id=$(frame_of "$id")

    if [[ $2 == *.xwd ]]; then
        xwd -silent -id "$id" >"$2"
    else
        xwd -silent -id "$id" | /usr/bin/convert xwd:- "$2"
    fi
}
