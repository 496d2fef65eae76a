# Cues over the network: qmidinet, without its GUI and without a display,
# turns ipMIDI (UDP multicast to 225.0.0.37, UDP port 21928 for the first
# network port, 21929 for the second) into ALSA sequencer ports, which the
# program opens as they appear. A Go sent as one datagram into each network
# port (tests/e2e/IpMidi) must reach the face, and nothing may go back out to
# the group: a listener there must hear the datagrams sent and no more. The
# guest's only interface is loopback, so multicast is turned on there.
# Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154,SC2034  # ipmidi and the rest are the runner's, connections the library's

network_ports=(21928 21929)

# qmidinet's ALSA port N carries network port N + 1.
network_inputs_open()
{
    local i
    qmidinet_client=$(client_named QmidiNet)
    [[ -n $qmidinet_client ]] || return 1
    connections=$(aconnect -l)
    for i in "${!network_ports[@]}"; do subscribed "$qmidinet_client:$i" || return 1; done
}

network_inputs_opened()
{
    wait_until 30 network_inputs_open ||
        fail "qmidinet's client '${qmidinet_client:-none}' not subscribed to on all ${#network_ports[@]} ports within 30 s: $(tr '\n' ' ' <"$results/qmidinet.log")"
    echo "qmidinet's ${#network_ports[@]} ports (client $qmidinet_client) subscribed to $(ms_since "$qmidinet_start") ms after it was started"
}

listener_ready()
{
    wait_until 30 grep -qx ready /tmp/ipmidi.heard || fail "the ipMIDI listener is not ready: $(cat /tmp/ipmidi.heard)"
    echo "listening on the group's ports ${network_ports[*]}"
}

group_heard_only_sent()
{
    [[ $(cat /tmp/ipmidi.heard) == "$(printf '%s\n' "${sent[@]}")" ]] ||
        fail "the group carried: $(tr '\n' ';' </tmp/ipmidi.heard), want: $(printf '%s;' "${sent[@]}")"
    echo "the group carried the ${#network_ports[@]} Go messages sent and nothing else"
}

program_running || return 0
qmidinet_start=$(now)
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo
HOME=$(mktemp -d /tmp/home.XXXXXX) env -u DISPLAY \
    qmidinet --no-gui --num-ports=${#network_ports[@]} --interface=lo >"$results/qmidinet.log" 2>&1 &
qmidinet_pid=$!
started "$qmidinet_pid"
# Both bind the group's ports with address reuse, so they start side by side.
"$ipmidi" listen "${network_ports[@]}" >/tmp/ipmidi.heard 2>&1 &
listener_pid=$!
started "$listener_pid"

check network-inputs-open 60 network_inputs_opened
check network-listener-ready 40 listener_ready
sent=(ready)
for i in "${!network_ports[@]}"; do
    cue=$((3001 + i))
    go_shown "network-port-$((i + 1))" "$cue" "$ipmidi" send "${network_ports[i]}"
    sent+=("${network_ports[i]} $(show_control_go "$cue")")
done
# An echo would have followed each Go at once, long before its flash ended.
kill "$listener_pid" "$qmidinet_pid"
wait "$listener_pid" "$qmidinet_pid" 2>/dev/null || true
check network-sends-nothing 30 group_heard_only_sent
