# The real program's face compared with the face that FacePainter paints for
# the same message, inside a check of the session library (tests/lib/session.bash,
# sourced first, and read_facts done: its $work, fact, geometry, picture_of,
# wait_until and fail). The script sets painter (FacePainter's path) and
# window (the program's window id). Sourced by tests/network/junk and
# tests/network/carriers.
#
#   expect_face "the first Go" "$go"         # waits for the face of the bytes
#   expect_face_unchanged "the first Go" "$go"   # the same face, no flash, for a flash's length

# Paints the face that FacePainter paints for the bytes at the window's size
# (the waiting face for none) into a file of $work, and prints its name.
# shellcheck disable=SC2154  # work, painter and window are the script's
painted_face() # [HEX BYTES]
{
    local file width height
    file=$(mktemp "$work/painted-XXXX.png")
    read -r _ _ width height <<<"$(geometry "$window")"
    echo "$file $width $height ${1:-}" | "$painter" || fail "FacePainter could not paint '${1:-}'"
    echo "$file"
}

shows() # PAINTED_FILE
{
    picture_of "$window" "$work/shot.png" &&
        [[ $(/usr/bin/compare -metric AE "$work/shot.png" "$1" null: 2>&1) == 0 ]]
}

# Waits for the window to show the face that FacePainter paints for the bytes.
expect_face() # WHAT [HEX BYTES]
{
    local painted
    painted=$(painted_face "${2:-}")
    wait_until 10 shows "$painted" || fail "the window does not show the face of $1 within 10 s"
}

# The window shows the face of the bytes now, and at every look over a
# flash's length: no flash, and no other face.
expect_face_unchanged() # WHAT [HEX BYTES]
{
    local painted look interval
    painted=$(painted_face "${2:-}")
    # Five looks, this far apart, span a flash.
    interval=$(awk -v ms="${fact[tick_ms]}" -v ticks="${fact[flash_ticks]}" 'BEGIN { print ms * ticks / 4000 }')

    for look in 1 2 3 4 5; do
        shows "$painted" || fail "the window no longer shows the face of $1 (look $look of 5)"
        sleep "$interval"
    done
}
