#!/usr/bin/env bash
# Checks what users get: the tree that `cmake --install` makes and the Debian package that
# `cpack -G DEB` makes, from the build folder BUILD. Nothing here needs root.
#   check_install.sh tree BUILD VERSION WINDOW     installs to a staging prefix, and to /usr under
#                                                  DESTDIR
#   check_install.sh package BUILD VERSION WINDOW  makes the .deb files, checks their control
#                                                  fields, and checks the tree they unpack to
# WINDOW is ON when BUILD has the window (two packages: tesselka-cli and tesselka), OFF when it
# has tesselka-cli alone (its package alone).
# Exits 77 (a skip for CTest) when a tool is missing; scripts/set-up installs them all.
set -euo pipefail

mode="$1"
build="$(cd "$2" && pwd)"
version="$3"
case "${4:-ON}" in ON | on | 1 | TRUE | true) window=1 ;; *) window=0 ;; esac
app_id=io.github.tesselka.Tesselka
icon_sizes=(16 24 32 48 64 128 256)

tools=(man lexgrog readelf ldd cmake cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog gzip lintian)
[ "$window" -eq 1 ] && tools+=(desktop-file-validate appstreamcli file)
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/set-up installs it)"
        exit 77
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The files the install puts under the prefix, and nothing else: tesselka-cli's, and the
# window's when it is built.
expected_files() {
    printf '%s\n' bin/tesselka-cli share/man/man1/tesselka-cli.1.gz \
        share/doc/tesselka-cli/copyright share/doc/tesselka-cli/changelog.Debian.gz
    [ "$window" -eq 1 ] || return 0
    printf '%s\n' bin/tesselka \
        share/doc/tesselka/copyright share/doc/tesselka/changelog.Debian.gz \
        "share/applications/$app_id.desktop" \
        "share/metainfo/$app_id.metainfo.xml" \
        "share/icons/hicolor/scalable/apps/$app_id.svg" \
        share/man/man1/tesselka.1.gz
    for size in "${icon_sizes[@]}"; do
        echo "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
}
programs=(tesselka-cli)
[ "$window" -eq 0 ] || programs+=(tesselka)

# What a command line for servers and containers must not load: a toolkit, a window system, a
# GL stack, fonts and text shaping, Unicode tables, a message bus.
toolkit_libraries='libQt|libX11|libxcb|libGL|libEGL|libOpenGL|libfontconfig|libfreetype|libharfbuzz|libicu|libdbus'

# Runs an installed program as a user's shell would, without a display.
run_installed() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
}

# check_tree ROOT: ROOT is the prefix as it lies on disk (a staging prefix, DESTDIR/usr, or the
# unpacked package's usr/).
check_tree() {
    local root="$1" name
    echo "== checking the tree in $root"

    local listed
    listed="$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
    if [ "$listed" != "$(expected_files | LC_ALL=C sort)" ]; then
        fail "the installed files differ from the expected ones:"
        diff <(expected_files | LC_ALL=C sort) <(echo "$listed") >&2 || true
        return
    fi

    for name in "${programs[@]}"; do
        local program="$root/bin/$name"
        [ -x "$program" ] || fail "$program is not executable"
        # Stripped: no symbol table and no debug info; no RPATH, which Debian's policy forbids.
        if readelf -S --wide "$program" | grep -qE '\.symtab|\.debug_'; then
            fail "$program is not stripped"
        fi
        if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then
            fail "$program has an RPATH"
        fi
        local shown
        shown="$(run_installed "$program" --version | sed -n 1p)"
        [ "$shown" = "$name $version" ] || fail "$name --version says '$shown', not '$name $version'"
    done

    local loaded
    loaded="$(ldd "$root/bin/tesselka-cli")" || fail "ldd cannot read $root/bin/tesselka-cli"
    if grep -E "$toolkit_libraries" <<<"$loaded" >&2; then
        fail "tesselka-cli loads the libraries above"
    fi

    [ "$window" -eq 0 ] || check_window_tree "$root"
    check_manual_pages "$root"
    check_debian_documents "$root"
}

# Each program's copyright names the licence in Debian's machine-readable form, with the text of
# LICENSE; its changelog is one that Debian's tools read, for this version.
check_debian_documents() {
    local root="$1" name license
    license="$(dirname "$0")/../../LICENSE"
    for name in "${programs[@]}"; do
        local doc="$root/share/doc/$name"
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
            "$doc/copyright" || fail "$doc/copyright is not machine-readable"
        grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright does not name the MIT licence"
        grep -qF 'the Tesselka authors' "$doc/copyright" || fail "$doc/copyright names no copyright holder"
        # The licence's paragraphs, each line indented and the empty ones as " .", are LICENSE's.
        diff <(sed -n '/^Permission is hereby/,$p' "$license" | sed '/./!d') \
             <(sed -n '/^ Permission is hereby/,$p' "$doc/copyright" | sed 's/^ //; /^\.$/d') >&2 \
            || fail "the licence in $doc/copyright is not the text of LICENSE"
        local changes
        changes="$(gzip -dc "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version 2>&1)" \
            || fail "dpkg-parsechangelog cannot read $doc/changelog.Debian.gz: $changes"
        [ "$changes" = "$version-1" ] || fail "$doc/changelog.Debian.gz is for '$changes', not $version-1"
    done
}

