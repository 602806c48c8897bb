#include "gateway/solve_options.h"

#include <cmath>
#include <cstdio>

namespace quenmir {

std::string describeOptionValue(const OptionValue& value)
{
    char text[160];
    switch (value.type) {
    case OptionValue::text:
        return "'" + std::string(value.characters, value.length) + "'";
    case OptionValue::number:
        if (value.isComplex) {
            std::snprintf(text, sizeof text, "the complex number %.10g%+.10gi", value.real, value.imag);
            return text;
        }
        return describeNumber(value.real);
    case OptionValue::array:
        std::snprintf(text, sizeof text, "a %zu x %zu %s", value.rows, value.columns,
                      value.className != nullptr ? value.className : "array");
        return text;
    case OptionValue::other:
        break;
    }
    return std::string("a ") + (value.className != nullptr ? value.className : "value of an unknown class");
}

std::string applyOption(Options& options, const std::string& name, const OptionValue& value)
{
    const OptionSpec* spec = findOption(name);
    if (spec == nullptr) {
        return setOption(options, name, 0.0);  // the table's own words for an unknown name
    }
    const bool realNumber = value.type == OptionValue::number && !value.isComplex;
    switch (spec->kind) {
    case OptionKind::choice:
        if (value.type == OptionValue::text) {
            return setOption(options, name, std::string(value.characters, value.length));
        }
        break;
    case OptionKind::vector: {
        const bool empty = value.type == OptionValue::array && (value.rows == 0 || value.columns == 0);
        const bool vector = value.type == OptionValue::array && value.data != nullptr &&
                            (value.rows == 1 || value.columns == 1);
        if (empty) {
            return setMultipliers(options, nullptr, 0);
        }
        if (realNumber) {
            return setMultipliers(options, &value.real, 1);
        }
        if (vector) {
            return setMultipliers(options, value.data, value.rows * value.columns);
        }
        break;
    }
    default:
        if (realNumber) {
            return setOption(options, name, value.real);
        }
        break;
    }
    return optionRefusal(*spec, describeOptionValue(value));
}

std::string optionsHelp(const char* indent)
{
    std::string help;
    for (std::size_t k = 0; k < optionCount(); ++k) {
        const OptionSpec& spec = optionTable()[k];
        std::string shown = spec.kind == OptionKind::choice   ? std::string("'") + spec.defaultChoice + "'"
                            : spec.kind == OptionKind::vector ? std::string("[]")
                            : spec.kind == OptionKind::logical ? std::string(spec.defaultValue != 0 ? "true" : "false")
                                                               : describeNumber(spec.defaultValue);
        if (spec.kind == OptionKind::choice && spec.choices[1] != nullptr) {
            shown += "; or";
            for (const char* const* c = spec.choices + 1; *c != nullptr; ++c) {
                shown += std::string(" '") + *c + "'";
            }
        }
        char line[512];
        std::snprintf(line, sizeof line, "%s  %-16s (%s) %s\n", indent, spec.name, shown.c_str(), spec.help);
        help += line;
    }
    return help;
}

}  // namespace quenmir
