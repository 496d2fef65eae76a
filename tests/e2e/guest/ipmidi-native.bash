# ipMIDI natively, with the running program: ipMIDI from qmidinet reaches the face
# natively. qmidinet runs in a network namespace of its own, joined to the
# program's by a veth pair made only now, long after the program started, so
# that the program must join the group on an interface that came up later. A
# Go played into qmidinet's ALSA port (by aplaymidi, whose own port no one
# can subscribe to) goes out of qmidinet as ipMIDI over the veth pair and
# must reach the face; qmidinet's ALSA port, which the program also listens
# to, must carry nothing the while: the Go came over the network, natively.
# Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # the runner's names

qmidinet_side=qmidinet-side native_display_address=192.0.2.1 native_qmidinet_address=192.0.2.2

# A MIDI file of one track whose one event is the System Exclusive message
# of the hex bytes (F0 ... F7, fewer than 128 bytes after the F0, which the
# file counts).
midi_file_of() # FILE F0 HEX... F7
{
    local file=$1 data=("${@:3}")
    local track=(00 F0 "$(printf '%02X' "${#data[@]}")" "${data[@]}" 00 FF 2F 00)
    local bytes=(4D 54 68 64 00 00 00 06 00 00 00 01 00 60
                 4D 54 72 6B 00 00 00 "$(printf '%02X' "${#track[@]}")" "${track[@]}")
    # shellcheck disable=SC2059  # the format is the bytes
    printf "$(printf '\\x%s' "${bytes[@]}")" >"$file"
}

play_into_qmidinet() # HEX...
{
    midi_file_of /tmp/native-go.mid "$@"
    aplaymidi -p "$qmidinet_client:0" /tmp/native-go.mid
}

# The veth pair and qmidinet on its far side; run in the section's own shell,
# which ends what it starts.
qmidinet_side_up()
{
    modprobe veth &&
        ip netns add "$qmidinet_side" &&
        ip link add display0 type veth peer name qmidinet0 netns "$qmidinet_side" &&
        ip addr add "$native_display_address/24" dev display0 &&
        ip link set display0 multicast on up &&
        ip netns exec "$qmidinet_side" ip addr add "$native_qmidinet_address/24" dev qmidinet0 &&
        ip netns exec "$qmidinet_side" ip link set qmidinet0 multicast on up &&
        ip netns exec "$qmidinet_side" ip route add 224.0.0.0/4 dev qmidinet0 || return 1
    HOME=$(mktemp -d /tmp/home.XXXXXX) ip netns exec "$qmidinet_side" env -u DISPLAY \
        qmidinet --no-gui --num-ports=1 --interface=qmidinet0 >"$results/qmidinet-native.log" 2>&1 &
    native_qmidinet_pid=$!
    started "$native_qmidinet_pid"
}

network_input_open()
{
    qmidinet_client=$(client_named QmidiNet)
    [[ -n $qmidinet_client ]] && subscribed_now "$qmidinet_client:0"
}

native_side_ready()
{
    ((native_side_status == 0)) ||
        fail "could not make the veth pair to qmidinet's namespace: $(tr '\n' ' ' <"$results/ipmidi-native-side.log")"
    wait_until 30 network_input_open ||
        fail "qmidinet's client '${qmidinet_client:-none}' is not subscribed to within 30 s: $(tr '\n' ' ' <"$results/qmidinet-native.log")"
    echo "qmidinet in a namespace of its own over a veth pair made $(ms_since "$native_start") ms ago, client $qmidinet_client subscribed to"
}

dump_ready()
{
    wait_until 10 grep -q Waiting /tmp/qmidinet-alsa.dump || fail "aseqdump did not start: $(cat /tmp/qmidinet-alsa.dump)"
    echo "aseqdump listens on qmidinet's ALSA port $qmidinet_client:0"
}

qmidinet_port_silent()
{
    grep -q Waiting /tmp/qmidinet-alsa.dump || fail "aseqdump's record is gone: $(cat /tmp/qmidinet-alsa.dump)"
    ! grep -qi "exclusive" /tmp/qmidinet-alsa.dump ||
        fail "qmidinet's ALSA port carried the Go too: $(tr '\n' ';' </tmp/qmidinet-alsa.dump)"
    echo "qmidinet's ALSA port carried nothing: the Go came natively over the veth pair"
}

program_running || return 0
native_start=$(now)
native_side_status=0
qmidinet_side_up 2>"$results/ipmidi-native-side.log" || native_side_status=$?
check ipmidi-native-side-up 60 native_side_ready
# What comes out of qmidinet's ALSA port, as the program hears it there, a
# line as soon as it comes.
qmidinet_client=$(client_named QmidiNet)
stdbuf -oL aseqdump -p "${qmidinet_client:-QmidiNet}:0" >/tmp/qmidinet-alsa.dump 2>&1 &
native_dump_pid=$!
started "$native_dump_pid"
check ipmidi-native-dump-ready 20 dump_ready
go_shown ipmidi-native 3101 play_into_qmidinet
kill "$native_dump_pid" "${native_qmidinet_pid:-}" 2>/dev/null || true
wait "$native_dump_pid" "${native_qmidinet_pid:-}" 2>/dev/null || true
check ipmidi-native-not-through-alsa 30 qmidinet_port_silent
ip netns delete "$qmidinet_side" || true
