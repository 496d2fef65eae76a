# A USB MIDI interface: the kernel's USB gadget MIDI function (usb_f_midi,
# made through configfs), plugged into its dummy host controller (dummy_hcd),
# is to the guest's USB host side a USB MIDI interface, which snd-usb-audio
# and the sequencer treat like one from a shop. The gadget's side is a raw
# MIDI card of its own: bytes written to it arrive at the interface's
# sequencer port over the emulated USB. Plugging in binds the gadget to the
# controller; unplugging unbinds it. Sourced by tests/e2e/guest-checks.
#
# Whether the program is subscribed is read in /proc here, not with aconnect:
# aconnect is a sequencer client, whose start and exit are announced, and any
# announcement has the program look at its inputs again.
# shellcheck shell=bash disable=SC2154  # shots and the rest are the runner's

gadget=/sys/kernel/config/usb_gadget/cuelantern gadget_card_id=CueGadget interface_name="Cue Interface"

usb_controller()
{
    local controllers=(/sys/class/udc/*)
    [[ -e ${controllers[0]} ]] && basename "${controllers[0]}"
}

make_gadget()
{
    local module
    for module in dummy_hcd libcomposite usb_f_midi snd-usb-audio snd-seq-midi; do
        modprobe "$module" || fail "modprobe $module failed"
    done
    mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config || fail "cannot mount configfs"
    mkdir "$gadget"
    mkdir "$gadget/strings/0x409" "$gadget/configs/c.1" "$gadget/functions/midi.usb0"
    # The Linux Foundation's numbers for a composite gadget.
    echo 0x1d6b >"$gadget/idVendor"
    echo 0x0104 >"$gadget/idProduct"
    echo Larkspindle >"$gadget/strings/0x409/manufacturer"
    echo "$interface_name" >"$gadget/strings/0x409/product"
    echo 1 >"$gadget/strings/0x409/serialnumber"
    echo "$gadget_card_id" >"$gadget/functions/midi.usb0/id"
    ln -s "$gadget/functions/midi.usb0" "$gadget/configs/c.1/"
    usb_controller >/dev/null || fail "no USB device controller in /sys/class/udc"
    echo "modules loaded, gadget made, controller $(usb_controller)"
}

# The number of the sound card whose line in /proc/asound/cards has TEXT.
card_with() { awk -v text="$1" 'index($0, text) { print $1; exit }' /proc/asound/cards; }
gadget_card() { card_with "[$gadget_card_id"; }
interface_card() { card_with "USB-Audio - $interface_name"; }
interface_client() { client_number "$interface_name"; }

# True once both sides are there; sets interface_number.
interface_listed() { interface_number=$(interface_client) && [[ -n $interface_number && -n $(gadget_card) ]]; }
interface_gone() { [[ -z $(interface_client) && -z $(interface_card) && -z $(gadget_card) ]]; }

# Whether the program's client is subscribed to SOURCE ("client:port").
subscribed_quietly() # SOURCE
{
    awk -v self="${program_client:-x}" -v src="$1" '
        /^Client/ { mine = $2 == self }
        mine && /Connected From:/ {
          sub(/.*Connected From: */, "")
          n = split($0, from, /, */)
          for (i = 1; i <= n; ++i) if (from[i] == src) found = 1
        }
        END { exit !found }' /proc/asound/seq/clients
}

# Plugs the interface in. Sets plugged_at and interface_number; fails saying
# why on stderr when it does not come.
plug_in()
{
    plugged_at=$(now)
    usb_controller >"$gadget/UDC" || fail "cannot plug in through $gadget/UDC"
    wait_until 60 interface_listed ||
        fail "no USB MIDI interface within 60 s of plugging in; cards: $(tr -s ' \n' ' ' </proc/asound/cards)"
}

