# How every host module is built: the one flag set and the one list of host
# functions, read by CMake (cmake/HostBuild.cmake), build_quenmir.m and the
# package's Makefile. Results are compared bit for bit with the C++ core, so
# a*b+c must never be contracted into a fused multiply-add and no fast-math
# may reassociate: a flag that differed in one build would change bits there
# and nowhere else.
QUENMIR_HOST_CXXFLAGS := -std=c++17 -ffp-contract=off -fno-fast-math -O2

# The KKT kernels (chain/<name>.cpp) are loops over short columns that -O2
# leaves scalar; at -O3 their assembly and factorisation take 0.016 s in
# place of 0.023 s at N = 1e4. Vectorising them reorders no sum and
# contracts nothing (the flags above forbid it), so no result changes, only
# the speed. These flags come after the others, so they win.
QUENMIR_KKT_CXXFLAGS := -O3
QUENMIR_KKT_SOURCES := kkt_assembly kkt_factorisation kkt_fallback kkt_solve

# One module per host function, each from gateway/<name>_mex.cpp with its
# help in gateway/<name>.m: adding a function is adding its name here.
QUENMIR_HOST_FUNCTIONS := quenmir quenmir_hessian quenmir_step quenmir_kkt quenmir_solve_elastic quenmir_chain_build quenmir_chain_from_curve quenmir_contact_energy quenmir_chain_prestress quenmir_kkt_check
