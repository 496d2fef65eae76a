# The guest's section "ipmidi-native", sourced by tests/e2e/guest-checks in
# its shell, with the running program: ipMIDI from qmidinet reaches the face
# natively. qmidinet runs in a network namespace of its own, joined to the
# program's by a veth pair made only now, long after the program started, so
# that the program must join the group on an interface that came up later. A
# Go played into qmidinet's ALSA port (by aplaymidi, whose own port no one
# can subscribe to) goes out of qmidinet as ipMIDI over the veth pair and
# must reach the face; qmidinet's ALSA port, which the program also listens
# to, must carry nothing the while: the Go came over the network, natively.

readonly QMIDINET_SIDE=qmidinet-side NATIVE_DISPLAY_ADDRESS=192.0.2.1 NATIVE_QMIDINET_ADDRESS=192.0.2.2
NATIVE_START=$(now)

# A MIDI file of one track whose one event is the System Exclusive message
# of the hex bytes (F0 ... F7, fewer than 128 bytes after the F0, which the
# file counts).
midi_file_of() {   # FILE F0 HEX... F7
  local file=$1 data=("${@:3}")
  local track=(00 F0 "$(printf '%02X' "${#data[@]}")" "${data[@]}" 00 FF 2F 00)
  local bytes=(4D 54 68 64 00 00 00 06 00 00 00 01 00 60
               4D 54 72 6B 00 00 00 "$(printf '%02X' "${#track[@]}")" "${track[@]}")
  # shellcheck disable=SC2059  # the format is the bytes
  printf "$(printf '\\x%s' "${bytes[@]}")" >"$file"
}

play_into_qmidinet() {   # HEX...
  midi_file_of /tmp/native-go.mid "$@"
  aplaymidi -p "$QMIDINET_CLIENT:0" /tmp/native-go.mid
}

qmidinet_side_up() {
  modprobe veth || { echo "modprobe veth failed" >&2; return 1; }
  if ! { ip netns add "$QMIDINET_SIDE" &&
         ip link add display0 type veth peer name qmidinet0 netns "$QMIDINET_SIDE" &&
         ip addr add "$NATIVE_DISPLAY_ADDRESS/24" dev display0 &&
         ip link set display0 multicast on up &&
         ip netns exec "$QMIDINET_SIDE" ip addr add "$NATIVE_QMIDINET_ADDRESS/24" dev qmidinet0 &&
         ip netns exec "$QMIDINET_SIDE" ip link set qmidinet0 multicast on up &&
         ip netns exec "$QMIDINET_SIDE" ip route add 224.0.0.0/4 dev qmidinet0; }; then
    echo "could not make the veth pair to qmidinet's namespace" >&2
    return 1
  fi
  HOME=$(mktemp -d /tmp/home.XXXXXX) ip netns exec "$QMIDINET_SIDE" env -u DISPLAY \
    qmidinet --no-gui --num-ports=1 --interface=qmidinet0 >"$RESULTS/qmidinet-native.log" 2>&1 &
  NATIVE_QMIDINET_PID=$!
  started "$NATIVE_QMIDINET_PID"
  wait_until 30 network_input_open ||
    { echo "qmidinet's client '${QMIDINET_CLIENT:-none}' is not subscribed to within 30 s: $(tr '\n' ' ' <"$RESULTS/qmidinet-native.log")" >&2; return 1; }
  # What comes out of qmidinet's ALSA port, as the program hears it there,
  # a line as soon as it comes.
  stdbuf -oL aseqdump -p "$QMIDINET_CLIENT:0" >/tmp/qmidinet-alsa.dump 2>&1 &
  NATIVE_DUMP_PID=$!
  started "$NATIVE_DUMP_PID"
  wait_until 10 grep -q Waiting /tmp/qmidinet-alsa.dump || { echo "aseqdump did not start: $(cat /tmp/qmidinet-alsa.dump)" >&2; return 1; }
  echo "qmidinet in a namespace of its own over a veth pair made $(ms_since "$NATIVE_START") ms ago, client $QMIDINET_CLIENT subscribed to"
}

network_input_open() {
  QMIDINET_CLIENT=$(client_named QmidiNet)
  [[ -n $QMIDINET_CLIENT ]] && subscribed_now "$QMIDINET_CLIENT:0"
}

qmidinet_port_silent() {
  kill "$NATIVE_DUMP_PID" "$NATIVE_QMIDINET_PID"
  wait "$NATIVE_DUMP_PID" "$NATIVE_QMIDINET_PID" 2>/dev/null || true
  grep -q Waiting /tmp/qmidinet-alsa.dump || { echo "aseqdump's record is gone: $(cat /tmp/qmidinet-alsa.dump)" >&2; return 1; }
  ! grep -qi "exclusive" /tmp/qmidinet-alsa.dump ||
    { echo "qmidinet's ALSA port carried the Go too: $(tr '\n' ';' </tmp/qmidinet-alsa.dump)" >&2; return 1; }
  echo "qmidinet's ALSA port carried nothing: the Go came natively over the veth pair"
}

check_here ipmidi-native-side-up 90 qmidinet_side_up
go_shown ipmidi-native 3101 play_into_qmidinet
check_here ipmidi-native-not-through-alsa 30 qmidinet_port_silent
ip netns delete "$QMIDINET_SIDE" || true
figure ipmidi-native-section-seconds "$(($(ms_since "$NATIVE_START") / 1000))"
