# Cues over the network: qmidinet, without its GUI and without a display,
# turns ipMIDI (UDP multicast to 225.0.0.37, UDP port 21928 for the first
# network port, 21929 for the second) into ALSA sequencer ports, which the
# program opens as they appear. A Go sent as one datagram into each network
# port (tests/e2e/IpMidi) must reach the face, and nothing may go back out to
# the group: a listener there must hear the datagrams sent and no more. The
# guest's only interface is loopback, so multicast is turned on there.
# Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154,SC2034  # IPMIDI and the rest are the runner's, CONNECTIONS the library's

readonly NETWORK_PORTS=(21928 21929)

# qmidinet's ALSA port N carries network port N + 1.
network_inputs_open()
{
    local i
    QMIDINET_CLIENT=$(client_named QmidiNet)
    [[ -n $QMIDINET_CLIENT ]] || return 1
    CONNECTIONS=$(aconnect -l)
    for i in "${!NETWORK_PORTS[@]}"; do subscribed "$QMIDINET_CLIENT:$i" || return 1; done
}

network_inputs_opened()
{
    wait_until 30 network_inputs_open ||
        fail "qmidinet's client '${QMIDINET_CLIENT:-none}' not subscribed to on all ${#NETWORK_PORTS[@]} ports within 30 s: $(tr '\n' ' ' <"$RESULTS/qmidinet.log")"
    echo "qmidinet's ${#NETWORK_PORTS[@]} ports (client $QMIDINET_CLIENT) subscribed to $(ms_since "$qmidinet_start") ms after it was started"
}

listener_ready()
{
    wait_until 30 grep -qx ready /tmp/ipmidi.heard || fail "the ipMIDI listener is not ready: $(cat /tmp/ipmidi.heard)"
    echo "listening on the group's ports ${NETWORK_PORTS[*]}"
}

group_heard_only_sent()
{
    [[ $(cat /tmp/ipmidi.heard) == "$(printf '%s\n' "${sent[@]}")" ]] ||
        fail "the group carried: $(tr '\n' ';' </tmp/ipmidi.heard), want: $(printf '%s;' "${sent[@]}")"
    echo "the group carried the ${#NETWORK_PORTS[@]} Go messages sent and nothing else"
}

program_running || return 0
qmidinet_start=$(now)
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo
HOME=$(mktemp -d /tmp/home.XXXXXX) env -u DISPLAY \
    qmidinet --no-gui --num-ports=${#NETWORK_PORTS[@]} --interface=lo >"$RESULTS/qmidinet.log" 2>&1 &
qmidinet_pid=$!
started "$qmidinet_pid"
# Both bind the group's ports with address reuse, so they start side by side.
"$IPMIDI" listen "${NETWORK_PORTS[@]}" >/tmp/ipmidi.heard 2>&1 &
listener_pid=$!
started "$listener_pid"

check network-inputs-open 60 network_inputs_opened
check network-listener-ready 40 listener_ready
sent=(ready)
for i in "${!NETWORK_PORTS[@]}"; do
    cue=$((3001 + i))
    go_shown "network-port-$((i + 1))" "$cue" "$IPMIDI" send "${NETWORK_PORTS[i]}"
    sent+=("${NETWORK_PORTS[i]} $(show_control_go "$cue")")
done
# An echo would have followed each Go at once, long before its flash ended.
kill "$listener_pid" "$qmidinet_pid"
wait "$listener_pid" "$qmidinet_pid" 2>/dev/null || true
check network-sends-nothing 30 group_heard_only_sent
