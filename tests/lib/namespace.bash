# A network of the test's own, for the scripts that put the program on the
# network. Sourced by tests/network/bonjour, junk, carriers and wine-go.
#
# Whatever needs the package registries is done before the private network,
# which has none: outside_private_network is true until the script runs
# inside it, and install_network_test installs and builds what every such
# test needs.
#
# enter_private_network runs the script again in network, mount and UTS
# namespaces of its own (as root), unless it already runs in them. There it
# has the loopback interface, up, and a veth pair (net0, with an address and
# multicast, and its peer net1), both ends inside, so that nothing it sends
# can reach any other machine; the host name is $private_host_name, and /run
# is an empty tmpfs, so that the daemons a test starts find none of the
# machine's own (its system bus, an avahi daemon) and leave nothing behind;
# so is /tmp/.X11-unix, for the X servers' socket files (tests/lib/session.bash
# says why). Sourced after tests/lib/session.bash.
#
#   source tests/lib/namespace.bash
#   if outside_private_network; then
#       install_network_test "$build_dir" "Cuelantern FacePainter" python3
#   fi
#   enter_private_network "$@"      # the same script, its arguments
#
# Ports, the X servers' sockets and the host name are the namespace's alone:
# a program that listens on fixed ports there meets no other copy.

private_host_name=stage-pi
private_address=198.51.100.1
namespace_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
network_packages=(iproute2 util-linux)

outside_private_network()
{
    [[ ${CUELANTERN_PRIVATE_NETWORK:-} != "$private_host_name" ]]
}

# Installs the X session's packages, the network's and PACKAGES, and builds
# the TARGETS (one argument, separated by spaces) in BUILD_DIR, quietly.
# shellcheck disable=SC2154  # gui_packages is the session library's
install_network_test() # BUILD_DIR "TARGET..." [PACKAGE...]
{
    local targets
    read -r -a targets <<<"$2"
    "$namespace_root/scripts/ensure-packages" "${gui_packages[@]}" "${network_packages[@]}" "${@:3}"
    cmake --build "$1" --target "${targets[@]}" >/dev/null
}

enter_private_network() # "$@" of the script
{
    if outside_private_network; then
        ((EUID == 0)) || { echo "$0: needs root for a network namespace of its own" >&2; exit 2; }
        CUELANTERN_PRIVATE_NETWORK=$private_host_name \
            exec unshare --net --mount --uts --propagation private "$0" "$@"
    fi

    mount -t tmpfs -o mode=755 tmpfs /run
    own_x11_socket_folder
    mark_own_displays
    hostname "$private_host_name"
    ip link set lo up
    ip link add net0 type veth peer name net1
    ip addr add "$private_address/24" dev net0
    ip link set net0 multicast on up
    ip link set net1 up

    # Nothing but these three: no way out.
    local links
    links=$(ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }' | sort | xargs)
    [[ $links == "lo net0 net1" ]] || { echo "$0: unexpected interfaces in the private network: $links" >&2; exit 1; }
}
