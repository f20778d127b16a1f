# Runs at install time (install(SCRIPT) from TesselkaPackaging.cmake): strips the installed
# programs of their symbols and debug info, as `cmake --install --strip` would, so that a plain
# `cmake --install` and the Debian package give users the same small files. The build folder
# keeps the unstripped programs for debugging and profiling.
if(CMAKE_INSTALL_DO_STRIP)
    return() # `cmake --install --strip` has stripped them already
endif()
set(bin_dir "${TESSELKA_STRIP_BINDIR}")
if(NOT IS_ABSOLUTE "${bin_dir}")
    set(bin_dir "${CMAKE_INSTALL_PREFIX}/${bin_dir}")
endif()
foreach(program IN LISTS TESSELKA_STRIP_PROGRAMS)
    set(file "$ENV{DESTDIR}${bin_dir}/${program}")
    message(STATUS "Stripping: ${file}")
    # As Debian strips programs: the compiler's .comment too, which nothing reads.
    execute_process(COMMAND "${TESSELKA_STRIP}" --remove-section=.comment "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot strip ${file}")
    endif()
endforeach()
