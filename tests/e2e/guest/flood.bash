# A flood: notes and clock as fast as amidi can push them into one port, for
# 30 s, while Go messages with rising cue numbers come in through another;
# then the program quits cleanly when asked. Small chunks, so that the count
# of chunks sent gives the rate. Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # shots and the rest are the runner's

# Go messages into the flood for 30 s.
flashes_in_flood()
{
    local cue=1000 shown=0 missed=0
    while (($(ms_since "$flood_start") < 30000)); do
        cue=$((cue + 1))
        if send_and_follow hw:0,2 "$(show_control_go "$cue")" 15; then
            shown=$((shown + 1))
            ! shot_to "$shots/flood-$cue.xwd" || shot "flood:$cue" "$shots/flood-$cue.xwd"
        else
            missed=$((missed + 1))
        fi
    done
    figure flood-rss-kb "start $rss_start, end $(rss_kb)"
    ((missed == 0 && shown > 0)) || fail "$missed of $((shown + missed)) Go messages in the flood showed no flash"
    echo "$shown Go messages mixed into the flood, each flashed"
}

quits_cleanly()
{
    close_app
    [[ $program_rc == 0 && -s $(settings_of "$program_home") ]] ||
        fail "exit code $program_rc, settings: $(cat "$(settings_of "$program_home")" 2>&1)"
    echo "exit code 0, placement saved"
}

program_running || return 0
make_flood
flood_size=$(stat -c %s "$flood")
(
    n=0
    trap 'echo "$n" >/tmp/flood.count; exit 0' TERM
    while :; do amidi -p hw:0,1 -s "$flood"; n=$((n + 1)); done
) &
flood_pid=$!
started "$flood_pid"
flood_start=$(now)
rss_start=$(rss_kb)

# 30 s, and the last Go's FlashWatch and flash.
check flood-flashes 120 flashes_in_flood
kill -TERM "$flood_pid"
wait "$flood_pid" 2>/dev/null || true
flood_ms=$(ms_since "$flood_start")
passes=$(cat /tmp/flood.count 2>/dev/null || echo 0)
figure flood-seconds "$((flood_ms / 1000))"
figure flood-rate "$((passes * flood_size * 1000 / flood_ms)) bytes/s ($((passes * flood_size * 1000 / 2 / flood_ms)) notes+clock messages/s)"
figure flood-kernel-drops "$(kernel_drops)"

# The close waits 60 s at most.
check quit-after-flood 90 quits_cleanly
