#!/usr/bin/env bash
# Whole runs of tesselka-cli against the floor, in one run on one machine:
#   floor  djpeg -outfile /dev/null PHOTO, then a copy of the produced HTML file to a new file:
#          what decoding the picture and writing that many bytes costs at the least
#   ours   tesselka-cli -q PICTURE
# on a 12-megapixel photo (4000 x 3000, a real photograph cut from Debian's mate-backgrounds
# without re-encoding) and on a 1000 x 800 photo and flat picture. Prints the mean times, the
# ratio ours/floor and the peak memory of each command against the budget of 12 bytes per pixel
# plus the HTML bytes plus 4 bytes per pixel for the picture.
# Usage: bench/whole_run.sh [RUNS]   (builds the release preset when needed)
# TESSELKA_CLI runs another build of tesselka-cli (an older one, to compare in one sitting);
# TESSELKA_CLI_ARGS adds options to its runs ("--threads 1").
# TESSELKA_BENCH_DIR picks the folder the pictures and pages go to (default build/whole-run); on
# a RAM disk (/dev/shm) the figures leave out the disk's writeback, which varies from run to run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
"$top/scripts/set-up" bench
cli="${TESSELKA_CLI:-$top/build/tesselka-cli}"
read -r -a cli_args <<<"${TESSELKA_CLI_ARGS:-}"
make_picture="$top/build/make_picture"
[ -x "$cli" ] && [ -x "$make_picture" ] || "$top/scripts/build" release >/dev/null

work="${TESSELKA_BENCH_DIR:-$top/build/whole-run}"
mkdir -p "$work"
source "$top/bench/photos.sh"
make_bench_photos "$work"
[ -f "$work/flat-1000x800.bmp" ] || "$make_picture" flat 1000 800 "$work/flat-1000x800.bmp"

# The HTML files the floor copies.
for picture in photo-12mp.jpg photo-1000x800.jpg flat-1000x800.bmp; do
    "$cli" -q "${cli_args[@]}" "$work/$picture"
done

mean() { # command... -> mean seconds
    hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/t.csv" -- "$*" >/dev/null 2>&1
    awk -F, 'NR == 2 { print $2 }' "$work/t.csv"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
pixels() { case "$1" in photo-12mp.jpg) echo 12000000 ;; *) echo 800000 ;; esac; }

printf '%-20s %10s %10s %8s %12s %12s %8s\n' picture floor_s ours_s ratio peak_MB budget_MB of_budget
for picture in photo-12mp.jpg photo-1000x800.jpg flat-1000x800.bmp; do
    page="$work/${picture%.*}.html"
    if [ "${picture##*.}" = jpg ]; then
        floor=$(mean "djpeg -outfile /dev/null $work/$picture && cp $page $work/copy.html")
    else
        floor=$(mean "cp $page $work/copy.html")
    fi
    ours=$(mean "$cli -q ${cli_args[*]} $work/$picture")
    peak=$(peak_kb "$cli" -q "${cli_args[@]}" "$work/$picture")
    html=$(stat -c %s "$page")
    budget=$(( ($(pixels "$picture") * 16 + html) / 1048576 ))
    awk -v p="$picture" -v f="$floor" -v o="$ours" -v m="$peak" -v b="$budget" \
        'BEGIN { printf "%-20s %10.3f %10.3f %8.2f %12.0f %12.0f %8.2f\n", p, f, o, o / f, m / 1024, b, m / 1024 / b }'
done
rm -f "$work/copy.html" "$work/t.csv"
echo "(the flat picture is a BMP, so its floor is the copy alone; load average $(cut -d' ' -f1-3 /proc/loadavg))"
