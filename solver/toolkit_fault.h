// A refusal of the toolkit's numerics, made before anything is built: an
// identifier in the hosts' "component:mnemonic" form and a message that
// starts with the calling host function's name and names the argument. The
// message lives in a fixed buffer, so a host can report it with nothing
// alive that owns memory.
#pragma once

namespace quenmir {

struct ToolkitFault {
    const char* identifier = "";  // "" when nothing is wrong
    char message[256] = {};

    explicit operator bool() const { return identifier[0] != '\0'; }
};

// Identifiers, the ones the Octave toolbox raises.
inline constexpr const char* badArgumentIdentifier = "chain:badArgument";
inline constexpr const char* badOptionIdentifier = "chain:badOption";
inline constexpr const char* badCurveIdentifier = "chain:badCurve";

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
ToolkitFault toolkitFault(const char* identifier, const char* caller, const char* format, ...);

// "" when value is a real finite number > 0 (>= 0 when zeroAllowed), else the
// refusal of option `name` of `caller`.
ToolkitFault optionFault(const char* caller, const char* name, double value, bool zeroAllowed);

}  // namespace quenmir
