# Inputs that come and go: a sequencer client made after the program started
# (tests/e2e/MidiSender), removed, and made again with the same port name:
# once under its old client number, the lowest free one, and once under a new
# number, while a client without ports holds the old one. Each time the
# program must subscribe to it, show a Go sent through it, and drop its own
# port for the one that went. Then bursts of ordinary events, some while the
# program is stopped, each followed by a Go that must reach the face.
# Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # midi_sender and the rest are the runner's

sender_name=Cue-Sender

# MidiSender's answer, the program's port gone within 20 s, and a margin.
sender_check_limit=120

# Has MidiSender do COMMAND; fails, saying why on stderr, when it does not
# answer "ok" in time. Through the sender's pipes, which every check shares.
sender() # COMMAND [ARGUMENTS...]
{
    local reply
    echo "$*" >&"$sender_to"
    read -t "${sender_limit:-60}" -r reply <&"$sender_from" || reply="no answer within ${sender_limit:-60} s"
    [[ $reply == ok ]] || { echo "MidiSender $1: $reply" >&2; return 1; }
}

# The program's own ports named NAME, one line each: the port number, then
# the sources connected to it. aconnect pads short port names with spaces.
own_ports_named() # NAME
{
    aconnect -l | awk -v self="client ${program_client:-x}:" -v want="$1" '
        function flush() { if (p != "") print p; p = "" }
        /^client/ { flush(); mine = index($0, self) == 1; next }
        mine && /^ +[0-9]+ / {
          flush()
          name = substr($0, index($0, "\047") + 1)
          sub(/ *\047$/, "", name)
          if (name == want) p = $1
          next
        }
        mine && p != "" && /Connected From:/ { sub(/.*Connected From: */, ""); p = p " " $0 }
        END { flush() }'
}

no_own_port_named() { [[ -z $(own_ports_named "$1") ]]; }   # NAME

sender_client() { client_named "$sender_name"; }

subscribed_or_not() { subscribed_now "$(sender_client):0" && echo yes || echo no; }

# Opens the sender and waits for the program to subscribe to it. Sets
# opened_client and subscribe_ms; fails saying why after LIMIT seconds.
open_sender() # LIMIT
{
    local begun
    sender open "$sender_name" || fail "MidiSender could not open its port"
    begun=$(now)
    opened_client=$(sender_client)
    [[ -n $opened_client ]] || fail "no client named $sender_name"
    wait_until "$1" subscribed_now "$opened_client:0" ||
        fail "client $opened_client (the first was ${first_client:-none}) not subscribed to within $1 s"
    subscribe_ms=$(ms_since "$begun")
    figure watch-subscribe-ms "$subscribe_ms"
}

# The sender is closed, and the program deletes its port for it.
sender_gone()
{
    local client begun
    client=$(sender_client)
    [[ -n $(own_ports_named "$sender_name") ]] || { sender close || true; fail "the program had no port for client ${client:-none}"; }
    sender close || fail "MidiSender could not close"
    begun=$(now)
    wait_until 20 no_own_port_named "$sender_name" ||
        fail "client ${client:-none} removed, and the program kept its port for it: '$(own_ports_named "$sender_name" | tr '\n' ';')'"
    figure watch-release-ms "$(ms_since "$begun")"
    echo "port for ${client:-none}:0 deleted $(ms_since "$begun") ms after its client went"
}

appears()
{
    open_sender 20
    echo "client $opened_client made after start-up, subscribed to after $subscribe_ms ms"
}

returns_same_number()
{
    open_sender 20
    [[ $opened_client == "$first_client" ]] || fail "client $opened_client, was $first_client"
    echo "client $opened_client again, subscribed to after $subscribe_ms ms"
}

returns_new_number()
{
    open_sender 20
    [[ $opened_client != "$first_client" && $(own_ports_named "$sender_name") =~ ^[0-9]+\ $opened_client:0$ ]] ||
        fail "client $opened_client (was $first_client), the program's ports of that name: $(own_ports_named "$sender_name" | tr '\n' ';')"
    echo "client $opened_client (was $first_client), subscribed to after $subscribe_ms ms, the program's only port of that name"
}

# The sender's port is deleted and made again after DELAY seconds.
returns_after() # DELAY
{
    local begun client took
    client=$(sender_client)
    begun=$(now)
    { sender reopen "$1" && [[ $(sender_client) == "$client" ]] && wait_until 20 subscribed_now "$client:0"; } ||
        fail "port $client:0 deleted and made again after $1 s: now client '$(sender_client)', subscribed: $(subscribed_or_not)"
    took=$(ms_since "$begun")
    figure watch-returns-ms "$took"
    echo "port $client:0 deleted and made again after $1 s, subscribed to again $took ms after the deletion"
}

