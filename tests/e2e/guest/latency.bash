# Latency: twenty Go messages with random cue numbers, at random moments,
# each timed from the send to the first green frame. Sourced by
# tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # ports and the rest are the runner's

go_timed() # PORT CUE
{
    send_and_follow "$1" "$(show_control_go "$2")" || fail "no flash for cue $2"
    keep_times
    echo "cue $2 into $1 flashed $latency_ms ms after amidi returned"
}

program_running || return 0
for i in $(seq 1 20); do
    cue=$((RANDOM % 900 + 100))
    # At a random moment within two of the program's 50 ms ticks.
    sleep "0.0$((RANDOM % 10))"
    # FlashWatch ready within 30 s, the flash within 30 s.
    check "latency-message-$i" 90 go_timed "${ports[i % 4]}" "$cue"
done
shoot last-latency "$cue"
