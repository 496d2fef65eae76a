# The AppleMIDI session initiator written elsewhere, tests/network/peer/invite.js
# on the npm package rtpmidi, for the scripts that send MIDI over the network.
# Sourced by tests/network/junk.
#
#   install_peer                                # once, outside any check
#   invite 127.0.0.1 5004 "$(show_control_go 7)"
#
# Its packages are installed by npm as the lock file pins them, into a cache
# folder kept from one run to the next (one for each lock file), leaving out
# rtpmidi's optional mDNS modules: they are native code that it needs only
# for its own announcements.

peer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
peer_modules=

# Installs Node.js and the peer's packages where they are missing; sets peer_modules.
install_peer()
{
    local source=$peer_root/tests/network/peer cache
    "$peer_root/scripts/ensure-packages" nodejs
    command -v npm >/dev/null || "$peer_root/scripts/ensure-packages" npm

    cache=${XDG_CACHE_HOME:-$HOME/.cache}/cuelantern-network-peer/$(cat "$source/package.json" "$source/package-lock.json" | sha256sum | cut -c1-16)

    if [[ ! -f $cache/installed ]]; then
        rm -rf "$cache"
        mkdir -p "$cache"
        cp "$source/package.json" "$source/package-lock.json" "$cache/"
        if ! (cd "$cache" && npm install --omit=optional --ignore-scripts --no-audit --no-fund) >"$cache/npm.log" 2>&1; then
            cat "$cache/npm.log" >&2
            echo "npm could not install the peer's packages" >&2
            return 1
        fi
        touch "$cache/installed"
    fi

    peer_modules=$cache/node_modules
}

# Invites the listener at HOST PORT and sends the messages (see invite.js).
invite() # [--name NAME] [--timeout SECONDS] HOST PORT "HEX BYTES"...
{
    NODE_PATH=$peer_modules node "$peer_root/tests/network/peer/invite.js" "$@"
}
