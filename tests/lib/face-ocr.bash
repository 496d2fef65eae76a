# One read of a face that shares no code with the program: OCR of the rows
# and the cue number of a Go, each read where the face lays its texts out.
# Sourced after tests/lib/session.bash (its $work and fail) by tests/e2e/run
# and tests/windows/run, which install tesseract-ocr, tesseract-ocr-eng and
# imagemagick.

# Reads the text in GEOMETRY of PNG, black on white and of a size that
# tesseract reads well (the row texts enlarged, the huge cue number halved).
# shellcheck disable=SC2154  # work is the session library's
ocr() # PNG GEOMETRY [SCALE [CHARACTERS]] -> text, whitespace squeezed
{
    local invert=+repage scale=${3:-200%} only=()
    [[ -z ${4:-} ]] || only=(-c "tessedit_char_whitelist=$4")
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean < 0.5]' info: | grep -q 1 && invert=-negate
    convert "$1" -crop "$2" +repage -colorspace gray "$invert" -resize "$scale" -threshold 55% \
        -bordercolor white -border 20 "$work/ocr.png"
    tesseract "$work/ocr.png" - --psm 7 "${only[@]}" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# Where each text is read, as an ImageMagick geometry, on a face of width W and
# height H, from the areas that FacePainter --layout gives ("x y width height"
# in the caller's LAYOUT): where the first row's left, centred and right texts
# fall, the second row's shares, and the cue number's band below the rows.
region() # NAME W H
{
    local x y rw rh
    case $1 in
        middle) read -r x y rw rh <<<"${layout[row2]}"; echo "${2}x$(($3 * 6 / 10))+0+$((y + rh + 2))" ;;
        *)      read -r x y rw rh <<<"${layout[${1/-/_}]}"; echo "${rw}x${rh}+${x}+${y}" ;;
    esac
}

# OCR reads capital I and small l alike in this typeface.
same_text() { [[ ${1//l/I} == "${2//l/I}" ]]; }

# Reads the six texts of the Go face in PNG, laid out as PAINTER (a
# FacePainter) says a face of its size is, and fails unless each is the one
# expected: row 1 left, centre and right, row 2 left and right, the cue number;
# an empty one is not read.
expect_face_texts() # PNG PAINTER EXPECTED...
{
    local png=$1 painter=$2 w h i key value text bad=() read_texts=()
    local -A layout
    shift 2
    local expected=("$@") regions=(row1-left row1-centre row1-right row2-left row2-right middle)
    read -r w h < <(identify -format '%w %h\n' "$png")
    while IFS='=' read -r key value; do layout[$key]=$value; done < <("$painter" --layout "$w" "$h")
    for i in "${!regions[@]}"; do
        # A region with no text (a Go without a path) is not read: OCR finds
        # letters in the edge of the huge cue number there. That it has no ink
        # is for the caller's comparison of the faces' texts to show.
        if [[ -z ${expected[i]} ]]; then
            read_texts+=("")
            continue
        elif [[ ${regions[i]} == middle ]]; then
            # Told that cue numbers are digits and points, OCR reads no stray
            # slash into the wide gaps between the huge digits.
            text=$(ocr "$png" "$(region middle "$w" "$h")" 50% 0123456789.)
        else
            text=$(ocr "$png" "$(region "${regions[i]}" "$w" "$h")")
        fi
        read_texts+=("$text")
        same_text "$text" "${expected[i]}" || bad+=("${regions[i]} read '$text', want '${expected[i]}'")
    done
    ((${#bad[@]} == 0)) || fail "$(IFS=';'; echo "${bad[*]}")"
    echo "read: $(IFS='/'; echo "${read_texts[*]}")"
}
