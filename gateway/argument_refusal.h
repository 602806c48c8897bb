// A refused call, as every function's argument layer words it: "input <k>
// (<name>) " and then what was wrong, in the check's fixed buffer (nothing
// allocated: the host's error report does not return). For the layers'
// sources only (argument_refusal.cpp defines it); the gateways see verdicts.
#pragma once

#include <cstdarg>

#include "gateway/argument_check.h"

namespace quenmir::detail {

// The names of one host function's inputs, for messages.
using InputNames = const char* const*;

// position -1 refuses the call as a whole (no input named).
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
ArgumentCheck refuse(InputNames names, int position, const char* identifier, const char* format, ...);

// The same with the details already gathered, for a layer's own variadic
// refusal that knows its names.
ArgumentCheck refuseWith(InputNames names, int position, const char* identifier, const char* format,
                         std::va_list details);

}  // namespace quenmir::detail
