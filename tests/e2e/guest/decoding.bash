# Decoding, port by port: each message of the end-to-end table (the host
# gives it with the decoder's verdict on each) into the next virtual port;
# those that carry MIDI Show Control flash the face, the others leave it as
# the one before left it. And another program listening beside the program
# hears everything. Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # ports and the rest are the runner's

# A send and its flash: FlashWatch ready within 30 s, the flash within 30 s.
flash_check_limit=90

# Another program listening to the same port as the program, as a synth does,
# hears every note, and the sender is not held up. A subscriber that will not
# take an event (a client's event filter) makes the kernel report an error to
# a sender of direct events, and snd-virmidi then stops passing on the rest of
# what was written to it.
notes_heard() { (($(grep -c 'Note o' "$1") >= $2)); }   # LOG COUNT

beside_another_listener()
{
    local heard=$work/listener.log source begun took
    source=$(client_number "Virtual Raw MIDI 0-0"):0
    stdbuf -oL aseqdump -p "$source" >"$heard" 2>&1 &
    started $!
    wait_until 30 grep -q 'Waiting for data' "$heard" || fail "aseqdump did not start on $source: $(cat "$heard")"
    begun=$(now)
    timeout 30 amidi -p "${ports[0]}" -S "90 3C 64 80 3C 00 90 3E 64 80 3E 00" || fail "amidi did not return within 30 s"
    took=$(ms_since "$begun")
    wait_until 10 notes_heard "$heard" 4 ||
        fail "aseqdump on $source heard $(grep -c 'Note o' "$heard") of 4 notes (amidi took $took ms)"
    echo "aseqdump on $source heard all 4 notes; amidi took $took ms"
}

program_running || return 0
index=0
while IFS='|' read -r case_name bytes accepted; do
    port=${ports[index % ${#ports[@]}]}
    index=$((index + 1))
    if [[ $accepted == yes ]]; then
        check "flash-$case_name" "$flash_check_limit" decoded "$port" "$bytes"
    else
        check "no-flash-$case_name" "$flash_check_limit" not_decoded "$port" "$bytes"
    fi
    shoot "$case_name"
done <"$results/cases"
check other-listener-hears-all 90 beside_another_listener
