# Include roots that keep each library to what it may use. A library's root is a folder of the
# build tree that holds links to the project's folders it may include, and nothing else: an
# include of any other folder ("picture/…" in the engine, "ui/…" in the command line) does not
# compile. The root is public, so that what links a library sees what the library's headers
# include. The engine's two libraries share the folder engine/; which of its files the output
# part may include, and that the POSIX and Linux headers stay in it, tests/layers/ checks.
function(tesselka_include_root target)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    file(MAKE_DIRECTORY ${root})
    foreach(folder IN LISTS ARGN)
        if(NOT IS_SYMLINK ${root}/${folder})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
