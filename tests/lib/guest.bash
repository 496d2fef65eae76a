# The guest's helpers, for tests/e2e/guest-checks and its sections
# (tests/e2e/guest/*.bash): the program under test and its window, its
# sequencer client and subscriptions, screenshots and their pixels, and
# following a flash with FlashWatch. Sourced after tests/lib/session.bash,
# tests/lib/show-control.bash and tests/lib/program.bash, once the runner has
# set program, results, shots, flash_watch, idle_harness, midi_sender, ipmidi, ports
# and background and read the facts.
#
# Every section is a list of checks, each a function run by check, which says
# why it failed through fail. What lives on between checks is started outside
# them: the program (program_running), the sequencer client that comes and
# goes (MidiSender), the flood. A check that starts a program of its own
# (start_app) may wait for its end with close_app as the section can.
#
# Findings go to the host in $results/results, one tab-separated line each:
# the verdicts (the session library writes them), the figures, the
# screenshots to compare, and the sections that ran.
# shellcheck disable=SC2154  # program, results and the rest are the runner's
# shellcheck disable=SC2034  # what is set here is read by the sections


# A figure for the host's summary: one value a line, several lines of the same
# NAME are one list.
figure() { printf 'figure\t%s\t%s\n' "$1" "$2" >>"$results/results"; }   # NAME VALUE