# The window's files in ROOT: desktop entry, metadata, icons.
check_window_tree() {
    local root="$1"

    local desktop="$root/share/applications/$app_id.desktop"
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
    grep -qx 'Exec=tesselka %f' "$desktop" || fail "$desktop does not open tesselka %f"
    grep -qx "Icon=$app_id" "$desktop" || fail "$desktop does not name the icon $app_id"
    local mime
    for mime in image/bmp image/gif image/jpeg image/png image/webp; do
        grep -qE "^MimeType=(.*;)?$mime;" "$desktop" || fail "$desktop lacks the type $mime"
    done
    grep -qE '^Categories=(.*;)?Graphics;' "$desktop" || fail "$desktop is not in Graphics"
    # The window class Qt gives the window on X11, by which the desktop matches it to the entry.
    grep -qx 'StartupWMClass=tesselka' "$desktop" || fail "$desktop does not match the window class"

    # validate-tree also checks that the metadata's launchable names the installed desktop entry.
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli refuses the metadata in $root"

    local size
    for size in "${icon_sizes[@]}"; do
        local png="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not $size x $size"
    done
    grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the SVG icon is no SVG"
}

check_manual_pages() {
    local root="$1" name
    # Each page renders without a warning, names its program for whatis, and shows every option
    # that the program's own --help shows.
    for name in "${programs[@]}"; do
        local page="$root/share/man/man1/$name.1.gz" rendered="$work/$name.txt" option
        if ! LC_ALL=C MANWIDTH=250 man --warnings -l "$page" >"$rendered" 2>"$work/man.err" \
            || [ -s "$work/man.err" ]; then
            fail "man -l $page: $(cat "$work/man.err")"
        fi
        lexgrog "$page" | grep -qF "\"$name - " || fail "$page has no NAME line for $name"
        local options
        options="$(run_installed "$root/bin/$name" --help | grep -oE -- '(^|[[:space:],])--?[a-zA-Z][a-zA-Z-]*' \
                   | sed 's/^[[:space:],]*//' | sort -u)"
        [ -n "$options" ] || fail "$name --help shows no options"
        for option in $options; do
            grep -qE -- "(^|[[:space:],])$option([[:space:],=]|$)" "$rendered" \
                || fail "the manual page of $name does not show $option"
        done
    done
}

case "$mode" in
tree)
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" \
        || { cat "$work/install.log" >&2; exit 1; }
    check_tree "$work/prefix"

    DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >"$work/install.log" \
        || { cat "$work/install.log" >&2; exit 1; }
    top="$(cd "$work/destdir" && ls -A)"
    [ "$top" = usr ] || fail "the DESTDIR install wrote beside usr/: $top"
    check_tree "$work/destdir/usr"
    ;;
package)
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") \
        >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
    debs=("$work"/package/*.deb)
    [ ${#debs[@]} -eq ${#programs[@]} ] || { fail "cpack made ${#debs[@]} packages"; exit 1; }
    for name in "${programs[@]}"; do
        deb="$work/package/${name}_$version-1_$(dpkg --print-architecture).deb"
        [ -f "$deb" ] || { fail "cpack made no package $(basename "$deb")"; continue; }
        echo "== checking $(basename "$deb")"
        dpkg-deb -I "$deb"

        field() { dpkg-deb -f "$deb" "$1"; }
        [ "$(field Package)" = "$name" ] || fail "the package is called '$(field Package)'"
        [ "$(field Version)" = "$version-1" ] || fail "the package's version is '$(field Version)'"
        [ "$(field Section)" = graphics ] || fail "the section is '$(field Section)', not graphics"
        field Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' \
            || fail "the Maintainer line is '$(field Maintainer)', not 'name <address>'"
        # sed reads the whole description: head would leave dpkg-deb writing into a closed pipe,
        # which pipefail takes as a failure whenever the kernel lets the write come late.
        synopsis="$(field Description | sed -n 1p)"
        grep -qE '^[a-z].{10,78}[^.]$' <<<"$synopsis" || fail "the synopsis is '$synopsis'"
        [ "$(field Description | wc -l)" -gt 1 ] || fail "the package has no long description"
        # Found by dpkg-shlibdeps from the programs, with the versions their symbols need: the C
        # runtime and the codecs for the command line (whose C++ runtime may be linked in), the
        # C++ runtime and Qt besides for the window, which brings the command line with it.
        libraries=(libc6 libjpeg62-turbo libspng0 libgif7 libwebp7)
        [ "$name" = tesselka ] && libraries+=(libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6)
        for library in "${libraries[@]}"; do
            field Depends | grep -qE "(^|, )${library//+/\\+} \(>= [0-9]" \
                || fail "Depends of $name lacks a versioned $library: $(field Depends)"
        done
        if [ "$name" = tesselka-cli ]; then
            if field Depends | grep -qiE 'qt|libx|xcb|libgl|libegl|fontconfig|freetype|harfbuzz|icu|dbus'; then
                fail "tesselka-cli depends on a toolkit's libraries: $(field Depends)"
            fi
        else
            field Depends | grep -qE "(^|, )tesselka-cli \(= $version-1\)" \
                || fail "tesselka does not depend on tesselka-cli $version-1: $(field Depends)"
        fi

        # Everything lies under /usr.
        outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$' || true)"
        [ -z "$outside" ] || fail "$name holds files outside /usr: $outside"
        dpkg-deb -x "$deb" "$work/unpacked"
    done
    # The packages unpacked together pass the same checks as an install.
    check_tree "$work/unpacked/usr"

    # Debian's own checks of the packages: no error and no hardening tag at any level. The one
    # warning that stays, initial-upload-closes-no-bugs, is for uploads to Debian's archive.
    echo "== lintian"
    report="$(lintian --info --pedantic --fail-on none "$work"/package/*.deb 2>&1 \
              | grep -v '^running with root privileges')"
    [ -z "$report" ] || echo "$report"
    if grep -E '^E: |hardening-' <<<"$report" >&2; then
        fail "lintian reports the errors or hardening tags above"
    fi
    ;;
*)
    echo "usage: $0 tree|package BUILD VERSION" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "== all checks passed"
