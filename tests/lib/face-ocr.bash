# One read of a face that shares no code with the program: OCR of the rows
# and the cue number of a Go, each read where the face lays its texts out.
# Sourced after tests/lib/session.bash (its $work and fail) by tests/e2e/run
# and tests/windows/run, which install tesseract-ocr, tesseract-ocr-eng and
# imagemagick.

# Reads the text in GEOMETRY of PNG, black on white and of a size that
# tesseract reads well (the row texts enlarged, the huge cue number halved).
# shellcheck disable=SC2154  # work is the session library's
ocr() {   # PNG GEOMETRY [SCALE [CHARACTERS]] -> text, whitespace squeezed
  local invert=+repage scale=${3:-200%} only=()
  [[ -z ${4:-} ]] || only=(-c "tessedit_char_whitelist=$4")
  convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean < 0.5]' info: | grep -q 1 && invert=-negate
  convert "$1" -crop "$2" +repage -colorspace gray "$invert" -resize "$scale" -threshold 55% \
    -bordercolor white -border 20 "$work/ocr.png"
  tesseract "$work/ocr.png" - --psm 7 "${only[@]}" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# Where each text is read, as an ImageMagick geometry, on a face of width W and
# height H whose rows are at ROW1 and ROW2 ("x y width height", as
# FacePainter --layout gives them): the first cut where its left, centred and
# right texts fall, the second in halves, and the cue number's band below them.
region() {   # NAME W H ROW1 ROW2
  local w=$2 h=$3 x y rw rh
  case $1 in
    row1-*) read -r x y rw rh <<<"$4" ;;
    row2-*) read -r x y rw rh <<<"$5" ;;
    middle) read -r x y rw rh <<<"$5"; y=$((y + rh + 2)) ;;
  esac
  case $1 in
    row1-left)   echo "$((w * 32 / 100 - x))x${rh}+${x}+${y}" ;;
    row1-centre) echo "$((w * 36 / 100))x${rh}+$((w * 32 / 100))+${y}" ;;
    row1-right)  echo "$((x + rw - w * 68 / 100))x${rh}+$((w * 68 / 100))+${y}" ;;
    row2-left)   echo "$((w / 2 - x))x${rh}+${x}+${y}" ;;
    row2-right)  echo "$((x + rw - w / 2))x${rh}+$((w / 2))+${y}" ;;
    middle)      echo "${w}x$((h * 6 / 10))+0+${y}" ;;
  esac
}

# OCR reads capital I and small l alike in this typeface.
same_text() { [[ ${1//l/I} == "${2//l/I}" ]]; }

# Reads the six texts of the Go face in PNG, laid out as PAINTER (a
# FacePainter) says a face of its size is, and fails unless each is the one
# expected: row 1 left, centre and right, row 2 left and right, the cue number.
expect_face_texts() {   # PNG PAINTER EXPECTED...
  local png=$1 painter=$2 w h i key value text bad=() read_texts=()
  local -A layout
  shift 2
  local expected=("$@") regions=(row1-left row1-centre row1-right row2-left row2-right middle)
  read -r w h < <(identify -format '%w %h\n' "$png")
  while IFS='=' read -r key value; do layout[$key]=$value; done < <("$painter" --layout "$w" "$h")
  for i in "${!regions[@]}"; do
    if [[ ${regions[i]} == middle ]]; then
      # Told that cue numbers are digits and points, OCR reads no stray
      # slash into the wide gaps between the huge digits.
      text=$(ocr "$png" "$(region middle "$w" "$h" "${layout[row1]}" "${layout[row2]}")" 50% 0123456789.)
    else
      text=$(ocr "$png" "$(region "${regions[i]}" "$w" "$h" "${layout[row1]}" "${layout[row2]}")")
    fi
    read_texts+=("$text")
    same_text "$text" "${expected[i]}" || bad+=("${regions[i]} read '$text', want '${expected[i]}'")
  done
  ((${#bad[@]} == 0)) || fail "$(IFS=';'; echo "${bad[*]}")"
  echo "read: $(IFS='/'; echo "${read_texts[*]}")"
}
