#include "solver/solver_options.h"

#include <cmath>
#include <cstdio>

namespace quenmir {

namespace {

const char* const globalisationChoices[] = {"trust-region", nullptr};
const char* const regulariseChoices[] = {"joints", nullptr};
const char* const modeChoices[] = {"direct", "path", nullptr};

const OptionSpec table[] = {
    {"kappa", OptionKind::positive, 1, nullptr, nullptr, "stiffness of the bend springs, energy per rad^2"},
    {"tolerance", OptionKind::positive, 1e-10, nullptr, nullptr, "relative KKT tolerance at the final target"},
    {"stageTolerance", OptionKind::positive, 1e-6, nullptr, nullptr, "relative KKT tolerance of intermediate poses"},
    {"stages", OptionKind::count, 1, nullptr, nullptr, "the first increment of the move is 1/stages of it"},
    {"maxSteps", OptionKind::whole, 1000, nullptr, nullptr, "Newton steps in all"},
    {"stageSteps", OptionKind::count, 200, nullptr, nullptr, "Newton steps per increment before it is cut back"},
    {"maxTurn", OptionKind::positive, 1, nullptr, nullptr, "largest rotation of a body in one step, rad"},
    {"globalisation", OptionKind::choice, 0, "trust-region", globalisationChoices,
     "a trust region on the l1 merit (the only globalisation)"},
    {"tauFloor", OptionKind::positive, 1e-8, nullptr, nullptr,
     "first inertia correction, times the stiffness scale kappa + 2 contactStrength / contactWidth^2"},
    {"delta", OptionKind::nonnegative, 1e-12, nullptr, nullptr,
     "the multipliers' diagonal (times 1/scale), shifted out by delta y on the right-hand side"},
    {"secondOrder", OptionKind::logical, 1, nullptr, nullptr, "correct a poorly predicted step"},
    {"closeJoints", OptionKind::logical, 1, nullptr, nullptr, "close the joints exactly after every step"},
    {"regularise", OptionKind::choice, 0, "joints", regulariseChoices,
     "the inertia correction's metric: the joints' relative rotations plus 1e-4 of every rotation"},
    {"multipliers", OptionKind::vector, 0, nullptr, nullptr,
     "initial hard multipliers, 3N + 6 (empty: least-squares multipliers at the start)"},
    {"verbose", OptionKind::verbosity, 1, nullptr, nullptr,
     "0 quiet; 1 progress lines on solves longer than 2 s, and the end; 2 also a line per Newton step"},
    {"mode", OptionKind::choice, 0, "direct", modeChoices, "how the move is made: 'direct', straight for a resting shape at the target; 'path', the quasi-static path (snap-throughs reported)"},
    {"progressInterval", OptionKind::positive, 2, nullptr, nullptr, "seconds between progress lines at verbose 1"},
};

}  // namespace

const OptionSpec* optionTable() { return table; }
std::size_t optionCount() { return sizeof(table) / sizeof(table[0]); }

const OptionSpec* findOption(const std::string& name)
{
    for (const OptionSpec& spec : table) {
        if (name == spec.name) {
            return &spec;
        }
    }
    return nullptr;
}

std::string optionNames()
{
    std::string names;
    for (const OptionSpec& spec : table) {
        if (!names.empty()) {
            names += ", ";
        }
        names += spec.name;
    }
    return names;
}

std::string describeNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string optionExpectation(const OptionSpec& spec)
{
    switch (spec.kind) {
    case OptionKind::positive:
        return "a real finite number > 0";
    case OptionKind::nonnegative:
        return "a real finite number >= 0";
    case OptionKind::count:
        return "a whole number >= 1";
    case OptionKind::whole:
        return "a whole number >= 0";
    case OptionKind::logical:
        return "true or false";
    case OptionKind::verbosity:
        return "false, true, or a verbosity level 0, 1 or 2";
    case OptionKind::vector:
        return "a real finite vector";
    case OptionKind::choice: {
        std::string text = "one of '";
        for (const char* const* c = spec.choices; *c != nullptr; ++c) {
            if (c != spec.choices) {
                text += "', '";
            }
            text += *c;
        }
        return text + "'";
    }
    }
    return "";
}

std::string optionRefusal(const OptionSpec& spec, const std::string& got)
{
    return std::string("opts.") + spec.name + " must be " + optionExpectation(spec) + ", got " + got;
}

namespace {

// Names an option had before, and the one it goes by now: refused with a
// pointer to the new name rather than as unknown.
struct RenamedOption {
    const char* old;
    const char* now;
    const char* why;
};
constexpr RenamedOption renamedOptions[] = {
    {"maxIterations", "maxSteps", "one name for the same budget in every solver"},
};

std::string unknown(const std::string& name)
{
    for (const RenamedOption& renamed : renamedOptions) {
        if (name == renamed.old) {
            return std::string("opts.") + renamed.old + " is now opts." + renamed.now + " (" + renamed.why + ")";
        }
    }
    return "unknown option '" + name + "'; the valid options are " + optionNames();
}

bool numberFits(OptionKind kind, double v)
{
    const bool finite = std::isfinite(v);
    switch (kind) {
    case OptionKind::positive:
        return finite && v > 0;
    case OptionKind::nonnegative:
        return finite && v >= 0;
    case OptionKind::count:
        return finite && v >= 1 && v == std::trunc(v);
    case OptionKind::whole:
        return finite && v >= 0 && v == std::trunc(v);
    case OptionKind::logical:
        return v == 0 || v == 1;
    case OptionKind::verbosity:
        return v == 0 || v == 1 || v == 2;
    default:
        return false;
    }
}

std::int32_t countOf(double v) { return v > 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(v); }

}  // namespace

std::string setOption(Options& o, const std::string& name, double value)
{
    const OptionSpec* spec = findOption(name);
    if (spec == nullptr) {
        return unknown(name);
    }
    if (!numberFits(spec->kind, value)) {
        return optionRefusal(*spec, describeNumber(value));
    }
    if (name == "kappa") o.kappa = value;
    else if (name == "tolerance") o.tolerance = value;
    else if (name == "stageTolerance") o.stageTolerance = value;
    else if (name == "stages") o.stages = countOf(value);
    else if (name == "maxSteps") o.maxSteps = countOf(value);
    else if (name == "stageSteps") o.stageSteps = countOf(value);
    else if (name == "maxTurn") o.maxTurn = value;
    else if (name == "tauFloor") o.tauFloor = value;
    else if (name == "delta") o.delta = value;
    else if (name == "secondOrder") o.secondOrder = value != 0;
    else if (name == "closeJoints") o.closeJoints = value != 0;
    else if (name == "verbose") o.verbose = static_cast<std::int32_t>(value);
    else if (name == "progressInterval") o.progressInterval = value;
    return "";
}

std::string setOption(Options& o, const std::string& name, const std::string& value)
{
    const OptionSpec* spec = findOption(name);
    if (spec == nullptr) {
        return unknown(name);
    }
    bool fits = false;
    if (spec->kind == OptionKind::choice) {
        for (const char* const* c = spec->choices; *c != nullptr; ++c) {
            fits = fits || value == *c;
        }
    }
    if (!fits) {
        return optionRefusal(*spec, "'" + value + "'");
    }
    if (name == "globalisation") o.globalisation = value;
    else if (name == "regularise") o.regularise = value;
    else if (name == "mode") o.mode = value;
    return "";
}

std::string setMultipliers(Options& o, const double* values, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (!std::isfinite(values[k])) {
            char got[96];
            std::snprintf(got, sizeof got, "a vector with the non-finite value %s at %zu", describeNumber(values[k]).c_str(),
                          k + 1);
            return optionRefusal(*findOption("multipliers"), got);
        }
    }
    o.multipliers.assign(values, values + count);
    return "";
}

std::string checkOptions(const Options& o, std::int32_t bodyCount)
{
    const std::size_t hard = 3 * static_cast<std::size_t>(bodyCount) + 6;
    if (!o.multipliers.empty() && o.multipliers.size() != hard) {
        char text[160];
        std::snprintf(text, sizeof text, "opts.multipliers must hold %zu values (one per hard constraint), got %zu", hard,
                      o.multipliers.size());
        return text;
    }
    return "";
}

}  // namespace quenmir
