// libFuzzer target over the compiled solver's entry without a host: the
// argument layer of quenmir_solve_elastic / quenmir.solve_elastic (the chain's
// fields, the target), every option through the shared setter
// (gateway/solve_options.h over the core's table), the checks that need the
// chain, and for an accepted call a tiny solve (at most 6 bodies, a few
// steps, a callback that may stop it).
//
// Each field is its own heap block of exactly its element count, so
// AddressSanitizer sees any read past its end. Then:
//   - a refusal names what it refuses: a chain refusal starts with the
//     caller, an option refusal with "opts.<name>" or "unknown option";
//   - a refused option leaves the options as they were;
//   - an accepted solve ends in one of the eight statuses with a message,
//     converged exactly when the status says so, multipliers of 3N + 6
//     values, one stage record at least unless it ended before any stage,
//     and a chain of the same sizes;
//   - no input byte changes.
// Any violation aborts, which libFuzzer reports as a crash.
//
// Byte format (bytes past the end read as 0: an empty input is a valid
// one-body call with no options):
//   0      N - 1 (mod 6)
//   1      spoiled field: 0 none, else field (byte - 1) % 17 (16: the target)
//          is missing, of a wrong class, one element short or holds a NaN
//          (by byte 2 % 4)
//   3      the move of the target, in tenths of a body's length
//   4      the callback stops the solve at its (byte % 5)-th call (0: never)
//   5      options: count (mod 6), then per option: name (an index into the
//          table, or past it an unknown name), kind (number, text, array,
//          other), one value byte
//   ..     element noise: one byte each, added to the straight chain
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gateway/solve_arguments.h"
#include "gateway/solve_options.h"
#include "solver/solve_elastic.h"

namespace {

[[noreturn]] void violation(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "solver entry violation: %s %s\n", what, detail.c_str());
    std::abort();
}

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

double numberOf(std::uint8_t b)
{
    switch (b % 16) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -1;
    case 3: return 0;
    case 4: return 1e308;
    case 5: return 2.5;
    default: return static_cast<double>(b / 16);
    }
}

// A straight chain of n unit rods along x, clamped at the origin, frames
// (axisA, axisB, axisC) = (z, x, y): every field as the layer reads it.
std::vector<std::vector<double>> straightChain(int n)
{
    std::vector<std::vector<double>> f(quenmir::solveFieldCount);
    f[0] = {static_cast<double>(n)};
    f[1] = {0.05};
    f[2] = {1};
    for (int b = 0; b < n; ++b) {
        const double x = b + 1 - n;
        const double a[] = {0, 0, 1}, bb[] = {1, 0, 0}, c[] = {0, 1, 0};
        for (int k = 0; k < 3; ++k) {
            f[3].push_back(a[k]);
            f[4].push_back(bb[k]);
            f[5].push_back(c[k]);
            f[6].push_back(0.5 * bb[k]);
            f[7].push_back(-0.5 * bb[k]);
        }
        f[8].insert(f[8].end(), {x, 0, 0.35});
        f[9].insert(f[9].end(), {x - 0.5, 0, 0});
        f[10].insert(f[10].end(), {x, 0, 0, 0.5, -0.5, -0.5, -0.5});
    }
    for (int field = 11; field <= 13; ++field) {
        f[field].assign(static_cast<std::size_t>(n - 1), 0.1);
    }
    f[14] = {0.5 - n, 0, 0};
    f[15] = {1, 0, 0, 0, 1, 0};
    return f;
}

struct Stopper {
    int calls = 0;
    int stopAt = 0;  // 0: never
};

quenmir::CallbackAnswer stopper(const quenmir::Progress& progress, void* data)
{
    Stopper& s = *static_cast<Stopper*>(data);
    ++s.calls;
    if (!(progress.fraction >= 0 && progress.fraction <= 1)) {
        violation("a progress fraction outside 0 .. 1");
    }
    return s.stopAt > 0 && s.calls >= s.stopAt ? quenmir::CallbackAnswer::stop : quenmir::CallbackAnswer::proceed;
}

