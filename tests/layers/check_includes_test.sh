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
try engine/a.cpp 'only the run on top includes conversion.h' '#include "engine/run/conversion.h"'
try machine/a.cpp 'machine/ includes only machine/' '#include "engine/picture.h"'
try picture/a.cpp 'picture/ includes only' '#include "ui/form1.h"'
try picture/a.cpp 'picture/ includes only' '#include "cli/cli_options.h"'
try cli/a.cpp 'cli/ includes only' '#include "ui/form1.h"'
try ui/a.cpp 'ui/ includes only' '#include "cli/batch_plan.h"'
try cli/a.cpp 'only the window includes Qt' '#include <QString>'
try engine/a.cpp 'only the window includes Qt' '#include <QtCore/QString>'
try engine/a.h 'out of order' '#include "engine/run/run_context.h"' '#include "engine/pixel_grid.h"'
try tests/a.cpp 'out of order' '#include <vector>' '#include <string>'

try engine/output/a.cpp '' '#include "engine/output/a.h"' '' '#include "engine/html/line_sink.h"' \
    '#include "engine/system_reason.h"' '' '#include <fcntl.h>' '#include <unistd.h>'
try engine/run/conversion.cpp '' '#include "engine/run/conversion.h"' '' \
    '#include "engine/output/html_file_writer.h"' '' '#include <filesystem>'
try ui/a.cpp '' '#include "picture/picture_loader.h"' '' '#include <QString>'
try tests/picture/a.cpp '' '#include "picture/picture_loader.h"' '' '#include <QImage>'

exit $failed
