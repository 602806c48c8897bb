# How every host module is built: the one flag set and the one list of host
# functions, read by CMake (cmake/HostBuild.cmake), build_quenmir.m and the
# package's Makefile. Results are compared bit for bit with the C++ core, so
# a*b+c must never be contracted into a fused multiply-add and no fast-math
# may reassociate: a flag that differed in one build would change bits there
# and nowhere else.
QUENMIR_HOST_CXXFLAGS := -std=c++17 -ffp-contract=off -fno-fast-math -O2

# One module per host function, each from gateway/<name>_mex.cpp with its
# help in gateway/<name>.m: adding a function is adding its name here.
QUENMIR_HOST_FUNCTIONS := quenmir quenmir_hessian quenmir_step quenmir_kkt
