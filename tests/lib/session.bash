# The session library of every test script: the ways to run checks, and a
# private X display with a window manager, with the ways to find the program's
# window on it and take its picture. Sourced by tests/gui/run,
# tests/screenshots/run, tests/labwc/run, tests/arm64/window,
# tests/package/run, tests/fuzz/run, bench/idle-cost, and tests/e2e/run and
# the guest's tests/e2e/guest-checks with its sections.
#
# A script begins its harness, runs each check as a function of its own with a
# time limit, and ends with the summary; a check fails through fail, or any
# command that fails (set -e holds inside it), and registers every process it
# starts in the background, which then ends with the check:
#
#   harness_begin              # $work, and the cleanup however the script ends
#   start_session              # a display with openbox, for the window checks
#   check_title()              # a check is a function; fail says why it failed
#   {
#       HOME=$work "$program" &
#       started $!             # ends when the check does
#       [[ $(xprop -id "$(window_of $!)" WM_NAME) == *'"Cuelantern"' ]] || fail "not titled Cuelantern"
#   }
#   check "the title is Cuelantern" 30 check_title
#   summary                    # "Summary: N passed, M failed", and the exit status
#
# What lives on from one check to the next (a program that runs through
# several checks, a coprocess, the figures of a section) is started and kept
# by the script between its checks, as the guest's sections do: a check only
# reads it, and writes what it measured where the script reads it (a figure
# in a results file).
#
# Window geometry is read with xwininfo (xdotool misreports positions under
# openbox) on the program's own window, inside the frame: that is the area the
# program reports and remembers as its window's bounds.

#===============================================================================
# The harness.

work=
harness_register=
harness_remove=
harness_shell=
harness_passed=0
harness_failed=0
# When set, every verdict is also written to this file as a tab-separated line
# "check NAME pass|fail DETAIL" (the guest hands its verdicts to the host so).
harness_results=

# Makes the work folder $work from TEMPLATE (mktemp's, default one under the
# system's temporary folder) and has the script, however it ends, end the
# processes it registered (newest first), then the X session, then remove
# $work, through REMOVER when given (called with the folder).
harness_begin() # [TEMPLATE [REMOVER]]
{
    work=$(mktemp -d "${1:-${TMPDIR:-/tmp}/cuelantern.XXXXXX}")
    harness_remove=${2:-}
    harness_shell=$BASHPID
    harness_register=$work/started
    : >"$harness_register"
    mkfifo "$work/never"
    trap harness_end EXIT
    trap 'exit 130' INT TERM
}

harness_end()
{
    # A subshell signalled before it has reset the script's traps runs them.
    [[ $BASHPID == "$harness_shell" ]] || return 0
    end_started 0
    stop_session

    if [[ -n $harness_remove ]]; then
        "$harness_remove" "$work"
    else
        rm -rf "$work"
    fi
}

# Sets start_time to the start time of process $1 in clock ticks since boot;
# empty once the process has gone.
start_time_of()
{
    local stat fields
    start_time=
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    read -r -a fields <<<"${stat##*) }"
    start_time=${fields[19]}
}

# Registers process $1, which the script or a check started, to be ended with
# the check or the script. Its start time goes with it, so that another
# process that gets the same number later is never taken for it.
started() # PID
{
    local start_time
    start_time_of "$1"
    [[ -z $start_time ]] || echo "$1 $start_time" >>"$harness_register"
}

