#!/usr/bin/env bash
# The layers' include rules, checked over the sources under ROOT (the project's folder by
# default): check_includes.sh [ROOT]. Prints each include that breaks a rule as FILE:LINE: why,
# and exits 1 when there is one.
#
# - engine/ includes only engine/ and the C++ standard library; engine/output/, the page's file
#   and the planes' memory, is the one place for POSIX and Linux headers.
# - The engine's folders are layers, each including only itself and the layers below it (the
#   table `below` here), so that no two include each other: the run on top (engine/run/); the
#   passes (engine/passes/); the budget tiling, the HTML text and the exact tiling; the run
#   context and the settings; the shared vocabulary at engine/'s root (the grid, the error, the
#   picture's sink and limits); and engine/output/ at the bottom, which of the rest includes only
#   the two headers that are whole in themselves (the error and the system's reason).
# - machine/ includes only machine/; picture/ the engine and picture/, and a format's folder
#   (picture/bmp/, picture/gif/, …) its own and the shared files of picture/, never another
#   format's, so that only the table of formats knows them all; cli/ and ui/ the engine,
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
    split("engine/conversion_error.h engine/system_reason.h", shared, " ")
    for (i in shared)
        vocabulary[shared[i]] = 1
    # The layers of the engine ("root": the files at engine/ itself) and what each may include
    # besides itself.
    below["output"] = ""
    below["root"] = "output"
    below["context"] = "root output"
    below["settings"] = "root output"
    below["tiling"] = "root output"
    below["html"] = "context settings root output"
    below["budget"] = "tiling html context settings root output"
    below["passes"] = "budget tiling html context settings root output"
    below["run"] = "passes budget tiling html context settings root output"
    bad = 0
}
function fail(why) {
    print FILENAME ":" FNR ": " why
    bad = 1
}
# The engine layer of a path under engine/: its folder, or "root" for a file at engine/ itself.
function layer(path,    p) {
    p = substr(path, 8)
    if (index(p, "/") == 0)
        return "root"
    sub(/\/.*/, "", p)
    return p
}
# Whether `word` is one of the words of `list`.
function among(word, list,    n, i, words) {
    n = split(list, words, " ")
    for (i = 1; i <= n; ++i)
        if (words[i] == word)
            return 1
    return 0
}
function formatFolder(path,    p) {
    p = path
    sub(/^picture\//, "", p)
    sub(/\/.*/, "", p)
    return p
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
        if (folder == "engine" && target == "engine") {
            from = layer(FILENAME)
            to = layer(name)
            if (inOutput && to != "output" && !(name in vocabulary))
                fail("engine/output/ is below the rest of the engine: \"" name "\"")
            else if (!inOutput && from != to && !(from in below))
                fail("engine/" from "/ is no layer of the engine: add it to the table of layers")
            else if (!inOutput && from != to && !among(to, below[from]))
                fail("engine/" (from == "root" ? "" : from "/") " includes only the layers below it (" \
                     below[from] "): \"" name "\"")
        }
        if (folder == "machine" && target != "machine")
            fail("machine/ includes only machine/: \"" name "\"")
        if (folder == "picture" && target != "engine" && target != "picture")
            fail("picture/ includes only the engine and picture/: \"" name "\"")
        if (FILENAME ~ /^picture\/[^\/]+\// && name ~ /^picture\/[^\/]+\// \
                && formatFolder(FILENAME) != formatFolder(name))
            fail("a picture format includes no other format: \"" name "\"")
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
