#!/usr/bin/env bash
# check_includes.sh against small trees of one file each: every rule refuses the include that
# breaks it and names why, and a tree that keeps them all passes.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Writes FILE with the lines given into a fresh tree, runs the check on it; the rest of the
# arguments after -- is what the check's output must hold ("" for a tree that passes).
try() {
    local file=$1 expected=$2
    shift 2
    rm -rf "$work/tree"
    mkdir -p "$work/tree/$(dirname "$file")"
    printf '%s\n' "$@" > "$work/tree/$file"
    local output status=0
    output=$("$check" "$work/tree" 2>&1) || status=$?
    if [[ -z $expected ]]; then
        if [[ $status -ne 0 ]]; then
            echo "FAIL: $file was refused: $output"
            failed=1
        fi
    elif [[ $status -eq 0 || $output != *"$expected"* ]]; then
        echo "FAIL: $file: expected \"$expected\", got status $status: $output"
        failed=1
    fi
}

try engine/a.cpp 'the engine includes only the engine' '#include "picture/picture_file.h"'
try engine/run/a.h 'the engine includes only the engine' '#include "tests/support/quiet_host.h"'
try engine/a.cpp 'C++ standard library only: <unistd.h>' '#include <unistd.h>'
try engine/tiling/a.cpp 'C++ standard library only: <sys/mman.h>' '#include <sys/mman.h>'
try engine/output/a.cpp 'engine/output/ is below' '#include "engine/pixel_grid.h"'
try engine/passes/a.cpp 'includes only the layers below it' '#include "engine/run/conversion.h"'
try engine/context/a.cpp 'includes only the layers below it' '#include "engine/passes/read_pixels.h"'
try engine/html/a.cpp 'includes only the layers below it' '#include "engine/passes/span_merge.h"'
try engine/settings/a.cpp 'includes only the layers below it' '#include "engine/html/html_table.h"'
try engine/a.cpp 'includes only the layers below it' '#include "engine/context/run_context.h"'
try engine/output/a.cpp 'engine/output/ is below' '#include "engine/settings/number_text.h"'
try engine/newpart/a.cpp 'no layer of the engine' '#include "engine/pixel_grid.h"'
try machine/a.cpp 'machine/ includes only machine/' '#include "engine/picture.h"'
try picture/a.cpp 'picture/ includes only' '#include "ui/form1.h"'
try picture/a.cpp 'picture/ includes only' '#include "cli/cli_options.h"'
try picture/gif/a.cpp 'a picture format includes no other format' '#include "picture/bmp/b.h"'
try cli/a.cpp 'cli/ includes only' '#include "ui/form1.h"'
try ui/a.cpp 'ui/ includes only' '#include "cli/batch_plan.h"'
try cli/a.cpp 'only the window includes Qt' '#include <QString>'
try engine/a.cpp 'only the window includes Qt' '#include <QtCore/QString>'
try engine/a.h 'out of order' '#include "engine/pixel_grid.h"' '#include "engine/picture.h"'
try tests/a.cpp 'out of order' '#include <vector>' '#include <string>'

try engine/output/a.cpp '' '#include "engine/output/a.h"' '' '#include "engine/output/line_sink.h"' \
    '#include "engine/system_reason.h"' '' '#include <fcntl.h>' '#include <unistd.h>'
try engine/run/conversion.cpp '' '#include "engine/run/conversion.h"' '' \
    '#include "engine/output/html_file_writer.h"' '#include "engine/passes/read_pixels.h"' '' \
    '#include <filesystem>'
try engine/passes/a.cpp '' '#include "engine/context/run_context.h"' '#include "engine/pixel_grid.h"' \
    '#include "engine/tiling/exact_tiling.h"'
try ui/a.cpp '' '#include "picture/picture_loader.h"' '' '#include <QString>'
try picture/png/a.cpp '' '#include "picture/png/a.h"' '' '#include "picture/damaged_data.h"' \
    '#include "picture/file_bytes.h"'
try picture/a.cpp '' '#include "picture/bmp/bmp_decoder.h"' '#include "picture/gif/gif_decoder.h"'
try tests/picture/a.cpp '' '#include "picture/picture_loader.h"' '' '#include <QImage>'

exit $failed