# Plugs the interface in and waits for the program to subscribe to it. Sets
# plug_detail.
plug_in_and_subscribe()
{
    local listed_ms
    plug_in
    listed_ms=$(ms_since "$plugged_at")
    wait_until 30 subscribed_quietly "$interface_number:0" ||
        fail "its port $interface_number:0 not subscribed to within 30 s of plugging in"
    plug_detail="client $interface_number there $listed_ms ms after plugging in, subscribed to after $(ms_since "$plugged_at") ms"
}

unplug()
{
    echo >"$gadget/UDC"
    wait_until 60 interface_gone || fail "the interface still there 60 s after unplugging: $(tr -s ' \n' ' ' </proc/asound/cards)"
}

to_gadget() { amidi_send "hw:$(gadget_card),0" "$@"; }   # BYTES...

# BYTES, written to the gadget's raw MIDI device (by usb_send, to_gadget by
# default), flash the face; a screenshot labelled NAME:CUE follows, for the
# face of MESSAGE. BYTES: the Go of CUE when not given; MESSAGE: a Go of CUE
# when not given.
usb_go() # NAME CUE [BYTES [MESSAGE]]
{
    flashes "${usb_send:-to_gadget}" "${3:-$(show_control_go "$2")}"
    shoot "$1" "$2" "${4:-}"
    figure usb-go-ms "$latency_ms"
}

plugged_in_late()
{
    plug_in_and_subscribe
    usb_go usb-plugged-in 5001
    figure usb-plugged-in "$plug_detail"
    echo "$plug_detail; the Go flashed $latency_ms ms after amidi returned"
}

replugged()
{
    unplug
    plug_in_and_subscribe
    usb_go usb-replugged 5002
    figure usb-replugged "$plug_detail"
    echo "unplugged and plugged in again: $plug_detail; the Go flashed $latency_ms ms after amidi returned"
}

# Kilobytes of other System Exclusive messages, then the Go, in one write.
go_after_sysex()
{
    local data other=''
    data=$(printf ' %02X' $(seq 0 127))
    # Three kilobytes: the USB interface's raw MIDI input holds 4096 bytes
    # until the kernel's sequencer reads them, and on a busy machine a longer
    # write can overflow it there, before any program sees a byte.
    for _ in 1 2 3; do other+="F0 7D${data}${data}${data}${data}${data}${data}${data}${data} F7 "; done
    usb_go usb-after-sysex 5003 "$other$(show_control_go 5003)"
    echo "$(wc -w <<<"$other") bytes of other System Exclusive, then the Go, in one write: the Go flashed $latency_ms ms after amidi returned;" \
         "the interface's raw MIDI input: $(grep -m1 -i 'overruns' "/proc/asound/card$(interface_card)/midi0" | tr -s ' \t' ' ')"
}

# Notes and clock before and after the Go in one write, and a clock inside
# it, where real-time bytes may come.
go_with_notes_and_clock()
{
    local go
    go=$(show_control_go 5004)
    usb_go usb-notes-and-clock 5004 "90 3C 64 F8 80 3C 00 F8 B0 07 64 ${go/ 02 01 01 / 02 01 F8 01 } F8 90 3E 64 F8 80 3E 00"
    echo "notes, clock and a Go with a clock inside it in one write: the Go flashed $latency_ms ms after amidi returned"
}

# A Go of 106 bytes: a long cue list and a long cue path.
long_go()
{
    local go
    go=$(show_control_message 1 0x01 0x01 1.5 12345678901234567890123456789012345678901234567 \
                                              98765432109876543210987654321098765432109876543)
    usb_go usb-long-go 1.5 "$go" "$go"
    echo "a Go of $(wc -w <<<"$go") bytes: flashed $latency_ms ms after amidi returned"
}

# The announcements in $announcements since TIME (as now gives it), either
# the program's own (its ports made, deleted and connected to) or the others.
announcements_since() # TIME own|others
{
    awk -v t="$1" -v want="$2" -v self="${program_client:-x}:" '
        $1 < t || $2 != "0:1" { next }
        { own = $3 == "Port" && index($NF, self) == 1 }
        (want == "own") == own { sub(/^[0-9]+ +/, ""); gsub(/  +/, " "); print }' "$announcements"
}

