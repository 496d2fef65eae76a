# Mounts into a root folder that a script chroots into, and their undoing:
# shared by the scripts that build or install in clean Debian roots. Sourced.

chroot_mounts=()

# bind_mount FROM TO: TO is unmounted again by unmount_all.
bind_mount()
{
    mkdir -p "$2"
    mount --bind "$1" "$2"
    chroot_mounts+=("$2")
}

# mount_system ROOT: what programs in the root need of the host's system:
# /proc, /sys, /dev and its name resolver.
mount_system()
{
    bind_mount /proc "$1/proc"
    bind_mount /sys "$1/sys"
    bind_mount /dev "$1/dev"
    cp -L /etc/resolv.conf "$1/etc/resolv.conf"
}

# Undoes every mount, the newest first.
unmount_all()
{
    local i
    for ((i = ${#chroot_mounts[@]} - 1; i >= 0; i--)); do
        umount "${chroot_mounts[i]}" 2>/dev/null || umount --lazy "${chroot_mounts[i]}" || true
    done
    chroot_mounts=()
}

# remove_work DIR: removes a script's work folder, but never through a mount
# that is still there, which could be the host's /dev.
remove_work()
{
    if grep -q " $1/" /proc/mounts; then
        echo "left $1 in place: something is still mounted in it" >&2
    else
        rm -rf "$1"
    fi
}
