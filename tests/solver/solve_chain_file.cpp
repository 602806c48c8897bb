// quenmir_solve_chain_file FILE [name=value ...] [out=FILE]: the C++ elastic
// solver on a chain written by write_chain_file.m, with options as
// name=value (numbers, or text for the choice options), the progress text
// the hosts print, and a summary line with the counts and the answer
// verified apart from the solver (up to 2000 bodies); out=FILE writes the
// answer back (read_chain_file.m reads it).
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "solver/solve_elastic.h"
#include "solver_support.h"

namespace {

struct Printer {
    quenmir::Options options;
    quenmir::ProgressSchedule schedule;
};

quenmir::CallbackAnswer print(const quenmir::Progress& progress, void* data)
{
    auto* printer = static_cast<Printer*>(data);
    const std::string text = quenmir::progressText(progress, printer->options, printer->schedule);
    std::fputs(text.c_str(), stdout);
    return quenmir::CallbackAnswer::proceed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [name=value ...]\n", argv[0]);
        return 2;
    }
    quenmir::Chain chain;
    double target[3];
    const std::string problem = quenmir::testing::readChainFile(argv[1], chain, target);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    Printer printer;
    std::string outPath;
    for (int k = 2; k < argc; ++k) {
        const std::string argument = argv[k];
        const auto at = argument.find('=');
        if (at == std::string::npos) {
            std::fprintf(stderr, "options are name=value, got %s\n", argv[k]);
            return 2;
        }
        const std::string name = argument.substr(0, at), value = argument.substr(at + 1);
        if (name == "out") {
            outPath = value;
            continue;
        }
        const quenmir::OptionSpec* spec = quenmir::findOption(name);
        std::string refusal;
        if (spec != nullptr && spec->kind == quenmir::OptionKind::choice) {
            refusal = quenmir::setOption(printer.options, name, value);
        } else {
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            refusal = (end != nullptr && *end == '\0') ? quenmir::setOption(printer.options, name, number)
                                                       : quenmir::setOption(printer.options, name, value);
        }
        if (!refusal.empty()) {
            std::fprintf(stderr, "solve_chain_file: %s\n", refusal.c_str());
            return 2;
        }
    }
    const quenmir::SolverCallback callback{print, &printer};
    const quenmir::Summary s = quenmir::solveElastic(chain, target, printer.options, &callback);
    std::fputs(quenmir::endText(s, printer.options).c_str(), stdout);
    // The check apart from the solver is dense (G_h as a full matrix): up to
    // 2000 bodies; beyond, NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const quenmir::testing::Verified v = chain.bodyCount <= 2000
                                             ? quenmir::testing::verifyEquilibrium(chain, target, printer.options.kappa)
                                             : quenmir::testing::Verified{nan, nan, nan, nan};
    const quenmir::SolverCounts& c = s.counts;
    std::printf("status %s, %lld Newton steps, %lld trial steps, %lld factorisations (%.2f per trial step), "
                "%lld refactored, %lld by the fallback, %lld least-squares, %lld evaluations, %.2f s; inertia %g %g %g; |c_hard| %.1e, tip %.1e, dual %.1e, "
                "E %.10e\n",
                quenmir::statusName(s.status), static_cast<long long>(c.newtonSteps),
                static_cast<long long>(c.trialSteps), static_cast<long long>(c.factorisations),
                c.trialSteps > 0 ? static_cast<double>(c.factorisations) / c.trialSteps : 0.0,
                static_cast<long long>(c.refactorisations), static_cast<long long>(c.fallbacks),
                static_cast<long long>(c.leastSquares), static_cast<long long>(c.evaluations), s.seconds.total,
                s.inertia[0], s.inertia[1], s.inertia[2], v.hard, v.tip, v.dualRelative, v.energy);
    std::printf("seconds: evaluation %.3f, factorisation %.3f, linear %.3f, step %.3f, total %.3f\n",
                s.seconds.evaluation, s.seconds.factorisation, s.seconds.linear, s.seconds.step, s.seconds.total);
    std::printf("message: %s\n", s.message.c_str());
    for (const quenmir::SnapRecord& snap : s.snaps) {
        std::printf("snap at %.6f of the move: energy jump %.6e, body %d (0-based)\n", snap.fraction, snap.energyJump,
                    snap.body);
    }
    if (!outPath.empty()) {
        const std::string failure = quenmir::testing::writeChainFile(outPath, chain, target);
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 2;
        }
    }
    return 0;
}
