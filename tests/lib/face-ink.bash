# Where the texts of a face stand, read from its picture alone, for comparing
# faces that two renderers painted (the Windows build's GDI and the Linux
# build's FreeType): each row's texts and the cue number, as the runs of
# columns that carry ink, with the rows that the ink spans. What the texts
# say is tests/lib/face-ocr.bash's. Sourced by tests/network/wine-go; needs
# ImageMagick.

# Texts of one band further apart than this fraction of the band's height
# are texts of their own; the gaps inside a text (a space, a colon, between
# the cue number's digits) are narrower.
face_ink_gap_percent=80

# The texts of a band of picture PNG at GEOMETRY ("x y width height"), whose
# ground is GROUND (#RRGGBB): one line per text, "left right top bottom", in
# pixels of the picture. Work files go to folder WORK.
band_ink() # WORK PNG "X Y WIDTH HEIGHT" GROUND
{
    local work=$1 png=$2 ground=$4 x y width height start end top bottom
    read -r x y width height <<<"$3"

    # Ink: whatever is not the ground. A column has ink where any pixel of it has.
    # A picture of a window carries its name into the PGM as a comment line.
    /usr/bin/convert "$png" -crop "${width}x${height}+${x}+${y}" +repage -fuzz 12% -fill black -opaque "$ground" \
        -fill white +opaque black -colorspace gray "$work/ink.png"

    /usr/bin/convert "$work/ink.png" -scale "${width}x1!" -threshold 0 -compress none pgm:- |
        awk -v gap=$((height * face_ink_gap_percent / 100)) -v x="$x" '
            /^#/ { next }
            ++line > 3 { for (i = 1; i <= NF; ++i) ink[column++] = $i }
            END {
                start = -1
                for (c = 0; c < column; ++c) {
                    if (!ink[c]) continue
                    if (start >= 0 && c - end > gap) { print x + start, x + end; start = -1 }
                    if (start < 0) start = c
                    end = c
                }
                if (start >= 0) print x + start, x + end
            }' |
        while read -r start end; do
            # A row has ink where any pixel of the text's columns has: a text
            # that fills its band (a face in its flash) spans the band.
            read -r top bottom < <(/usr/bin/convert "$work/ink.png" -crop "$((end - start + 1))x${height}+$((start - x))+0" \
                                       +repage -scale "1x${height}!" -threshold 0 -compress none pgm:- |
                                   awk -v row=0 '/^#/ { next } ++line > 3 { for (i = 1; i <= NF; ++i) { if ($i) { if (top == "") top = row; bottom = row } ++row } }
                                        END { print top, bottom }')
            echo "$start $end $((y + top)) $((y + bottom))"
        done
}

# The texts of a whole face of WIDTH x HEIGHT, band by band: "row1 ...",
# "row2 ..." and "middle ..." lines as band_ink prints them. ROW1, ROW2 and
# LOGO are where FacePainter --layout puts the rows and the logo; the cue
# number's band is below the second row, down to the face's bottom, and the
# logo, a picture that no text renderer draws, is left out.
face_ink() # WORK PNG GROUND "ROW1" "ROW2" "LOGO" WIDTH HEIGHT
{
    local work=$1 ground=$3 row2_y row2_height x y width height below
    read -r _ row2_y _ row2_height <<<"$5"
    read -r x y width height <<<"$6"
    below=$((row2_y + row2_height + 2))
    /usr/bin/convert "$2" -fill "$ground" -draw "rectangle $x,$y $((x + width - 1)),$((y + height - 1))" "$work/face.png"

    band_ink "$work" "$work/face.png" "$4" "$ground" | sed 's/^/row1 /'
    band_ink "$work" "$work/face.png" "$5" "$ground" | sed 's/^/row2 /'
    band_ink "$work" "$work/face.png" "0 $below $7 $(($8 - below))" "$ground" | sed 's/^/middle /'
}
