# Instrumented builds: QUENMIR_SANITIZE compiles the core, the argument layer
# and every C++ test with AddressSanitizer and UndefinedBehaviorSanitizer, and
# any finding ends the process (-fno-sanitize-recover=all), so ctest fails on
# it. QUENMIR_BUILD_FUZZERS (clang only) adds coverage instrumentation for
# libFuzzer to the same code and builds the fuzz targets under fuzz/.
#
# Included before the first target exists so that every target of the build
# carries the flags. An instrumented core cannot be loaded into a host that
# was not built with the same runtime, so such builds make no host module
# (see the top-level CMakeLists.txt).

option(QUENMIR_SANITIZE "Build the core, the argument layer and the C++ tests with ASan and UBSan" OFF)
option(QUENMIR_BUILD_FUZZERS "Build the libFuzzer targets (clang; implies QUENMIR_SANITIZE)" OFF)

if(QUENMIR_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUENMIR_BUILD_FUZZERS needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(QUENMIR_SANITIZE ON)
endif()

if(QUENMIR_SANITIZE)
    set(quenmir_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    if(QUENMIR_BUILD_FUZZERS)
        list(APPEND quenmir_sanitize_flags -fsanitize=fuzzer-no-link)
    endif()
    add_compile_options(${quenmir_sanitize_flags})
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)

    # Benchmarks would time the sanitizers, not the code.
    set(QUENMIR_BUILD_BENCHMARKS OFF)
endif()
