#!/usr/bin/env bash
# The layers' include rules, checked over the sources under ROOT (the project's folder by
# default): check_includes.sh [ROOT]. Prints each include that breaks a rule as FILE:LINE: why,
# and exits 1 when there is one.
#
# - engine/ includes only engine/ and the C++ standard library; engine/output/, the page's file
#   and the planes' memory, is the one place for POSIX and Linux headers, and of the rest of the
#   engine it includes only the headers that are whole in themselves (the error, the system's
#   reason, the lines and their sink), so that the rest links it and not the other way round.
# - Only the run on top (engine/run/conversion.cpp) includes conversion.h: the passes, the run
#   context and the parts below them never reach back up to the run.
# - machine/ includes only machine/; picture/ the engine and picture/; cli/ and ui/ the engine,
#   picture/, machine/ and themselves; of the programs' parts only ui/ includes Qt (tests that
#   are built with the window use it too, as the decoders' oracle).
# - Each run of consecutive includes of one kind ("…" or <…>) is in order.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

export LC_ALL=C
status=0
folders=()
for folder in engine picture machine cli ui bench fuzz tests; do
    [[ -d $folder ]] && folders+=("$folder")
done
find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f | sort | xargs -r awk '
BEGIN {
    n = split("algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat " \
              "charconv chrono cinttypes climits clocale cmath compare complex concepts " \
              "condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio " \
              "cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem " \
              "format forward_list fstream functional future initializer_list iomanip ios iosfwd " \
              "iostream istream iterator latch limits list locale map memory memory_resource " \
              "mutex new numbers numeric optional ostream queue random ranges ratio regex " \
              "scoped_allocator semaphore set shared_mutex source_location span sstream stack " \
              "stdexcept stop_token streambuf string string_view syncstream system_error thread " \
              "tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray " \
              "variant vector version", names, " ")
    for (i = 1; i <= n; ++i)
        standard[names[i]] = 1
    # What engine/output/ may include of the rest of the engine.
    split("engine/conversion_error.h engine/system_reason.h engine/html/html_lines.h " \
          "engine/html/line_sink.h", shared, " ")
    for (i in shared)
        vocabulary[shared[i]] = 1
    bad = 0
}
function fail(why) {
    print FILENAME ":" FNR ": " why
    bad = 1
}
function part(path,    p) {
    p = path
    sub(/\/.*/, "", p)
    return p
}
FNR == 1 { previous = ""; kind = "" }
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    open = substr(line, 1, 1)
    name = substr(line, 2)
    sub(/[>"].*/, "", name)
    folder = part(FILENAME)
    inOutput = FILENAME ~ /^engine\/output\//
    quoted = open == "\""
    target = part(name)

    if (quoted && index(name, "/") > 0) {
        if (folder == "engine" && target != "engine")
            fail("the engine includes only the engine: \"" name "\"")
        if (inOutput && name !~ /^engine\/output\// && !(name in vocabulary))
            fail("engine/output/ is below the rest of the engine: \"" name "\"")
        if (folder == "engine" && name == "engine/run/conversion.h" \
                && FILENAME != "engine/run/conversion.cpp")
            fail("only the run on top includes conversion.h")
        if (folder == "machine" && target != "machine")
            fail("machine/ includes only machine/: \"" name "\"")
        if (folder == "picture" && target != "engine" && target != "picture")
            fail("picture/ includes only the engine and picture/: \"" name "\"")
        if ((folder == "cli" || folder == "ui") && target != folder && target != "engine" \
                && target != "picture" && target != "machine")
            fail(folder "/ includes only the engine, picture/, machine/ and " folder "/: \"" name "\"")
    }
    if (!quoted) {
        if (folder == "engine" && !inOutput && !(name in standard))
            fail("the engine outside engine/output/ uses the C++ standard library only: <" name ">")
        if (name ~ /^Q/ && folder != "ui" && folder != "tests")
            fail("only the window includes Qt: <" name ">")
    }

    if (open == kind && previous != "" && name < previous)
        fail("out of order: " open name " after " previous)
    previous = name
    kind = open
    next
}
{ previous = ""; kind = "" }
END { exit bad }
' || status=1
exit $status
