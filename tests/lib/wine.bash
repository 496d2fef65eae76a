# Wine, for running the Windows build on this machine: the packages, the
# environment of a private prefix, making one, and running a program in it.
# Sourced by scripts/wine-run (ctest's emulator for the Windows build) and by
# the tests of the installed program.
#
# Each prefix is the user's profile and registry of a Windows of its own: a
# fresh one per test, so that nothing of one run (a settings file, an
# installed program) reaches the next.

# shellcheck disable=SC2034  # read by the scripts that source this
wine_packages=(wine64)

# Debian installs the 64-bit loader here, outside PATH.
wine64=/usr/lib/wine/wine64

# wine_environment PREFIX: every later wine command of this shell uses PREFIX.
# Wine's own messages are left out, and the Mono and Gecko installers, which
# would ask on the screen, are never started.
wine_environment()
{
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
}

# wine_make_prefix PREFIX [headless]: makes the prefix unless it is there;
# headless gives it Wine's null display driver, for programs that need no
# screen. One maker at a time per prefix.
wine_make_prefix()
{
    local prefix=$1 kind=${2:-}
    wine_environment "$prefix"
    mkdir -p "$(dirname "$prefix")"
    (
        flock -w 300 9
        [[ -f $prefix/.made ]] && exit 0
        "$wine64" wineboot --init >/dev/null 2>&1 || exit 1
        if [[ $kind == headless ]]; then
            "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || exit 1
        fi
        touch "$prefix/.made"
    ) 9>"$prefix.lock"
}

# wine_stop: ends the wineserver of this shell's prefix and its programs.
wine_stop()
{
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# wine_installer BUILD_DIR: makes the Windows build's installer as the README
# does (cpack -G NSIS) and prints its path. The tests that install it run side
# by side: the first makes it, under a lock, and the others take that one,
# which is newer than the program it holds.
wine_installer()
{
    local installer
    installer=$1/Cuelantern-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")-win64.exe
    (
        flock -w 600 9 || { echo "another test holds $1/.installer.lock" >&2; exit 1; }
        [[ $installer -nt $1/cuelantern ]] ||
            (cd "$1" && cpack --config CPackConfig.cmake -G NSIS >/dev/null) || exit 1
    ) 9>"$1/.installer.lock" || return 1
    [[ -f $installer ]] || { echo "cpack made no $installer" >&2; return 1; }
    echo "$installer"
}
