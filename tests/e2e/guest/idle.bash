# Idle cost, with and without the watch: the same monitor with and without
# its watch on the list of inputs (tests/tools/IdleHarness), side by side over the
# same seconds, while both wait. Figures only: in the guest they are far
# above what the host pays. Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # idle_harness and the rest are the runner's

idle_seconds=10

idle() # TICKS SWITCHES MILLISECONDS
{
    awk -v t="$1" -v c="$2" -v hz="$(getconf CLK_TCK)" -v ms="$3" \
        'BEGIN { printf "%.1f %% of one core, %.0f wake-ups/s", 100 * t / hz / (ms / 1000), c / (ms / 1000) }'
}

idle_measured()
{
    local with without ticks_with ticks_without switches_with switches_without begun idle_ms
    [[ -x $idle_harness ]] || fail "no IdleHarness at '$idle_harness'"
    start_app "$idle_harness" || fail "IdleHarness did not start with the watch"
    with=$program_pid
    start_app "$idle_harness" --without-watch || fail "IdleHarness did not start without the watch"
    without=$program_pid
    # Both at rest first: their windows shown, their first paints done.
    sleep 3
    ticks_with=$(cpu_ticks "$with") ticks_without=$(cpu_ticks "$without")
    switches_with=$(context_switches "$with") switches_without=$(context_switches "$without")
    begun=$(now)
    sleep "$idle_seconds"
    idle_ms=$(ms_since "$begun")
    ticks_with=$(($(cpu_ticks "$with") - ticks_with)) ticks_without=$(($(cpu_ticks "$without") - ticks_without))
    switches_with=$(($(context_switches "$with") - switches_with))
    switches_without=$(($(context_switches "$without") - switches_without))
    figure idle-seconds "$((idle_ms / 1000))"
    figure idle-with-watch "$(idle "$ticks_with" "$switches_with" "$idle_ms")"
    figure idle-without-watch "$(idle "$ticks_without" "$switches_without" "$idle_ms")"
    echo "with the watch as pid $with, without it as pid $without, side by side for $((idle_ms / 1000)) s"
}

# Two starts of 120 s at most, and the seconds measured.
check idle-harness 300 idle_measured
