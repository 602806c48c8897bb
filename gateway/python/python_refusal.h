// The refusals of the Python binding: a TypeError or ValueError carrying the
// attributes identifier and (where the refusal names an input) position,
// like the host modules' error identifiers. Shared by every binding source.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "gateway/argument_check.h"

namespace quenmir {

// Raises `type` with `message`, `identifier` and, unless null, `*position`
// (-1 for the argument counts); throws pybind11::error_already_set.
[[noreturn]] void raiseRefusal(PyObject* type, const char* identifier, const int* position,
                               const std::string& message);

// A class fault (or a wrong count) is a TypeError, every other refusal a
// ValueError.
[[noreturn]] void raiseArgumentCheck(const ArgumentCheck& check);

}  // namespace quenmir
