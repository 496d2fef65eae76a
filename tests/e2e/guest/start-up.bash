# Start-up: a fresh program shows the waiting face and subscribes to every
# readable port. Sourced by tests/e2e/guest-checks.
# shellcheck shell=bash disable=SC2154  # shots and the rest are the runner's

# Every readable port but the system's and the program's own: four virtual
# ports and Midi Through.
all_inputs_open()
{
    local missing=() sources=() src
    connections=$(aconnect -l)
    echo "$connections" >"$results/aconnect.txt"
    mapfile -t sources < <(aconnect -i | awk -v self="$program_client:" '
        /^client/ { c = $2 }
        /^ +[0-9]+ / && c != "0:" && c != self { print c $1 }')
    for src in "${sources[@]}"; do
        subscribed "$src" || missing+=("$src")
    done
    ((${#sources[@]} >= 5 && ${#missing[@]} == 0)) ||
        fail "client $program_client, sources: ${sources[*]:-none}, not subscribed: ${missing[*]:-}"
    echo "client $program_client subscribed to ${#sources[@]} ports: ${sources[*]}"
}

fresh_program || return 0
shoot waiting
check opens-all-inputs 30 all_inputs_open
