# A private X display with a window manager, and the ways to find and read the
# program's window on it. Sourced by tests/gui/run, tests/screenshots/run,
# bench/idle-cost and the host part of tests/e2e/run, which
# call start_session once and stop_session when they end.
#
# Window geometry is read with xwininfo (xdotool misreports positions under
# openbox) on the program's own window, inside the frame: that is the area the
# program reports and remembers as its window's bounds.

session_dir=
session_pids=()

# shellcheck disable=SC2034  # for the scripts that source this
gui_packages=(xvfb openbox x11-utils wmctrl xdotool)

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

# Starts Xvfb on a free display, with openbox on it, and exports DISPLAY.
start_session()
{
    session_dir=$(mktemp -d)

    # -displayfd makes the server pick a free display and write its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
    session_pids+=($!)

    if ! wait_until 20 test -s "$session_dir/display"; then
        echo "Xvfb did not start:" >&2
        cat "$session_dir/xvfb.log" >&2
        return 1
    fi

    DISPLAY=:$(<"$session_dir/display")
    export DISPLAY

    # An empty HOME of its own, so that openbox runs with its stock configuration.
    mkdir "$session_dir/openbox-home"
    HOME=$session_dir/openbox-home openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
    session_pids+=($!)

    if ! wait_until 20 wmctrl -m >/dev/null 2>&1; then
        echo "openbox did not start:" >&2
        cat "$session_dir/openbox.log" >&2
        return 1
    fi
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

# Waits for process $1 to show its one window, and prints the window's id.
window_of()
{
    local ids previous='' deadline=$((SECONDS + 20))

    # The program replaces its native window a few times while it starts up,
    # and the window manager may show one of those for a moment: wait for a
    # single window that is still the same a little later.
    until ids=$(windows_of "$1") && [[ -n $ids && $ids != *$'\n'* && $ids == "$previous" ]]; do
        ((SECONDS < deadline)) || { echo "process $1 showed no single lasting window within 20 s" >&2; return 1; }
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
