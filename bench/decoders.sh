#!/usr/bin/env bash
# Whole processes of tesselka-cli against their floors and against another build, in one sitting:
#   start-up    a 16 x 16 BMP against start_baseline (the same codec libraries linked, a one-byte
#               file written and synced)
#   decode      decode_picture on the 12 MP photo (the decoder alone, into a plane as a run's)
#               against djpeg -outfile /dev/null
#   photo       the 12 MP photo, whole run, against djpeg -outfile /dev/null + cp of the page
#   flat        the 1000 x 800 flat BMP
#   flat-100mp  the 10000 x 10000 flat BMP
#   batch       sixteen 1000 x 800 photos with -j 4 and -j 0
#   exact       the 12 MP flat picture with --exact
# and peak memory of the 12 MP photo. With TESSELKA_CLI_BEFORE=OTHER/tesselka-cli the runs of
# tesselka-cli are timed for that build too.
# Usage: bench/decoders.sh [RUNS]   (hyperfine means; uses the release preset's build/)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10}"
"$top/scripts/set-up" bench
build="${TESSELKA_BUILD_DIR:-$top/build}"
cli="$build/tesselka-cli"
before="${TESSELKA_CLI_BEFORE:-}"
for tool in tesselka-cli make_picture start_baseline decode_picture; do
    [ -x "$build/$tool" ] || "$top/scripts/build" release >/dev/null
done

work="${TESSELKA_BENCH_DIR:-$build/decoders-run}"
mkdir -p "$work"
source "$top/bench/photos.sh"
make_bench_photos "$work"
[ -f "$work/flat-16x16.bmp" ] || "$build/make_picture" flat 16 16 "$work/flat-16x16.bmp"
[ -f "$work/flat-1000x800.bmp" ] || "$build/make_picture" flat 1000 800 "$work/flat-1000x800.bmp"
[ -f "$work/flat-12mp.bmp" ] || "$build/make_picture" flat 4000 3000 "$work/flat-12mp.bmp"
[ -f "$work/flat-100mp.bmp" ] || "$build/make_picture" flat 10000 10000 "$work/flat-100mp.bmp"
mkdir -p "$work/batch"
for i in $(seq -w 1 16); do
    [ -f "$work/batch/photo-$i.jpg" ] || cp "$work/photo-1000x800.jpg" "$work/batch/photo-$i.jpg"
done
"$cli" -q -o "$work/photo-12mp.html" "$work/photo-12mp.jpg"

mean() { # command... -> mean milliseconds, the command run without a shell
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$work/t.csv" -- "$*" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.1f", $2 * 1000 }' "$work/t.csv"
}
mean_shell() { # command line -> mean milliseconds, run by the shell (hyperfine takes its start off)
    hyperfine --style none --warmup 2 --runs "$runs" --export-csv "$work/t.csv" -- "$*" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.1f", $2 * 1000 }' "$work/t.csv"
}
row() { # name floor_ms command-with-CLI
    local name="$1" floor="$2" command="$3" ours old=""
    ours=$(mean "${command//CLI/$cli}")
    [ -n "$before" ] && old=$(mean "${command//CLI/$before}")
    awk -v n="$name" -v f="$floor" -v o="$ours" -v b="$old" 'BEGIN {
        printf "%-12s %10s %10.1f %8s %10s %8s\n", n, f, o, (f == "-" ? "-" : sprintf("%.2f", o / f)),
               (b == "" ? "-" : b), (b == "" ? "-" : sprintf("%.2f", o / b)) }'
}

printf '%-12s %10s %10s %8s %10s %8s\n' run floor_ms ours_ms ratio before_ms ratio
row start-up "$(mean "$build/start_baseline $work/one-byte.txt")" "CLI -q -o $work/out.html $work/flat-16x16.bmp"
djpeg_ms=$(mean "djpeg -outfile /dev/null $work/photo-12mp.jpg")
decode_ms=$(mean "$build/decode_picture $work/photo-12mp.jpg")
printf '%-12s %10s %10s %8s\n' decode "$djpeg_ms" "$decode_ms" \
    "$(awk -v f="$djpeg_ms" -v o="$decode_ms" 'BEGIN { printf "%.2f", o / f }')"
row photo "$(mean_shell "djpeg -outfile /dev/null $work/photo-12mp.jpg && cp $work/photo-12mp.html $work/copy.html")" \
    "CLI -q -o $work/out.html $work/photo-12mp.jpg"
row flat - "CLI -q -o $work/out.html $work/flat-1000x800.bmp"
row flat-100mp - "CLI -q -o $work/out.html $work/flat-100mp.bmp"
row batch-j4 - "CLI -q -j 4 -O $work/batch $work/batch/photo-01.jpg $work/batch/photo-02.jpg $work/batch/photo-03.jpg $work/batch/photo-04.jpg $work/batch/photo-05.jpg $work/batch/photo-06.jpg $work/batch/photo-07.jpg $work/batch/photo-08.jpg $work/batch/photo-09.jpg $work/batch/photo-10.jpg $work/batch/photo-11.jpg $work/batch/photo-12.jpg $work/batch/photo-13.jpg $work/batch/photo-14.jpg $work/batch/photo-15.jpg $work/batch/photo-16.jpg"
row exact - "CLI -q --exact -o $work/out.html $work/flat-12mp.bmp"
peak=$(/usr/bin/time -f %M "$cli" -q -o "$work/out.html" "$work/photo-12mp.jpg" 2>&1 >/dev/null | tail -n 1)
echo "peak memory of the 12 MP photo: $((peak / 1024)) MB"
rm -f "$work/t.csv" "$work/copy.html" "$work/out.html" "$work/one-byte.txt"
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