# A screenshot for the host to compare; BYTES, when given, are the message
# whose face it should be (else a label NAME:CUE stands for a Go of CUE).
shot() { printf 'shot\t%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$results/results"; }   # LABEL FILE [BYTES]

now() { echo "${EPOCHREALTIME/./}"; }                       # microseconds, no fork
ms_since() { echo $((($(now) - $1) / 1000)); }              # TIME

#--------------------------------------------------------- the program ------
# Starts COMMAND (the program by default) with a HOME of its own, so that its
# placement starts from the defaults, and waits for its window. Sets program_pid
# (the program's own process), program_home and window. Its exit status goes to
# $program_home/status, so that close_app can read it in any shell.
start_app() # [COMMAND...]
{
    (($#)) || set -- "$program"
    local keeper
    program_home=$(mktemp -d /tmp/home.XXXXXX)
    (
        HOME=$program_home "$@" >"$program_home/out.log" 2>&1 &
        echo $! >"$program_home/pid"
        rc=0
        wait $! || rc=$?
        echo "$rc" >"$program_home/status"
    ) &
    keeper=$!
    started "$keeper"
    wait_until 10 test -s "$program_home/pid" || return 1
    program_pid=$(<"$program_home/pid")
    window=
    wait_until 120 app_ready
}

# The window is found by its name and process and shows the dark face. The
# idle harness's window is replaced a few times while it is set up, so the
# search is repeated until both hold.
app_ready()
{
    window=$(windows_of "$program_pid" | head -n1)
    [[ -n $window ]] && pixel_is /tmp/probe.xwd 3 3 "$background" 2>/dev/null
}

# Reads the exit status of the program started last into program_rc, once it has
# ended (124 when it had not).
read_exit_status()
{
    program_rc=124
    wait_until 10 test -s "$program_home/status" && program_rc=$(<"$program_home/status")
}

# Close request; program_rc becomes the exit code (124 when the process outlives
# the wait of 60 s, when it is killed).
close_app()
{
    wmctrl -i -c "$window"
    if ! wait_until 60 has_ended "$program_pid"; then
        kill -9 "$program_pid"
        program_rc=124
        return
    fi
    read_exit_status
}

# The program's sequencer client number, read in /proc, in program_client.
has_client() { program_client=$(client_number Cuelantern) && [[ -n $program_client ]]; }

# The program shows its window and has a sequencer client: a program already
# running is kept, as the sections after the first ones find it with what it
# has shown. Sets what start_app sets, and program_client.
program_running()
{
    if [[ -z ${program_pid:-} ]] || has_ended "$program_pid"; then
        start_app || { verdict program-started fail "no window within the time limit: $(tail -n1 "$program_home/out.log" 2>/dev/null)"; return 1; }
    fi
    wait_until 30 has_client ||
        { verdict program-started fail "the program has no sequencer client"; return 1; }
}

# A program started just now, which has shown nothing yet: the one running is
# closed first.
fresh_program()
{
    if [[ -n ${program_pid:-} ]] && ! has_ended "$program_pid"; then close_app; fi
    program_pid=
    program_running
}

# Runs COMMAND while the program is stopped, as a busy machine stops it for a
# moment, and lets it go on however COMMAND ends.
while_stopped() # COMMAND...
{
    local rc=0
    kill -STOP "$program_pid"
    "$@" || rc=$?
    kill -CONT "$program_pid"
    return "$rc"
}

# Notes and clock, 4 KiB of them, in $flood for amidi -s: four messages
# (note on, clock, note off, clock) in every 8 bytes.
make_flood()
{
    flood=/tmp/flood.bin
    [[ -s $flood ]] || for _ in $(seq 1 512); do printf '\x90\x3c\x64\xf8\x80\x3c\x00\xf8'; done >"$flood"
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status"; }

# Events the kernel could not queue for the program because its input pool
# was full: the program then never sees them.
kernel_drops()
{
    awk '/"Cuelantern"/ { c = 1 } c && /Input pool/ { i = 1 } c && i && /Alloc failures/ { print $NF; exit }' /proc/asound/seq/clients
}

#------------------------------------------------- clients and their ports --
# Whether the program's client is subscribed to SOURCE ("client:port"), in
# the listing of `aconnect -l` in connections.
subscribed() # SOURCE
{
    awk -v src="$1" -v dst="${program_client:-x}:" '
        /^client/ { c = $2 }
        /^ +[0-9]+ / { p = c $1 }
        p == src && /Connecting To:/ && index($0, " " dst) { found = 1 }
        END { exit !found }' <<<"$connections"
}

subscribed_now() { connections=$(aconnect -l) && subscribed "$1"; }   # SOURCE

# The number of the sequencer client named NAME, read in /proc, which, unlike
# aconnect, makes no client of its own.
client_number() { awk -v name="\"$1\"" '/^Client/ && index($0, name) { print $2; exit }' /proc/asound/seq/clients; }   # NAME

# The same from aconnect's listing.
client_named() # NAME -> its client number
{
    aconnect -l | awk -v want="'$1' [" '/^client / && index($0, want) { sub(":", "", $2); print $2; exit }'
}

amidi_send() { amidi -p "$1" -S "${*:2}"; }   # PORT BYTES...

#-------------------------------------------------------------- screenshots --
# xwd writes the window's pixels after a header; with Xvfb's 24-bit visual
# each pixel is 4 bytes, least significant (blue) first.
shot_to() { picture_of "$window" "$1" 2>/dev/null; }   # FILE

# A screenshot of the window, for the host to compare with the face of a Go
# of CUE, or of the message BYTES when given. A program that has ended leaves
# no window to take, and no shot.
shoot() # NAME [CUE [BYTES]]
{
    if shot_to "$shots/$1.xwd"; then
        shot "$1${2:+:$2}" "$shots/$1.xwd" "${3:-}"
    fi
}

pixel() # FILE X Y -> "R G B"
{
    local -a h
    read -ra h < <(od -An -tu4 --endian=big -N80 "$1" | tr '\n' ' ')
    ((${#h[@]} == 20)) || return 1
    local offset=$((h[0] + h[19] * 12 + $3 * h[12] + $2 * 4))
    od -An -tu1 -j "$offset" -N3 "$1" | awk '{ print $3, $2, $1 }'
}

pixel_is() # FILE X Y "R G B", taking a fresh shot first
{
    shot_to "$1" && [[ $(pixel "$1" "$2" "$3") == "$4" ]]
}

is_green() { shot_to /tmp/green.xwd && [[ $(pixel /tmp/green.xwd 3 3) != "$background" ]]; }

#------------------------------------------------------------------ flashes --
# Run COMMAND while FlashWatch follows the window: sets green_at (the time
# of the first green frame, as now gives it), latency_ms
# (COMMAND's return to the first green frame; negative when the flash came
# before COMMAND had returned), latency_from_start_ms (from COMMAND's start),
# flash_ms (to the plain face again), green_share (opaque green share of the
# first green frame) and watch_gap_ms (the longest time between two of
# FlashWatch's looks at the window, flash or none). Fails when COMMAND fails
# (send_error then says so, with the last line it wrote to stderr) or no
# flash shows within LIMIT seconds.
follow() # LIMIT COMMAND...
{
    local limit=$1 watcher start t0 plain gap
    shift
    send_error=
    watch_gap_ms=
    rm -f /tmp/watch.ready /tmp/watch.out
    "$flash_watch" "$window" /tmp/watch.ready "$limit" "${fact[background]}" "${fact[flash]}" >/tmp/watch.out &
    watcher=$!
    wait_until 30 test -e /tmp/watch.ready || { kill "$watcher" 2>/dev/null || true; return 1; }
    start=$(now)
    if ! "$@" 2>/tmp/send.err; then
        send_error="failed: $(tail -n1 /tmp/send.err)"
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || true
        return 1
    fi
    t0=$(now)
    if ! wait "$watcher"; then
        read -r _ gap </tmp/watch.out || true
        watch_gap_ms=$((${gap:-0} / 1000))
        return 1
    fi
    read -r green_at green_share plain gap </tmp/watch.out
    watch_gap_ms=$((gap / 1000))
    latency_ms=$(((green_at - t0) / 1000))
    latency_from_start_ms=$(((green_at - start) / 1000))
    flash_ms=$(((plain - t0) / 1000))
}

send_and_follow() # PORT BYTES [LIMIT]
{
    follow "${3:-30}" amidi -p "$1" -S "$2"
}

# The latency figures of the flash that follow measured last.
keep_times()
{
    figure guest-latency-ms "$latency_ms"
    figure guest-latency-from-start-ms "$latency_from_start_ms"
    figure guest-flash-end-ms "$flash_ms"
}

# BYTES into PORT flash the face, the first green frame opaque.
decoded() # PORT BYTES
{
    send_and_follow "$1" "$2" || fail "no flash, or it did not end, after $2 into $1"
    keep_times
    awk -v s="$green_share" 'BEGIN { exit !(s > 0.8) }' || fail "first green frame only $green_share opaque green"
    echo "first green frame $(awk -v s="$green_share" 'BEGIN { printf "%.0f", s * 100 }') % opaque green, then plain again"
}

# Not MIDI Show Control: watch for three seconds that nothing flashes.
not_decoded() # PORT BYTES
{
    ! send_and_follow "$1" "$2" 3 || fail "a flash followed $2"
    echo "no flash for 3 s after $2"
}

# COMMAND flashes the face, its first green frame opaque; fails saying why.
# Sets what follow sets.
flashes() # COMMAND...   (go_limit: seconds to wait for the flash, default 15)
{
    local command="$*"
    ((${#command} <= 160)) || command="${command:0:160}..."
    if ! follow "${go_limit:-15}" "$@"; then
        [[ -z $send_error ]] || fail "$command $send_error"
        fail "no flash, or it did not end, after: $command"
    fi
    awk -v s="$green_share" 'BEGIN { exit !(s > 0.8) }' || fail "first green frame only $green_share opaque green"
}

go_flashes() # COMMAND...
{
    flashes "$@"
    echo "first green frame ${green_share} opaque green, $latency_ms ms after the send returned"
}

# A Go with cue number CUE through COMMAND: its flash is the check flash-NAME,
# and a screenshot lets the host compare the face (shows-NAME-CUE).
go_shown() # NAME CUE COMMAND...   (go_limit: seconds to wait for the flash, default 15;
           #                        sender_limit: for MidiSender's answer, default 60)
{
    local name=$1 cue=$2
    shift 2
    # FlashWatch ready within 30 s, the send, the flash, and a margin.
    # shellcheck disable=SC2046  # one argument per byte
    check "flash-$name" "$((30 + ${sender_limit:-60} + ${go_limit:-15} + 30))" go_flashes "$@" $(show_control_go "$cue")
    shoot "$name" "$cue"
}
