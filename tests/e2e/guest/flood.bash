# A flood: notes and clock as fast as amidi can push them into one port, for
# 30 s, while Go messages with rising cue numbers come in through another;
# then the program quits cleanly when asked. Small chunks, so that the count
# of chunks sent gives the rate. The flood's sender runs at the lowest
# priority: a console sends from a machine of its own, and here its busy loop
# would otherwise take the guest's cores from the program that reads it, until
# the kernel empties the program's full input pool with a Go in it. Sourced by
# tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # shots and the rest are the runner's

# Go messages into the flood for 30 s. A flash is green at the corner for
# flash_ticks - 1 ticks at least, however late the ticks come: a Go that
# FlashWatch saw no flash of, though it never looked away that long, showed
# none. A Go whose flash the watch may have missed, having looked away longer
# (on two busy cores under emulation it waits its turn too), is no verdict
# either way: its face, at rest, must show it all the same (the host compares
# it), and the next Go is followed. Every watch's longest look away is a
# figure.
flashes_in_flood()
{
    local cue=1000 shown=0 missed=() unseen=() drops
    local shortest_flash_ms=$((fact[tick_ms] * (fact[flash_ticks] - 1)))
    while (($(ms_since "$flood_start") < 30000)); do
        cue=$((cue + 1))
        drops=$(kernel_drops)
        if send_and_follow hw:0,2 "$(show_control_go "$cue")" 15; then
            shown=$((shown + 1))
            ! shot_to "$shots/flood-$cue.xwd" || shot "flood:$cue" "$shots/flood-$cue.xwd"
        elif [[ -n $watch_gap_ms ]] && ((watch_gap_ms > shortest_flash_ms)); then
            unseen+=("$cue (the watch looked away for $watch_gap_ms ms)")
            ! shot_to "$shots/flood-$cue.xwd" || shot "flood:$cue" "$shots/flood-$cue.xwd"
        else
            missed+=("$cue (the watch never looked away for more than ${watch_gap_ms:-?} ms of a flash's $shortest_flash_ms; the kernel dropped $(($(kernel_drops) - drops)) events at the program's input meanwhile)")
        fi
        [[ -z $watch_gap_ms ]] || figure flood-watch-gap-ms "$watch_gap_ms"
    done
    figure flood-rss-kb "start $rss_start, end $(rss_kb)"
    ((${#missed[@]} == 0)) ||
        fail "${#missed[@]} of $((shown + ${#missed[@]} + ${#unseen[@]})) Go messages in the flood showed no flash: ${missed[*]}"
    ((shown > 0 && shown >= ${#unseen[@]})) ||
        fail "only $shown Go messages in the flood were seen to flash; the watch could not follow ${#unseen[@]}: ${unseen[*]}"
    echo "$shown Go messages mixed into the flood, each flashed${unseen[*]:+; the watch could not follow ${#unseen[@]} more, whose faces are compared: ${unseen[*]}}"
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
    while :; do nice -n 19 amidi -p hw:0,1 -s "$flood"; n=$((n + 1)); done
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
