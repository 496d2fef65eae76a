# MIDI Show Control messages for the shell scripts, built as the C++ tests
# build them (tests/helpers/ShowControlMessages.h). Sourced by the scripts that send MIDI.

# Prints a message as a console sends it, in the hex bytes that amidi -S takes:
# the header, then the texts separated by zeros, wrapped in F0 ... F7.
#   show_control_message DEVICE_ID COMMAND_FORMAT COMMAND [TEXT...]
show_control_message()
{
    local bytes text first=1
    bytes=$(printf 'F0 7F %02X 02 %02X %02X' "$1" "$2" "$3")
    shift 3

    for text in "$@"; do
        ((first)) || bytes+=" 00"
        first=0
        [[ -z $text ]] || bytes+=" $(printf '%s' "$text" | od -An -tx1 -v | xargs | tr 'a-f' 'A-F')"
    done

    echo "$bytes F7"
}

# A Go for a cue number, to device 1 of lighting equipment.
#   show_control_go CUE_NUMBER
show_control_go()
{
    show_control_message 1 0x01 0x01 "$1"
}

# The rows of a table of messages such as tests/e2e/cases, "NAME | BYTES",
# one a line, without its comments and blank lines and with its fields
# trimmed: "NAME|BYTES".
#   message_table FILE
message_table()
{
    sed -e '/^#/d; /^ *$/d; s/ *| */|/g; s/^ *//; s/ *$//' "$1"
}
