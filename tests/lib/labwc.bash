# A headless labwc (Wayland) session with Xwayland, and the pictures of what
# it shows. Sourced by tests/labwc/run, and by tests/lib/debian-root for the root
# it runs in (Debian 13's labwc). Needs tests/lib/session.bash for wait_until.
#
# The compositor draws into memory (the headless backend, software rendering)
# and grim asks it for its output as a screen would show it: title bars,
# stacking and full screen included.

# shellcheck disable=SC2034  # read by the scripts that source this
labwc_packages=(labwc xwayland grim wlrctl wlr-randr swayidle)

labwc_dir=
labwc_pid=

# The size of the headless output: the screen of the X11 window tests.
labwc_output=1280x1024

# Starts labwc headless in folder $1, with the window rules given as XML in $2
# (none when empty) in its rc.xml and the lines after $3 in its autostart,
# and exports WAYLAND_DISPLAY, DISPLAY (its
# Xwayland, started for the first X client), XDG_RUNTIME_DIR and
# XDG_CONFIG_HOME; sets labwc_pid. Fails when labwc is not up within $3 seconds.
start_labwc() # FOLDER RULES LIMIT [AUTOSTART_LINE...]
{
    labwc_dir=$1
    mkdir -p "$labwc_dir/config/labwc" "$labwc_dir/icons/none/cursors"
    mkdir -m 0700 "$labwc_dir/runtime"
    export XDG_RUNTIME_DIR=$labwc_dir/runtime XDG_CONFIG_HOME=$labwc_dir/config

    {
        echo '<?xml version="1.0"?>'
        echo "<labwc_config><windowRules>$2</windowRules></labwc_config>"
    } >"$labwc_dir/config/labwc/rc.xml"

    # labwc runs its autostart once its displays are up, with both in its
    # environment. The output takes its size first, as a real screen has it
    # from the start: a program started by the autostart sees only that one.
    # shellcheck disable=SC2016  # for the autostart to expand
    {
        printf 'wlr-randr --output HEADLESS-1 --custom-mode %q\n' "$labwc_output"
        printf 'echo "$WAYLAND_DISPLAY $DISPLAY" >%q\n' "$labwc_dir/displays"
        printf '%s\n' "${@:4}"
    } >"$labwc_dir/config/labwc/autostart"

    # Without a pointer device the compositor still draws its pointer into the
    # output: a cursor theme of one transparent pixel keeps it out of the pictures.
    /usr/bin/convert -size 1x1 xc:none "$labwc_dir/icons/none.png"
    echo "1 0 0 $labwc_dir/icons/none.png" | xcursorgen - "$labwc_dir/icons/none/cursors/default"
    ln -s default "$labwc_dir/icons/none/cursors/left_ptr"

    XCURSOR_PATH=$labwc_dir/icons XCURSOR_THEME=none \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        labwc >"$labwc_dir/labwc.log" 2>&1 &
    labwc_pid=$!

    if ! wait_until "$3" test -s "$labwc_dir/displays"; then
        echo "labwc did not start:" >&2
        cat "$labwc_dir/labwc.log" >&2
        return 1
    fi

    read -r WAYLAND_DISPLAY DISPLAY <"$labwc_dir/displays"
    export WAYLAND_DISPLAY DISPLAY
    [[ $(wlr-randr) == *"$labwc_output px"*current* ]] || { echo "labwc's output is not $labwc_output:" >&2; wlr-randr >&2; return 1; }
}

stop_labwc()
{
    [[ -z $labwc_pid ]] || { kill "$labwc_pid" 2>/dev/null || true; wait "$labwc_pid" 2>/dev/null || true; }
    labwc_pid=
    [[ -z $labwc_dir ]] || rm -rf "$labwc_dir"
    labwc_dir=
}