foreign_pointer_sent()
{
    sender usrsysex "$(show_control_go 4000)" || fail "MidiSender could not send the event"
    echo "a System Exclusive event pointing into client $(sender_client)'s memory, sent"
}

still_running()
{
    has_ended "$program_pid" || { echo "pid $program_pid"; return 0; }
    read_exit_status
    fail "the program ended with exit status $program_rc"
}

# A burst of 3000 while the program is stopped for 3 s: past 2000 events the
# pool overflows, and the kernel empties it at the program's next read.
stopped_for() # SECONDS COMMAND...
{
    local rc=0 waker
    kill -STOP "$program_pid"
    ( sleep "$1"; kill -CONT "$program_pid" ) &
    waker=$!
    "${@:2}" || rc=$?
    wait "$waker"
    return "$rc"
}

program_running || return 0
# The sender at the lowest priority, as the flood's: its bursts at full speed
# would otherwise take the guest's two cores from the program's reader, and a
# pool that overflows while the reader waits its turn is emptied by the kernel
# at the next read, a Go already queued behind the sender's retries with it.
coproc sender_coproc { exec nice -n 19 "$midi_sender"; }
# bash unsets sender_coproc_PID once it has reaped the coprocess, which may
# be before the end of this section asks for it.
midi_sender_pid=$sender_coproc_PID
started "$midi_sender_pid"
# Copies that the checks' subshells keep: bash closes a coprocess's own there.
exec {sender_to}>&"${sender_coproc[1]}" {sender_from}<&"${sender_coproc[0]}"

check input-appears "$sender_check_limit" appears
first_client=$(sender_client)
first_client=${first_client:-none}
go_shown appeared 2001 sender send

check input-vanishes "$sender_check_limit" sender_gone

check returns-same-number "$sender_check_limit" returns_same_number
go_shown same-number 2002 sender send
check same-number-vanishes "$sender_check_limit" sender_gone

sender hold || true
check returns-new-number "$sender_check_limit" returns_new_number
go_shown new-number 2003 sender send

# The port is deleted and made again, at once and after 0.2 s: the same client
# and port number, so the list of inputs looks the same before and after, but
# the connection to the old port is gone. The program must connect again.
cue=2010
for delay in 0 0.2; do
    cue=$((cue + 1))
    check "returns-after-${delay}s" "$sender_check_limit" returns_after "$delay"
    go_shown "after-${delay}s" "$cue" sender send
done

# A System Exclusive event from another client that carries no bytes but
# points into that client's memory (a user pointer, which the kernel passes
# on as it is): the program must not read it, and the Go behind it shows.
check foreign-sysex-pointer "$sender_check_limit" foreign_pointer_sent
cue=$((cue + 1))
go_shown foreign-sysex-pointer "$cue" sender send
check still-running-after-foreign-pointer 30 still_running
# The checks after this one need a program to watch.
if has_ended "$program_pid" && program_running; then
    wait_until 60 subscribed_now "$(sender_client):0" || true
fi

# Bursts of ordinary events written back to back, as a MIDI panic, a
# sequencer or a dump does, each followed by a Go that must reach the face.
for count in 300 2048 20000; do
    cue=$((cue + 1))
    go_limit=180 sender_limit=180 go_shown "burst-$count" "$cue" sender burst "$count"
done
figure burst-kernel-drops "$(kernel_drops)"
sed -n '/"Cuelantern"/,/^Client/p' /proc/asound/seq/clients >"$results/seq-client.txt" || true

# A Go, then 1500 ordinary events behind it, while the program is stopped, as
# a busy machine stops it for a moment: the input pool holds them all and the
# Go. (Past the pool's 2000 events the kernel empties it at the next read, a
# Go already waiting in it too: docs/midi-inputs.md says so.)
cue=$((cue + 1))
drops_before=$(kernel_drops)
go_limit=30 sender_limit=120 go_shown overflow-while-stopped "$cue" while_stopped sender trail 1500
figure overflow-kernel-drops "$(($(kernel_drops) - drops_before))"

# A sender that writes again what a full pool refused gets its Go through,
# and the program, having lost the rest, must show it.
cue=$((cue + 1))
go_limit=60 sender_limit=120 go_shown burst-overflowing-while-stopped "$cue" stopped_for 3 sender burst 3000

check new-number-vanishes "$sender_check_limit" sender_gone
sender release || true
exec {sender_to}>&- {sender_from}<&-
kill "$midi_sender_pid" 2>/dev/null || true
wait "$midi_sender_pid" 2>/dev/null || true

# An input opened at start-up is still heard after all this.
go_shown start-up-input 2004 amidi_send hw:0,0
