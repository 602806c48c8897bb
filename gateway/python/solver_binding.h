// The compiled solver's Python functions, registered into quenmir._quenmir by
// its module init (gateway/python/quenmir_python.cpp).
#pragma once

#include <pybind11/pybind11.h>

namespace quenmir {

// Adds solve_elastic, solver_options and solver_options_help to `module`.
void registerSolver(pybind11::module_& module);

}  // namespace quenmir