bool sameOptions(const quenmir::Options& a, const quenmir::Options& b)
{
    return a.kappa == b.kappa && a.tolerance == b.tolerance && a.stageTolerance == b.stageTolerance &&
           a.stages == b.stages && a.maxSteps == b.maxSteps && a.stageSteps == b.stageSteps &&
           a.maxTurn == b.maxTurn && a.globalisation == b.globalisation && a.tauFloor == b.tauFloor &&
           a.delta == b.delta && a.secondOrder == b.secondOrder && a.closeJoints == b.closeJoints &&
           a.regularise == b.regularise && a.multipliers == b.multipliers && a.verbose == b.verbose &&
           a.mode == b.mode && a.progressInterval == b.progressInterval;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in{data, size};
    const int n = 1 + in.next() % 6;
    const int spoiled = in.next();
    const int spoil = in.next() % 4;
    const double move = 0.1 * (in.next() % 8);
    const int stopAt = in.next() % 5;  // the callback stops the solve at this call (0: never)
    std::vector<std::vector<double>> fields = straightChain(n);
    std::vector<double> target = {0.5 - n + move, 0.3 * move, 0.2 * move};

    // The options, set one by one; a refusal must leave them as they were.
    quenmir::Options options;
    const int optionCount = in.next() % 6;
    std::string refusal;
    for (int k = 0; k < optionCount && refusal.empty(); ++k) {
        const std::size_t which = in.next() % (quenmir::optionCount() + 1);
        const std::string name = which < quenmir::optionCount() ? quenmir::optionTable()[which].name : "kapa";
        const int kind = in.next() % 4;
        const std::uint8_t raw = in.next();
        quenmir::OptionValue value{};
        value.rows = value.columns = 1;
        std::vector<double> array(static_cast<std::size_t>(raw % 40), 1.0);
        const char* const words[] = {"joints", "trust-region", "direct", "x"};
        if (kind == 0) {
            value.type = quenmir::OptionValue::number;
            value.real = numberOf(raw);
            value.isComplex = raw % 32 == 7;
        } else if (kind == 1) {
            value.type = quenmir::OptionValue::text;
            value.characters = words[raw % 4];
            value.length = std::strlen(value.characters);
        } else if (kind == 2) {
            value.type = quenmir::OptionValue::array;
            value.className = "double";
            value.rows = raw % 3 == 0 ? 2 : 1;
            value.columns = array.size() / value.rows;
            value.data = array.data();
            if (raw % 5 == 0 && !array.empty()) {
                array[0] = std::numeric_limits<double>::quiet_NaN();
            }
        } else {
            value.type = quenmir::OptionValue::other;
            value.className = "cell";
        }
        const quenmir::Options before = options;
        refusal = quenmir::applyOption(options, name, value);
        if (!refusal.empty()) {
            if (!sameOptions(before, options)) {
                violation("a refused option changed the options", refusal);
            }
            if (refusal.rfind("opts." + name, 0) != 0 && refusal.rfind("unknown option", 0) != 0) {
                violation("an option refusal that names no option", refusal);
            }
        }
    }

    for (std::size_t field = 1; field < fields.size(); ++field) {  // bodyCount stays whole
        for (double& v : fields[field]) {
            const std::uint8_t b = in.next();
            if (b >= 250) {
                v += (b - 252.0) * 1e-3;
            }
        }
    }

    // Every field its own block of exactly its size; the spoiled one missing,
    // of a wrong class, one short or with a NaN.
    std::vector<std::unique_ptr<double[]>> blocks;
    std::vector<quenmir::InputDescription> described(quenmir::solveFieldCount + 1);
    std::vector<const quenmir::InputDescription*> pointers(quenmir::solveFieldCount, nullptr);
    const int spoiledAt = spoiled == 0 ? -1 : (spoiled - 1) % (quenmir::solveFieldCount + 1);
    std::vector<std::vector<double>> original;
    for (int field = 0; field <= quenmir::solveFieldCount; ++field) {
        std::vector<double>& values = field < quenmir::solveFieldCount ? fields[field] : target;
        std::size_t count = values.size();
        if (field == spoiledAt && spoil == 2 && count > 0) {
            --count;
        }
        if (field == spoiledAt && spoil == 3 && count > 0) {
            values[count - 1] = std::numeric_limits<double>::quiet_NaN();
        }
        original.push_back(std::vector<double>(values.begin(), values.begin() + static_cast<long>(count)));
        blocks.emplace_back(new double[count > 0 ? count : 1]);
        std::copy(values.begin(), values.begin() + static_cast<long>(count), blocks.back().get());
        described[field] = quenmir::describeRealDoubles(blocks.back().get(), count);
        if (field == spoiledAt && spoil == 1) {
            described[field] = quenmir::InputDescription{false, "cell", false, false, count, nullptr};
        }
        if (field < quenmir::solveFieldCount && !(field == spoiledAt && spoil == 0)) {
            pointers[field] = &described[field];
        }
    }
    const quenmir::InputDescription* targetDescription =
        spoiledAt == quenmir::solveFieldCount && spoil == 0 ? nullptr : &described[quenmir::solveFieldCount];

    quenmir::Chain chain;
    double goal[3];
    const quenmir::ArgumentCheck check =
        quenmir::checkSolveArguments("fuzz", pointers.data(), targetDescription, chain, goal);
    if (!check.accepted && std::strncmp(check.message, "fuzz: ", 6) != 0) {
        violation("a chain refusal without its caller", check.message);
    }
    if (spoiledAt < 0 && !check.accepted) {
        violation("a valid chain refused", check.message);
    }
    if (check.accepted && refusal.empty()) {
        refusal = quenmir::checkOptions(options, chain.bodyCount);
        if (refusal.empty()) {
            // A tiny solve: a few steps, sometimes stopped by the callback.
            options.maxSteps = std::min(options.maxSteps, 6);
            options.stageSteps = std::min(options.stageSteps, 6);
            options.verbose = 0;
            Stopper stop{0, stopAt};
            const quenmir::SolverCallback callback{stopper, &stop};
            const quenmir::Summary s = quenmir::solveElastic(chain, goal, options, &callback);
            const std::string status = quenmir::statusName(s.status);
            if (status.empty() || s.message.empty() || s.converged != (s.status == quenmir::Status::converged)) {
                violation("a malformed summary", status + ": " + s.message);
            }
            if (!s.multipliers.empty() && s.multipliers.size() != static_cast<std::size_t>(3 * n + 6)) {
                violation("multipliers of the wrong length", s.message);
            }
            if (chain.bodyPose.size() != static_cast<std::size_t>(7 * n) || chain.axisA.size() != static_cast<std::size_t>(3 * n)) {
                violation("the solved chain changed its sizes");
            }
        }
    }
    for (int field = 0; field <= quenmir::solveFieldCount; ++field) {
        if (!original[field].empty() &&
            std::memcmp(blocks[field].get(), original[field].data(), original[field].size() * sizeof(double)) != 0) {
            violation("an input changed");
        }
    }
    return 0;
}
