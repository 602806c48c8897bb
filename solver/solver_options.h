// The options of the elastic solver: one table that says every option's
// name, kind, default, range and help, and the functions every host calls to
// set them, so that their checks, their messages and their help lists come
// from one place.
//
// Messages: a refusal is "opts.<name> must be <what was expected>, got
// <value>" (or "unknown option '<name>'; the valid options are ..."); the
// host puts its own function name and ": " in front and raises it with the
// identifier chain:badOption (Python: ValueError/TypeError with the same
// text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenmir {

enum class OptionKind {
    positive,     // a real finite number > 0
    nonnegative,  // a real finite number >= 0
    count,        // a whole number >= 1
    whole,        // a whole number >= 0
    logical,      // true or false (1, 0)
    choice,       // one of the strings of `choices`
    verbosity,    // false, true or a level 0, 1, 2
    vector,       // a real finite vector, or empty (its length is checked against the chain)
};

struct Options {
    double kappa = 1;              // stiffness of the bend springs, energy per rad^2
    double tolerance = 1e-10;      // relative KKT tolerance at the final target
    double stageTolerance = 1e-6;  // relative KKT tolerance of intermediate poses
    std::int32_t stages = 1;       // the first increment is 1/stages of the move
    std::int32_t maxSteps = 1000;  // Newton steps in all
    std::int32_t stageSteps = 200; // Newton steps per increment before it is cut back
    double maxTurn = 1;            // largest rotation of a body in one step, rad
    std::string globalisation = "trust-region";
    double tauFloor = 1e-8;        // first inertia correction, times the stiffness scale
    double delta = 1e-12;          // the multipliers' diagonal, times 1 / the stiffness scale
    bool secondOrder = true;       // the corrections of a poorly predicted step
    bool closeJoints = true;       // close the joints exactly after every step
    std::string regularise = "joints";
    std::vector<double> multipliers;  // empty: least-squares multipliers at the start
    std::int32_t verbose = 1;      // 0 quiet, 1 progress lines after 2 s and the end, 2 a line per step
    std::string mode = "direct";
    double progressInterval = 2;   // seconds between progress lines at verbose 1
};

struct OptionSpec {
    const char* name;
    OptionKind kind;
    double defaultValue;          // numeric kinds (logical: 0 or 1)
    const char* defaultChoice;    // choice: the default string, else nullptr
    const char* const* choices;   // choice: null-terminated list, else nullptr
    const char* help;             // one line
};

// The table, in the order help lists show it.
const OptionSpec* optionTable();
std::size_t optionCount();

// The option called `name`, or nullptr.
const OptionSpec* findOption(const std::string& name);

// "kappa, tolerance, ..." (the valid names, comma separated).
std::string optionNames();

// What a value of this kind must be ("a real finite number > 0", "one of
// 'trust-region'", ...).
std::string optionExpectation(const OptionSpec& spec);

// The refusal of `spec` for a value the host describes itself ("a 2 x 3
// double", "the complex number 1+2i", "'text'").
std::string optionRefusal(const OptionSpec& spec, const std::string& got);

// Set one option; "" when accepted, else the refusal message (unknown name,
// wrong kind, out of range). The numeric overload takes every kind but
// choice and vector (logical: 0 or 1; verbosity: 0, 1, 2); the string
// overload takes choice options only. `options` is unchanged on refusal.
std::string setOption(Options& options, const std::string& name, double value);
std::string setOption(Options& options, const std::string& name, const std::string& value);

// opts.multipliers: count values (0: back to the least-squares default);
// refused unless every value is finite.
std::string setMultipliers(Options& options, const double* values, std::size_t count);

// The checks that need the chain: opts.multipliers holds one value per hard
// constraint (3N + 6) or none. "" or the refusal.
std::string checkOptions(const Options& options, std::int32_t bodyCount);

// A value as the messages write it (%.10g).
std::string describeNumber(double value);

}  // namespace quenmir
