# The argument layer's headers include one another in one direction only:
# argument_check.h (what every function's layer shares) includes no header of
# gateway/, argument_refusal.h only argument_check.h, and no header reaches
# itself again. Run as cmake -DGATEWAY=<source>/gateway -P include_layers.cmake.
cmake_minimum_required(VERSION 3.25)
file(GLOB headers RELATIVE ${GATEWAY} ${GATEWAY}/*.h)
foreach(header ${headers})
    file(STRINGS ${GATEWAY}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"gateway/")
    set(edges_${header} "")
    foreach(line ${lines})
        string(REGEX REPLACE ".*\"gateway/([^\"]+)\".*" "\\1" included "${line}")
        list(APPEND edges_${header} ${included})
    endforeach()
endforeach()

# Every header that `start` reaches through its includes.
function(reach start out)
    set(seen "")
    set(open ${edges_${start}})
    while(open)
        list(POP_FRONT open next)
        if(NOT next IN_LIST seen)
            list(APPEND seen ${next})
            list(APPEND open ${edges_${next}})
        endif()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# What each of the shared headers may reach (none: nothing of gateway/).
set(allowed_argument_check none)
set(allowed_argument_refusal argument_check.h)
foreach(header ${headers})
    reach(${header} reached)
    if(header IN_LIST reached)
        message(FATAL_ERROR "gateway/${header} includes itself again through ${edges_${header}}")
    endif()
    string(REGEX REPLACE "\\.h$" "" stem ${header})
    if(DEFINED allowed_${stem})
        foreach(other ${reached})
            if(NOT other IN_LIST allowed_${stem})
                message(FATAL_ERROR "gateway/${header} reaches gateway/${other}: it may include only "
                                    "'${allowed_${stem}}'")
            endif()
        endforeach()
    endif()
    message(STATUS "gateway/${header}: ${reached}")
endforeach()
