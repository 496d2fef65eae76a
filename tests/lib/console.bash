# A lighting console beside the display, for the scripts that send it the
# carriers of raw MIDI over UDP: a network namespace of its own, "console",
# holding the far end of the private network's veth pair (net1), and the npm
# package mamsc that sends as MA's consoles do (tests/network/console).
# Sourced after tests/lib/namespace.bash and tests/lib/peer.bash by
# tests/network/carriers and tests/network/wine-go, inside their private
# network:
#
#   install_console                # before the private network
#   enter_private_network "$@"
#   start_console                  # the namespace, and mamsc's packages
#   on_console ip addr             # a command on the console's side
#   mamsc_go 255.255.255.255 6004 35 1.1

console_address=198.51.100.2
console_modules=
console_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Installs Node.js and mamsc's packages where they are missing: before the
# private network, which has no package registries.
install_console()
{
    install_node_packages "$console_root/tests/network/console" >/dev/null
}

# Moves net1 into the console's namespace, with $console_address, and finds
# mamsc's packages, which install_console installed.
start_console()
{
    console_modules=$(install_node_packages "$console_root/tests/network/console")
    ip netns add console
    ip link set net1 netns console
    on_console ip link set lo up
    on_console ip addr add "$console_address/24" dev net1
    on_console ip link set net1 multicast on up
    # Broadcast to 255.255.255.255 and multicast leave by the veth pair.
    on_console ip route add default dev net1
}

on_console()
{
    ip netns exec console "$@"
}

# mamsc's Go of CUE on EXEC to PORT at ADDRESS; prints the message it sent.
# Used inside a check: fail ends it.
mamsc_go() # ADDRESS PORT CUE EXEC
{
    local said
    said=$(on_console env NODE_PATH="$console_modules" node "$console_root/tests/network/console/send.js" "$2" "$1" "$3" "$4") ||
        fail "mamsc could not send: $said"
    [[ $said == "sent "* ]] || fail "mamsc said: $said"
    echo "${said#sent }"
}
