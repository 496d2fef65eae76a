# Where the texts of a face stand and what they say, read from its picture
# alone, for comparing faces that two renderers painted (the Windows build's
# GDI and the Linux build's): each row's texts and the cue number's band, as
# the runs of columns that carry ink, each with its extent and what OCR reads
# there. Sourced by tests/network/wine-go; needs ImageMagick and tesseract
# (face_text_packages).

# shellcheck disable=SC2034  # for the scripts that source this
face_text_packages=(imagemagick tesseract-ocr tesseract-ocr-eng)

# Texts of one row further apart than this fraction of the row's height are
# texts of their own; the gaps inside a text (a space, a colon) are narrower.
face_text_gap_percent=80

# The texts of a band of picture PNG at GEOMETRY ("x y width height"), whose
# ground is GROUND (#RRGGBB): one line per text, "left right top bottom
# text", in pixels of the picture. OCR reads the text black on white,
# enlarged by SCALE (default 200%), of the CHARACTERS only when given.
# Work files go to folder WORK.
band_texts() # WORK PNG "X Y WIDTH HEIGHT" GROUND [SCALE [CHARACTERS]]
{
    local work=$1 png=$2 ground=$4 scale=${5:-200%} x y width height only=() start end top bottom crop
    read -r x y width height <<<"$3"
    [[ -z ${6:-} ]] || only=(-c "tessedit_char_whitelist=$6")

    # Ink: whatever is not the ground. A column has ink where any pixel of it has.
    /usr/bin/convert "$png" -crop "${width}x${height}+${x}+${y}" +repage -fuzz 12% -fill black -opaque "$ground" \
        -fill white +opaque black -colorspace gray "$work/ink.png"

    /usr/bin/convert "$work/ink.png" -scale "${width}x1!" -threshold 0 -compress none pgm:- |
        awk -v gap=$((height * face_text_gap_percent / 100)) -v x="$x" '
            NR > 3 { for (i = 1; i <= NF; ++i) ink[column++] = $i }
            END {
                start = -1
                for (c = 0; c < column; ++c) {
                    if (!ink[c]) continue
                    if (start >= 0 && c - end > gap) { print x + start, x + end; start = -1 }
                    if (start < 0) start = c
                    end = c
                }
                if (start >= 0) print x + start, x + end
            }' >"$work/runs"

    while read -r start end; do
        crop="$((end - start + 1))x${height}+$((start - x))+0"
        read -r top bottom < <(/usr/bin/convert "$work/ink.png" -crop "$crop" +repage -trim \
                                   -format '%[fx:page.y] %[fx:page.y + h - 1]' info:)
        /usr/bin/convert "$work/ink.png" -crop "$crop" +repage -negate -resize "$scale" -threshold 50% \
            -bordercolor white -border 20 "$work/ocr.png"
        echo "$start $end $((y + top)) $((y + bottom)) $(tesseract "$work/ocr.png" - --psm 7 "${only[@]}" 2>/dev/null |
                                                          tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
    done <"$work/runs"
}

# The texts of a whole face of WIDTH x HEIGHT, band by band: "row1 ...",
# "row2 ..." and "middle ..." lines as band_texts prints them. ROW1, ROW2 and
# LOGO are where FacePainter --layout puts the rows and the logo; the cue
# number's band is below the second row, down to the face's bottom, and the
# logo, a picture that no text renderer draws, is left out.
face_texts() # WORK PNG GROUND "ROW1" "ROW2" "LOGO" WIDTH HEIGHT
{
    local work=$1 ground=$3 row2_x row2_y row2_width row2_height x y width height below
    read -r row2_x row2_y row2_width row2_height <<<"$5"
    read -r x y width height <<<"$6"
    below=$((row2_y + row2_height + 2))
    /usr/bin/convert "$2" -fill "$ground" -draw "rectangle $x,$y $((x + width - 1)),$((y + height - 1))" "$work/face.png"

    band_texts "$work" "$work/face.png" "$4" "$ground" | sed 's/^/row1 /'
    band_texts "$work" "$work/face.png" "$5" "$ground" | sed 's/^/row2 /'
    # Cue numbers are digits and points: OCR reads no stray slash into the
    # wide gaps between the huge digits.
    band_texts "$work" "$work/face.png" "0 $below $7 $(($8 - below))" "$ground" 50% 0123456789. | sed 's/^/middle /'
}
