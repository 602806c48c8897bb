#include "solver/toolkit_fault.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace quenmir {

ToolkitFault toolkitFault(const char* identifier, const char* caller, const char* format, ...)
{
    ToolkitFault fault;
    fault.identifier = identifier;
    const int used = std::snprintf(fault.message, sizeof fault.message, "%s: ", caller);
    if (used >= 0 && static_cast<std::size_t>(used) < sizeof fault.message) {
        std::va_list details;
        va_start(details, format);
        std::vsnprintf(fault.message + used, sizeof fault.message - static_cast<std::size_t>(used), format, details);
        va_end(details);
    }
    return fault;
}

ToolkitFault optionFault(const char* caller, const char* name, double value, bool zeroAllowed)
{
    if (std::isfinite(value) && (value > 0 || (zeroAllowed && value == 0))) {
        return {};
    }
    return toolkitFault(badOptionIdentifier, caller, "opts.%s must be a real finite number %s, got %.10g", name,
                        zeroAllowed ? ">= 0" : "> 0", value);
}

}  // namespace quenmir
