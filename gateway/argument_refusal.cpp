#include "gateway/argument_refusal.h"

#include <cstdarg>
#include <cstdio>

namespace quenmir {

ArgumentCheck detail::refuseWith(InputNames names, int position, const char* identifier, const char* format,
                                 std::va_list details)
{
    ArgumentCheck check{false, position, identifier, {}};
    int used = 0;
    if (position >= 0) {
        used = std::snprintf(check.message, sizeof check.message, "input %d (%s) ", position, names[position]);
    }
    std::vsnprintf(check.message + used, sizeof check.message - static_cast<std::size_t>(used), format, details);
    return check;
}

ArgumentCheck detail::refuse(InputNames names, int position, const char* identifier, const char* format, ...)
{
    std::va_list details;
    va_start(details, format);
    const ArgumentCheck check = refuseWith(names, position, identifier, format, details);
    va_end(details);
    return check;
}

}  // namespace quenmir
