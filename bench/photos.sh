# Sourced by the whole-run scripts: cuts the 12 MP (4000 x 3000) and the 1000 x 800 photo from a
# photograph of Debian's mate-backgrounds into folder $1, once. The crops are lossless: jpegtran
# writes baseline JPEG, as cameras do, and nothing is re-encoded.
make_bench_photos() {
    local work="$1"
    local source_photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
    [ -f "$work/photo-12mp.jpg" ] || jpegtran -crop 4000x3000+800+96 -optimize -copy none -outfile "$work/photo-12mp.jpg" "$source_photo"
    [ -f "$work/photo-1000x800.jpg" ] || jpegtran -crop 1000x800+2400+1200 -optimize -copy none -outfile "$work/photo-1000x800.jpg" "$source_photo"
}
