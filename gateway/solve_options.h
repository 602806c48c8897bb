// How every host hands the solver its options: one value at a time, described
// the same way by Octave, MATLAB and Python, set through the core's one table
// (solver/solver_options.h), so that a refusal reads the same in every host.
// Host-free: tests and the fuzzer call it without a host.
#pragma once

#include <cstddef>
#include <string>

#include "solver/solver_options.h"

namespace quenmir {

// One option value as the host sees it.
struct OptionValue {
    enum Type { number, text, array, other } type;
    const char* className;  // for messages: "double", "logical", "cell", "struct", "dict", ...
    bool isComplex;         // number: a complex scalar (real, imag below)
    double real, imag;      // number
    const char* characters; // text: not null-terminated
    std::size_t length;     // text
    std::size_t rows, columns;  // array (a number is 1 x 1; text 1 x length)
    const double* data;     // array: rows x columns real doubles, null for another class
};

// The value as a refusal writes it: 'text', 2.5, "the complex number 1+2i",
// "a 2 x 3 double", "a cell".
std::string describeOptionValue(const OptionValue& value);

// Sets option `name` to `value`: "" when accepted, else the refusal
// (solver_options.h's words). `options` is unchanged on refusal.
std::string applyOption(Options& options, const std::string& name, const OptionValue& value);

// The options as help lists them, one per line:
//   "  kappa           (1) stiffness of the bend springs, energy per rad^2"
// each line starting with `indent` (Octave's help puts "%" in front).
std::string optionsHelp(const char* indent);

}  // namespace quenmir