# Ends the processes registered after the first N, newest first, each with
# every process below it, waiting for each (at most 10 s, then SIGKILL) before
# the next.
end_started() # N
{
    local lines i pid start start_time

    mapfile -t lines <"$harness_register"

    for ((i = ${#lines[@]} - 1; i >= $1; --i)); do
        read -r pid start <<<"${lines[i]}"
        start_time_of "$pid"
        [[ $start_time == "$start" ]] || continue
        end_tree "$pid"
        wait_until 10 has_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Ends process $1 and every process below it, at once.
end_tree() # PID
{
    local pids=("$1") i children

    for ((i = 0; i < ${#pids[@]}; ++i)); do
        read -r -a children < <(cat /proc/"${pids[i]}"/task/*/children 2>/dev/null | tr '\n' ' ') || true
        pids+=("${children[@]}")
    done

    kill "${pids[@]}" 2>/dev/null || true
}

# Used inside a check: ends it as failed, saying why.
fail()
{
    echo "$*" >&2
    exit 1
}

# Prints and counts a verdict: "pass  NAME" or "FAIL  NAME", the seconds the
# check took and the detail when given; and writes it to $harness_results.
verdict() # NAME pass|fail [DETAIL [SECONDS]]
{
    local line

    if [[ $2 == pass ]]; then
        line="pass  $1"
        harness_passed=$((harness_passed + 1))
    else
        line="FAIL  $1"
        harness_failed=$((harness_failed + 1))
    fi

    [[ -z ${4:-} ]] || line+=" ($4 s)"
    [[ -z ${3:-} ]] || line+=": $3"
    echo "$line"
    [[ -z $harness_results ]] || printf 'check\t%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$harness_results"
}

# Runs FUNCTION with its arguments as the check NAME, in a subshell with set -e,
# for at most LIMIT seconds, and gives the verdict. What the function prints is
# the detail of a pass; a failure's reason is the last line it wrote to
# standard error (fail's), with the rest of what it printed below. A check
# that overruns is ended, with every process below it, and fails. Either way
# the processes the check registered end with it.
check() # NAME LIMIT FUNCTION [ARGUMENTS...]
{
    local name=$1 limit=$2
    shift 2
    local started=$SECONDS lines rc=0 pid watchdog
    mapfile -t lines <"$harness_register"

    # The script's cleanup is not the check's.
    ( trap - EXIT; set -e; "$@" ) >"$work/check.out" 2>"$work/check.err" &
    pid=$!
    # Registered, as the watchdog is, for a script that is ended during a check.
    started "$pid"
    start_watchdog "$limit" end_tree "$pid"

    wait "$pid" || rc=$?
    stop_watchdog
    end_started "${#lines[@]}"
    check_verdict "$name" "$limit" "$rc" "$started"
}

# Starts a check's watchdog, registered and in $watchdog: after LIMIT seconds
# it notes in $work/check.overran that the check overran, and runs COMMAND.
start_watchdog() # LIMIT COMMAND...
{
    local limit=$1
    shift
    : >"$work/check.overran"
    # It waits in a builtin, on a pipe that nobody writes to, so that ended
    # early it leaves nothing behind.
    (
        trap - EXIT
        read -r -t "$limit" _ <>"$work/never" || true
        echo overran >"$work/check.overran"
        "$@"
    ) &
    watchdog=$!
    started "$watchdog"
}

stop_watchdog()
{
    # SIGKILL, which nothing in the watchdog can catch or put off: the wait
    # below must not last until its limit, which would fail the check as
    # overrun. Twice on two loaded cores a check that only greps a file was
    # given as overrun after its whole limit.
    kill -KILL "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
}

# Gives the verdict of a check that ended with status RC, from what it wrote
# to $work/check.out and $work/check.err, and whether its watchdog ended it.
check_verdict() # NAME LIMIT RC STARTED
{
    local name=$1 limit=$2 rc=$3 seconds=$((SECONDS - $4)) lines output
    mapfile -t output <"$work/check.out"

    if [[ -s $work/check.overran ]]; then
        verdict "$name" fail "ran past its limit of $limit s" "$seconds"
        mapfile -t -O "${#output[@]}" output <"$work/check.err"
    elif ((rc == 0)); then
        verdict "$name" pass "${output[*]}" "$seconds"
        return 0
    else
        mapfile -t lines <"$work/check.err"
        # fail's reason is the last line; a check that printed none failed on the way.
        if ((${#lines[@]} > 0)); then
            verdict "$name" fail "${lines[-1]}" "$seconds"
            unset 'lines[-1]'
        else
            verdict "$name" fail "exit status $rc" "$seconds"
        fi
        output+=("${lines[@]}")
    fi

    # What a failed check printed, below its verdict.
    ((${#output[@]} == 0)) || printf '      %s\n' "${output[@]}"
}

# Prints the summary line; fails when any check failed.
summary()
{
    echo "Summary: $harness_passed passed, $harness_failed failed"
    ((harness_failed == 0))
}

#===============================================================================
# The X session.

session_dir=
session_pids=()

# shellcheck disable=SC2034  # for the scripts that source this
gui_packages=(xvfb openbox x11-utils x11-apps x11-xserver-utils wmctrl xdotool imagemagick)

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

# An X client finds display :N by the abstract socket @/tmp/.X11-unix/XN of
# its network namespace, and failing that by the file /tmp/.X11-unix/XN; and
# a new X server takes the lowest number whose abstract socket is free in its
# own network namespace, replacing any file of that name. So a server in a
# network namespace replaces the file of a server of the same number
# elsewhere, and a client whose own server has gone, or was never in its
# namespace, reaches another's through the file, or through the abstract
# socket of whatever server took the number next: another step's window
# would get its close requests. A script's displays are therefore its own:
# started in a network namespace of the script's (with loopback up) and with
# a /tmp/.X11-unix of its own (a tmpfs in a mount namespace of its own, or a
# chroot's own /tmp), where no other step's client can reach them, nor its
# own clients another step's server. The guest of tests/e2e/run is a machine
# of its own, which says so by setting session_machine=own.
session_machine=

# True when the X servers that this process starts are its own: it runs in
# the network namespace that enter_own_displays (or tests/lib/namespace.bash,
# or tests/debian13/run) made for them, and /tmp/.X11-unix is a mount of its
# own there.
has_own_displays()
{
    [[ $session_machine == own ]] && return 0
    [[ -n ${CUELANTERN_OWN_DISPLAYS:-} && $(readlink /proc/self/ns/net) == "$CUELANTERN_OWN_DISPLAYS" ]] &&
        mountpoint -q /tmp/.X11-unix
}

# Notes the process's network namespace as its displays' own, for it and what it starts.
mark_own_displays()
{
    CUELANTERN_OWN_DISPLAYS=$(readlink /proc/self/ns/net)
    export CUELANTERN_OWN_DISPLAYS
}

# Gives the process a /tmp/.X11-unix of its own; in a mount namespace of its own.
own_x11_socket_folder()
{
    [[ -d /tmp/.X11-unix ]] || mkdir -m 1777 /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
}

# Runs the script again in network and mount namespaces of its own, unless
# its displays are its own already. What still needs the machine's network
# (a download) runs through in_outer_network. Call it once the script has
# installed what it needs. Runs as root.
enter_own_displays() # "$@" of the script
{
    has_own_displays && return 0

    # The same process, once in its new namespaces, goes on below.
    if [[ ${CUELANTERN_ENTERING_DISPLAYS:-} != "$$" ]]; then
        ((EUID == 0)) || { echo "$0: needs root for namespaces of its own" >&2; exit 2; }
        "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ensure-packages" iproute2 util-linux
        # The network namespace it was started in stays reachable by this
        # descriptor, which the new namespaces' process inherits.
        local outer
        exec {outer}</proc/self/ns/net
        CUELANTERN_ENTERING_DISPLAYS=$$ CUELANTERN_OUTER_NETWORK=/proc/self/fd/$outer \
            exec unshare --net --mount --propagation private "$0" "$@"
    fi

    unset CUELANTERN_ENTERING_DISPLAYS
    own_x11_socket_folder
    ip link set lo up
    mark_own_displays
}

# Runs COMMAND in the network namespace that the script was started in, for
# a download.
in_outer_network() # COMMAND...
{
    if [[ -n ${CUELANTERN_OUTER_NETWORK:-} ]]; then
        nsenter --net="$CUELANTERN_OUTER_NETWORK" "$@"
    else
        "$@"
    fi
}

# Starts Xvfb on a free display, with no window manager, keeping its files in
# folder $1, and exports DISPLAY; sets display_pid. Fails when the display does
# not accept clients within $2 seconds, or would not be the script's own
# (see enter_own_displays). Its screen is 1280 x 1024 unless $3 says
# otherwise (WIDTHxHEIGHT).
start_display() # FOLDER LIMIT [SIZE]
{
    if ! has_own_displays; then
        echo "$0 would share its display with every step in its network namespace: it starts none outside namespaces of its own (enter_own_displays)" >&2
        return 1
    fi

    # -displayfd makes the server pick a free display and write its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${3:-1280x1024}x24" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    display_pid=$!
    [[ -z $harness_register ]] || started "$display_pid"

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
    [[ -z $harness_register ]] || started "$openbox_pid"
}

# A display of its own with a screen of SIZE (WIDTHxHEIGHT) and openbox on it,
# its files in FOLDER, for a check that is about the screen; sets what
# start_display and start_openbox set. Fails when either is not up in 20 s.
start_screen() # FOLDER SIZE
{
    start_display "$1" 20 "$2" || { echo "no display" >&2; return 1; }
    start_window_manager "$1" 20
}

# Starts Xvfb on a free display, with openbox on it, and exports DISPLAY;
# fails when either is not up within $1 seconds (default 20).
start_session()
{
    local limit=${1:-20}
    # In the harness's work folder when there is one, so that it goes with it
    # even when a check started the session.
    session_dir=$(mktemp -d "${work:-${TMPDIR:-/tmp}}/session.XXXXXX")

    local display_started=0
    start_display "$session_dir" "$limit" || display_started=$?
    session_pids+=("$display_pid")
    ((display_started == 0)) || return 1
    start_window_manager "$session_dir" "$limit"
}

# Starts openbox on $DISPLAY, its files in FOLDER, and waits until it takes
# windows on; sets openbox_pid, and adds each openbox it started to
# session_pids. Fails when it has not within LIMIT seconds.
start_window_manager() # FOLDER LIMIT
{
    local deadline=$((SECONDS + $2))
    start_openbox "$1"
    session_pids+=("$openbox_pid")

    # openbox that ends at once, while the display takes clients (it was seen
    # not to open it on a busy machine), is started again, twice at most: the
    # window manager is not what the tests test.
    local starts=1
    until wmctrl -m >/dev/null 2>&1; do
        if has_ended "$openbox_pid" && ((starts < 3)) && xprop -root >/dev/null 2>&1; then
            echo "openbox ended at once, started again: $(tr '\n' ' ' <"$1/openbox.log")" >&2
            start_openbox "$1"
            session_pids+=("$openbox_pid")
            starts=$((starts + 1))
        fi
        if ((SECONDS >= deadline)); then
            echo "openbox did not start ($starts starts):" >&2
            cat "$1/openbox.log" >&2
            return 1
        fi
        sleep 0.1
    done

    # openbox answers wmctrl before it takes windows on, and under emulation a
    # window shown in that time was seen never to be mapped at all: show probe
    # windows, one every two seconds, until it has framed one, then close it.
    local probe probes=()
    deadline=$((SECONDS + $2))

    until has_client_windows; do
        if ((SECONDS >= deadline)); then
            kill "${probes[@]}" 2>/dev/null || true
            echo "openbox took no window on within $2 s:" >&2
            cat "$1/openbox.log" >&2
            return 1
        fi

        xmessage -timeout "$2" probe >/dev/null 2>&1 &
        probes+=($!)
        wait_until 2 has_client_windows || true
    done

    for probe in "${probes[@]}"; do
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
    done

    wait_until "$2" eval '! has_client_windows'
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

# The CPU time of process $1 (utime + stime of all its threads), in clock ticks.
cpu_ticks() # PID
{
    local stat fields
    stat=$(<"/proc/$1/stat")
    read -r -a fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

# The context switches of all threads of process $1: each one is a thread
# going to sleep or being woken.
context_switches() # PID
{
    cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }'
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

# No pixel of PICTURE differs from OTHER; otherwise both, as NAME-LABEL.png
# and NAME-OTHER_LABEL.png, and a picture of where they differ, as
# NAME-difference.png, are kept in folder OUT, and the check fails.
expect_same_picture() # NAME PICTURE LABEL OTHER OTHER_LABEL OUT
{
    local differing
    differing=$(/usr/bin/compare -metric AE "$2" "$4" "$work/$1-difference.png" 2>&1) || true
    [[ $differing != 0 ]] || return 0

    mkdir -p "$6"
    cp "$2" "$6/$1-$3.png"
    cp "$4" "$6/$1-$5.png" 2>/dev/null || true
    cp "$work/$1-difference.png" "$6/$1-difference.png" 2>/dev/null || true
    fail "$differing pixels differ (pictures in $6)"
}

#===============================================================================
# The program's own window with a fake MIDI input (tests/tools/WindowHarness)
# and the facts of its face (tests/tools/FacePainter --facts). The harness takes
# one command a line and answers each with one line (see WindowHarness.cpp),
# through two named pipes in $work, so that one harness can serve several
# checks; one runs at a time. Every read has a time limit. A check with MIDI
# in the real window:
#
#   start_window_harness "$build_dir/tests/tools/WindowHarness"
#   heard "window "                                # its window is on screen
#   hold_at 0 sent send "$(show_control_go 7)"     # ... and shows the Go at rest

# Reads the face's colours and the flash's timing, as the monitor's code has
# them, into the array fact: fact[flash_ticks], fact[background], fact[text_0]...
read_facts() # PAINTER_COMMAND...
{
    local facts
    facts=$("$@" --facts) || fail "no facts from $*"
    facts_from <<<"$facts"
}

# The same from a file that FacePainter --facts wrote, where the painter
# can't run (the guest has them from the host).
read_facts_file() # FILE
{
    [[ -s $1 ]] || fail "no facts in $1"
    facts_from <"$1"
}

# Reads the NAME=VALUE lines on standard input into the array fact.
facts_from()
{
    local key value
    declare -gA fact=()

    while IFS='=' read -r key value; do
        # shellcheck disable=SC2034  # for the scripts that source this
        fact[$key]=$value
    done
}

# Starts the harness (COMMAND..., a launcher and the harness program); its
# exit status is left in $work/harness.status.
start_window_harness() # COMMAND...
{
    rm -f "$work/to-harness" "$work/from-harness" "$work/harness.status"
    mkfifo "$work/to-harness" "$work/from-harness"
    {
        local status=0
        "$@" <"$work/to-harness" >"$work/from-harness" 2>"$work/harness.log" || status=$?
        echo "$status" >"$work/harness.status"
    } &
    started $!
    exec {to_harness}>"$work/to-harness" {from_harness}<"$work/from-harness"
}

tell() # COMMAND...
{
    echo "$*" >&"$to_harness"
}

# The harness's next line must start with WORDS, and go on with REST when
# given; what follows WORDS is kept in $work/said-WORDS (so "window " leaves
# the window's id in $work/said-window).
heard() # WORDS [REST]
{
    local line
    read -r -t 30 line <&"$from_harness" || fail "no '$1' from the harness within 30 s: $(cat "$work/harness.log")"
    [[ $line == "$1"* ]] || fail "expected '$1' from the harness, got '$line'"
    echo "${line#"$1"}" >"$work/said-${1%% *}"
    [[ -z ${2:-} || ${line#"$1"} == "$2" ]] || fail "'$1' followed by '${line#"$1"}', not '$2'"
}

# Holds the flash once its countdown reads N, after COMMAND (which the
# harness answers with ANSWER) has set it going, and waits for that frame.
hold_at() # N ANSWER COMMAND...
{
    tell hold "$1"
    heard "hold $1"
    tell "${@:3}"
    heard "$2"
    heard "held $1"
}

# Closes the harness's window, as a close request does, and expects the
# harness to end cleanly.
close_window_harness()
{
    tell close
    heard closed
    harness_ends
}

# After "close", or the end of its input, the harness ends by itself.
harness_ends()
{
    wait_until 10 test -s "$work/harness.status" || fail "the harness did not end within 10 s"
    [[ $(<"$work/harness.status") == 0 ]] || fail "the harness did not end cleanly: $(cat "$work/harness.log")"
}
