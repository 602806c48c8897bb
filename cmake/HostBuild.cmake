# Reads gateway/host_build.mk, the one description of how host modules are
# built, into
#   QUENMIR_HOST_CXXFLAGS        the flags as one string (for mkoctfile's CXXFLAGS)
#   QUENMIR_HOST_COMPILE_OPTIONS the same flags as a list of compile options,
#                                optimisation levels left out of Debug builds
#   QUENMIR_HOST_FUNCTIONS       the host functions, a list
#   QUENMIR_KKT_COMPILE_OPTIONS  the KKT kernels' own flags, a list (none in
#                                Debug builds)
#   QUENMIR_KKT_SOURCES          the chain/ sources they apply to, a list
# and reconfigures when the file changes.
set(quenmir_host_build_file ${PROJECT_SOURCE_DIR}/gateway/host_build.mk)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quenmir_host_build_file})

function(quenmir_read_host_setting name output)
    file(STRINGS ${quenmir_host_build_file} line REGEX "^${name}[ \t]*:=")
    if(NOT line)
        message(FATAL_ERROR "${quenmir_host_build_file} sets no ${name}")
    endif()
    string(REGEX REPLACE "^${name}[ \t]*:=[ \t]*" "" value "${line}")
    string(STRIP "${value}" value)
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

quenmir_read_host_setting(QUENMIR_HOST_CXXFLAGS QUENMIR_HOST_CXXFLAGS)
quenmir_read_host_setting(QUENMIR_HOST_FUNCTIONS quenmir_host_functions)
separate_arguments(QUENMIR_HOST_FUNCTIONS UNIX_COMMAND "${quenmir_host_functions}")

separate_arguments(quenmir_host_flags UNIX_COMMAND "${QUENMIR_HOST_CXXFLAGS}")
set(QUENMIR_HOST_COMPILE_OPTIONS)
foreach(flag IN LISTS quenmir_host_flags)
    if(flag MATCHES "^-O")
        list(APPEND QUENMIR_HOST_COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
    else()
        list(APPEND QUENMIR_HOST_COMPILE_OPTIONS "${flag}")
    endif()
endforeach()

quenmir_read_host_setting(QUENMIR_KKT_CXXFLAGS quenmir_kkt_flags)
separate_arguments(quenmir_kkt_flags UNIX_COMMAND "${quenmir_kkt_flags}")
set(QUENMIR_KKT_COMPILE_OPTIONS)
foreach(flag IN LISTS quenmir_kkt_flags)
    list(APPEND QUENMIR_KKT_COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
endforeach()
quenmir_read_host_setting(QUENMIR_KKT_SOURCES quenmir_kkt_sources)
separate_arguments(QUENMIR_KKT_SOURCES UNIX_COMMAND "${quenmir_kkt_sources}")