own_announcement_since() { [[ -n $(announcements_since "$1" own) ]]; }   # TIME

# Plugs the interface in and has amidi hold its raw MIDI device alone. Sets holder.
plug_in_held()
{
    local card
    plug_in
    card=$(interface_card)
    amidi -p "hw:$card,0,0" -d >/dev/null 2>&1 &
    holder=$!
    started "$holder"
    wait_until 30 grep -q "Owner PID *: $holder\$" "/proc/asound/card$card/midi0" ||
        fail "amidi did not open hw:$card,0,0: $(tr -s ' \n' ' ' <"/proc/asound/card$card/midi0")"
}

# Has amidi let go of the interface, waits for the program to subscribe to
# it, and writes BYTES to the gadget. Sets released_at and subscribed_ms.
release_then_send() # BYTES...
{
    kill "$holder"
    wait "$holder" 2>/dev/null || true
    released_at=$(now)
    wait_until 30 subscribed_quietly "$interface_number:0" ||
        { echo "not subscribed to within 30 s of amidi letting go; the program's announcements since: $(announcements_since "$released_at" own | tr '\n' ';')" >&2; return 1; }
    subscribed_ms=$(ms_since "$released_at")
    to_gadget "$@"
}

# The interface comes back while another program (amidi, as a sound server's
# raw MIDI mode would) holds its raw MIDI device alone: the program cannot
# subscribe. When amidi lets go, nothing is announced, and yet the program
# must subscribe and hear the next Go within seconds. The program is stopped
# while the interface comes back, so that amidi surely has it first; aseqdump
# shows every announcement, and none may come from another client after amidi
# has let go.
held_when_plugged_in()
{
    local continued heard_ms tries others
    announcements=$work/announcements
    (stdbuf -oL aseqdump -p 0:1 | while IFS= read -r line; do echo "$(now) $line"; done) >"$announcements" 2>&1 &
    started $!
    wait_until 30 grep -q 'Port subscribed' "$announcements" || fail "aseqdump did not start: $(cat "$announcements")"
    unplug
    # A failure here leaves the program stopped: the section lets it go on.
    while_stopped plug_in_held
    continued=$(now)
    wait_until 60 own_announcement_since "$continued" ||
        fail "the program made no port for the interface within 60 s of going on"
    sleep 2
    ! subscribed_quietly "$interface_number:0" || fail "subscribed to while amidi held the interface"
    tries=$(announcements_since "$continued" own | grep -c 'Port start' || true)
    go_limit=45 usb_send=release_then_send usb_go usb-held 5005
    heard_ms=$(((green_at - released_at) / 1000))
    others=$(announcements_since "$released_at" others)
    [[ -z $others ]] || fail "announced by others after amidi let go: $(tr '\n' ';' <<<"$others")"
    figure usb-held "amidi let go -> subscribed to $subscribed_ms ms, -> the Go heard $heard_ms ms"
    echo "ports made for it while amidi held it: $tries; after amidi let go, no announcement but the program's own ($(announcements_since "$released_at" own | grep -c 'Port start' || true) ports made), subscribed to after $subscribed_ms ms, the Go heard after $heard_ms ms"
}

program_running || return 0
check usb-gadget 120 make_gadget
check usb-plugged-in-late 120 plugged_in_late
check usb-go-after-sysex 120 go_after_sysex
check usb-go-with-notes-and-clock 120 go_with_notes_and_clock
check usb-long-go 120 long_go
check usb-replugged 180 replugged
check usb-held-when-plugged-in 240 held_when_plugged_in
# However the checks ended: the program goes on, and the interface goes.
kill -CONT "$program_pid"
echo >"$gadget/UDC" 2>/dev/null || true
