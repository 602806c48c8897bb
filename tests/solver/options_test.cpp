// The options table and its refusals: every host's checks and messages come
// from here.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "solver/solver_options.h"

namespace quenmir {
namespace {

struct Refusal {
    const char* name;
    double value;
    const char* message;
};

TEST(Options, RefusesWhatTheTableDoesNotAllow)
{
    const double inf = std::numeric_limits<double>::infinity();
    const Refusal cases[] = {
        {"kappa", -1, "opts.kappa must be a real finite number > 0, got -1"},
        {"kappa", 0, "opts.kappa must be a real finite number > 0, got 0"},
        {"tolerance", inf, "opts.tolerance must be a real finite number > 0, got inf"},
        {"delta", -1e-3, "opts.delta must be a real finite number >= 0, got -0.001"},
        {"stages", 0, "opts.stages must be a whole number >= 1, got 0"},
        {"stages", 1.5, "opts.stages must be a whole number >= 1, got 1.5"},
        {"maxSteps", -1, "opts.maxSteps must be a whole number >= 0, got -1"},
        {"secondOrder", 2, "opts.secondOrder must be true or false, got 2"},
        {"verbose", 3, "opts.verbose must be false, true, or a verbosity level 0, 1 or 2, got 3"},
        {"globalisation", 1, "opts.globalisation must be one of 'trust-region', got 1"},
        {"multipliers", 1, "opts.multipliers must be a real finite vector, got 1"},
    };
    for (const Refusal& c : cases) {
        Options options;
        EXPECT_EQ(setOption(options, c.name, c.value), c.message);
        EXPECT_EQ(options.kappa, 1.0);
        EXPECT_EQ(options.stages, 1);
    }
    Options options;
    EXPECT_EQ(setOption(options, "globalisation", std::string("line-search")),
              "opts.globalisation must be one of 'trust-region', got 'line-search'");
    EXPECT_EQ(setOption(options, "regularise", std::string("bending")),
              "opts.regularise must be one of 'joints', got 'bending'");
    EXPECT_EQ(setOption(options, "kappa", std::string("stiff")), "opts.kappa must be a real finite number > 0, got 'stiff'");
    const std::string unknown = setOption(options, "linearSolver", std::string("compiled"));
    EXPECT_EQ(unknown.rfind("unknown option 'linearSolver'; the valid options are kappa, tolerance, ", 0), 0u) << unknown;
    const double bad[2] = {1, std::nan("")};
    EXPECT_EQ(setMultipliers(options, bad, 2),
              "opts.multipliers must be a real finite vector, got a vector with the non-finite value nan at 2");
    EXPECT_TRUE(options.multipliers.empty());
}

TEST(Options, AcceptsAndTheTableHoldsTheDefaults)
{
    Options options;
    EXPECT_EQ(setOption(options, "kappa", 2.5), "");
    EXPECT_EQ(setOption(options, "stages", 4), "");
    EXPECT_EQ(setOption(options, "closeJoints", 0), "");
    EXPECT_EQ(setOption(options, "mode", std::string("direct")), "");
    EXPECT_EQ(options.kappa, 2.5);
    EXPECT_EQ(options.stages, 4);
    EXPECT_FALSE(options.closeJoints);
    const double y[3] = {1, 2, 3};
    EXPECT_EQ(setMultipliers(options, y, 3), "");
    EXPECT_EQ(checkOptions(options, 10), "opts.multipliers must hold 36 values (one per hard constraint), got 3");
    // Every numeric default of the table is what Options starts with.
    const Options defaults;
    for (std::size_t k = 0; k < optionCount(); ++k) {
        const OptionSpec& spec = optionTable()[k];
        ASSERT_EQ(findOption(spec.name), &spec);
        if (spec.kind == OptionKind::choice) {
            Options o;
            EXPECT_EQ(setOption(o, spec.name, std::string(spec.defaultChoice)), "") << spec.name;
        } else if (spec.kind != OptionKind::vector) {
            Options o;
            EXPECT_EQ(setOption(o, spec.name, spec.defaultValue), "") << spec.name;
        }
    }
    EXPECT_EQ(defaults.tolerance, findOption("tolerance")->defaultValue);
    EXPECT_EQ(defaults.maxSteps, findOption("maxSteps")->defaultValue);
    EXPECT_EQ(defaults.stageSteps, findOption("stageSteps")->defaultValue);
    EXPECT_EQ(defaults.tauFloor, findOption("tauFloor")->defaultValue);
    EXPECT_EQ(defaults.delta, findOption("delta")->defaultValue);
    EXPECT_EQ(defaults.verbose, findOption("verbose")->defaultValue);
}

}  // namespace
}  // namespace quenmir
