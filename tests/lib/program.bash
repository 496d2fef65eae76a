# The real program in the window tests, each start with a HOME of its own:
# starting it, its settings file, where its window is, and its end. Sourced
# after tests/lib/session.bash (its $work, started, wait_until, fail,
# has_ended and geometry, and the facts of the program that read_facts reads),
# by tests/gui/run and tests/labwc/run, which set $program, and by
# tests/arm64/window and the guest's checks (tests/e2e/guest-checks).
# Bounds are "x y width height", the area inside the frame.

# shellcheck disable=SC2154  # work is the session library's
new_home() { mktemp -d "$work/home.XXXX"; }

# Starts $program with HOME=$1 and any further arguments; sets program_pid.
# shellcheck disable=SC2154  # program is the script's
start_program() # HOME [ARGUMENTS...]
{
    local home=$1
    shift
    HOME=$home "$program" "$@" >>"$home/program.log" 2>&1 &
    program_pid=$!
    started "$program_pid"
}

# Waits for the program to end after a close request, for at most LIMIT
# seconds (default 20), and expects exit code 0.
expect_clean_exit() # PID [LIMIT]
{
    local rc=0 limit=${2:-20}
    wait_until "$limit" has_ended "$1" || fail "process $1 still runs $limit s after the close request"
    wait "$1" || rc=$?
    ((rc == 0)) || fail "exit code $rc after the close request"
}

has_geometry() { [[ $(geometry "$1") == "$2" ]]; }

# Waits for the window to reach the bounds.
expect_bounds() # WINDOW BOUNDS
{
    wait_until 10 has_geometry "$1" "$2" || fail "window: expected bounds $2, got $(geometry "$1")"
}

# Waits for the window to reach the bounds, then makes sure that it stays there.
expect_lasting_bounds() # WINDOW BOUNDS
{
    expect_bounds "$@"
    # Time for any late move by the program or the window manager to show.
    sleep 0.5
    [[ $(geometry "$1") == "$2" ]] || fail "window bounds, a moment later: expected $2, got $(geometry "$1")"
}

# Where the first start, with nothing remembered, puts window $1 on a screen
# of SIZE (WIDTHxHEIGHT): the default bounds, moved up and left only as far
# as it takes for the window manager's frame to be wholly on the screen.
# Prints "x y width height"; fails when the default size would not fit.
first_start_bounds() # WINDOW SIZE
{
    local extents left right top bottom x y width height screen_width screen_height
    read -r x y width height <<<"${fact[default_bounds]}"
    IFS=x read -r screen_width screen_height <<<"$2"
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS)
    [[ $extents == *=* ]] || fail "window $1 has no frame: $extents"
    IFS=', ' read -r left right top bottom <<<"${extents#*= }"

    x=$((x + width + right <= screen_width ? x : screen_width - right - width))
    y=$((y + height + bottom <= screen_height ? y : screen_height - bottom - height))
    ((x >= left && y >= top)) || fail "the default size does not fit a $2 screen"
    echo "$x $y $width $height"
}

#===============================================================================
# The settings file.

# shellcheck disable=SC2154  # fact is the session library's
settings_of() { echo "$1/${fact[settings_file]}"; }

# A property file as the framework writes it, with the given NAME=VALUE pairs.
property_file() # NAME=VALUE...
{
    local pair
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n'

    for pair in "$@"; do
        printf '  <VALUE name="%s" val="%s"/>\r\n' "${pair%%=*}" "${pair#*=}"
    done

    printf '</PROPERTIES>\r\n'
}

write_settings() # HOME NAME=VALUE...
{
    local file
    file=$(settings_of "$1")
    shift
    mkdir -p "$(dirname "$file")"
    property_file "$@" >"$file"
}

# The NAME=VALUE words of a placement, for write_settings; its callers leave
# it unquoted.
settings_for() # BOUNDS
{
    local x y width height
    read -r x y width height <<<"$1"
    echo "xpos=$x ypos=$y width=$width height=$height"
}

# The placement in a settings file, "x y width height"; fails when there is no such file.
placement_in() # FILE
{
    local key
    [[ -f $1 ]] || return 1
    for key in xpos ypos width height; do
        sed -n "s/.*name=\"$key\" val=\"\\(-\\?[0-9]*\\)\".*/\\1/p" "$1"
    done | xargs
}

# The placement that the program saved; fails when there is no settings file.
saved_placement() { placement_in "$(settings_of "$1")"; } # HOME
