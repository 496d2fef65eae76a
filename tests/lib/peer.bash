# The AppleMIDI session initiator written elsewhere, tests/network/peer/invite.js
# on the npm package rtpmidi, for the scripts that send MIDI over the network,
# and the installer of such peers' npm packages. Sourced by tests/network/junk
# and tests/network/carriers.
#
#   install_peer                                # once, outside any check
#   invite 127.0.0.1 5004 "$(show_control_go 7)"
#
# Its packages are installed by npm as the lock file pins them, into a cache
# folder kept from one run to the next (one for each lock file), leaving out
# rtpmidi's optional mDNS modules: they are native code that it needs only
# for its own announcements.

peer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
peer_script=$peer_root/tests/network/peer/invite.js
peer_modules=

# Installs Node.js and the peer's packages where they are missing; sets peer_modules.
install_peer()
{
    peer_modules=$(install_node_packages "$peer_root/tests/network/peer")
}

# Installs Node.js and the packages that FOLDER's lock file pins where they
# are missing, into a cache folder of that lock file's own; prints the path
# of their node_modules.
install_node_packages() # FOLDER
{
    local source=$1 cache lock
    "$peer_root/scripts/ensure-packages" nodejs >&2
    command -v npm >/dev/null || "$peer_root/scripts/ensure-packages" npm >&2

    cache=${XDG_CACHE_HOME:-$HOME/.cache}/cuelantern-network-peer/$(cat "$source/package.json" "$source/package-lock.json" | sha256sum | cut -c1-16)

    # One installer at a time: steps side by side, and runs of the test
    # command side by side, need the same packages.
    mkdir -p "$(dirname "$cache")"
    exec {lock}>"$cache.lock"
    flock -w 600 "$lock"

    if [[ ! -f $cache/installed ]]; then
        rm -rf "$cache"
        mkdir -p "$cache"
        cp "$source/package.json" "$source/package-lock.json" "$cache/"
        if ! (cd "$cache" && npm install --omit=optional --ignore-scripts --no-audit --no-fund) >"$cache/npm.log" 2>&1; then
            cat "$cache/npm.log" >&2
            echo "npm could not install the packages of $source" >&2
            return 1
        fi
        touch "$cache/installed"
    fi

    exec {lock}>&-
    echo "$cache/node_modules"
}

# Invites the listener at HOST PORT and sends the messages (see invite.js).
invite() # [--name NAME] [--timeout SECONDS] HOST PORT "HEX BYTES"...
{
    NODE_PATH=$peer_modules node "$peer_script" "$@"
}

#===============================================================================
# A peer that holds its session open, inside a check of the session library
# (tests/lib/session.bash, sourced first: its $work, started, wait_until and
# fail): it invites and waits; its messages go one at a time, when asked for.
#
#   start_peer first 127.0.0.1 5004 "$(show_control_go 1)" "$(show_control_go 2)"
#   peer_said first "session up" 20
#   peer_send first 1              # sends the first message, waits for "sent 1"
#   peer_said first ended 10
#   kill_peer first                # or ends it without a word, as a crash does

# Starts the peer NAME, which says what it does in $work/peer-NAME.out.
# shellcheck disable=SC2154  # work is the session library's
start_peer() # NAME HOST PORT "HEX BYTES"...
{
    local name=$1
    shift
    rm -f "$work/peer-$name.in"
    mkfifo "$work/peer-$name.in"
    # The job is node itself, so that kill_peer reaches it.
    NODE_PATH=$peer_modules exec node "$peer_script" --name "$name" --wait-for-lines "$@" \
        <"$work/peer-$name.in" >"$work/peer-$name.out" 2>&1 &
    echo $! >"$work/peer-$name.pid"
    started $!
    # Holds the pipe open between the lines written to it.
    sleep infinity >"$work/peer-$name.in" &
    started $!
}

# Waits for the peer to have said a line that starts with WORDS.
peer_said() # NAME WORDS LIMIT
{
    wait_until "$3" grep -q "^$2" "$work/peer-$1.out" ||
        fail "peer $1 did not say '$2' within $3 s: $(cat "$work/peer-$1.out")"
}

# Ends the peer at once: it sends no BY, as when the console crashes or reboots.
kill_peer() # NAME
{
    local pid
    pid=$(cat "$work/peer-$1.pid")
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
}

# Has the peer send its Nth message.
peer_send() # NAME N
{
    echo >"$work/peer-$1.in"
    peer_said "$1" "sent $2" 10
}

#===============================================================================
# A hostile peer of the test's own, tests/network/hostile_peer.py, inside a
# check as start_peer is: no initiator written elsewhere fills tables, forges
# ports or jumps its sequence. Each line asked of it gets one line back.
#
#   start_hostile_peer other 127.0.0.1 5004
#   ask_peer other "fill 127.0.0.9 20"      # sets answer: "fill 20 of 20 answered OK"

# Starts the hostile peer NAME against the listener at HOST PORT.
start_hostile_peer() # NAME HOST PORT
{
    local name=$1
    shift
    rm -f "$work/peer-$name.in"
    mkfifo "$work/peer-$name.in"
    # Emptied now: the peer's own redirection waits for the pipe's writer,
    # and ask_peer counts the lines from here.
    : >"$work/peer-$name.out"
    python3 "$peer_root/tests/network/hostile_peer.py" "$@" <"$work/peer-$name.in" >"$work/peer-$name.out" 2>&1 &
    started $!
    sleep infinity >"$work/peer-$name.in" &
    started $!
}

has_more_lines() { (($(wc -l <"$1") > $2)); }

# Asks the peer for a command and sets answer to the line it answers with.
ask_peer() # NAME COMMAND [LIMIT]
{
    local out=$work/peer-$1.out before
    before=$(wc -l <"$out")
    echo "$2" >"$work/peer-$1.in"
    wait_until "${3:-30}" has_more_lines "$out" "$before" ||
        fail "peer $1 did not answer '$2' within ${3:-30} s: $(tail -n 3 "$out")"
    # shellcheck disable=SC2034  # for the scripts that source this
    answer=$(sed -n "$((before + 1))p" "$out")
}
