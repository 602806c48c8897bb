// libFuzzer target over the whole call path of quenmir_kkt without the host:
// the argument layer, then for an accepted call the evaluation, assembly,
// block factorisation (with the monitor's merges and the band LU fallback)
// and the refined solves, into buffers of exactly the gateway's sizes.
//
// Each input is decoded into one call. Every array is its own heap block of
// exactly its element count, so AddressSanitizer sees any access past its
// end. Then:
//   - the verdict must match an oracle of the documented order for what the
//     decoder chose to spoil: argument counts, a class fault at the first
//     spoiled position, a bad scalar, a short rhs, W off its shape, its band
//     or its symmetry; a call with nothing spoiled is accepted;
//   - an accepted call gives an inertia that counts every unknown once
//     (positive + negative + zero = 9N + 6) or, after the fallback, is
//     unknown; backward errors are NaN or at least 0;
//   - no input byte changes, accepted or not.
// Any violation aborts, which libFuzzer reports as a crash.
//
// Byte format (bytes past the end read as 0: an empty input is a valid
// one-body call without W):
//   0      call shape: bit 0 with W (24 inputs); bits 1..2 nonzero: a wrong
//          count of inputs or outputs
//   1      N - 1 (mod 8)
//   2      spoiled class: 0 none, else input (byte - 1) % 24 gets a wrong class
//   3..5   kappa, tau, delta: 0 valid, 1 NaN, 2 -1, 3 Inf, else a raw byte / 16
//   6      rhs: 0 valid (1 column), 1 one row short, 2 empty, else 1 + byte % 3 columns
//   7      W: 0 valid, 1 an entry between bodies 0 and 4, 2 asymmetric, 3 wrong
//          size, 4 rows out of order; else valid
//   8..    element values: one byte each, small values mostly, specials
//          (NaN, Inf, 0, huge) sometimes
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "chain/chain.h"
#include "chain/chain_kkt.h"
#include "gateway/kkt_arguments.h"

namespace {

[[noreturn]] void violation(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "kkt call path violation: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

double valueOf(std::uint8_t selector)
{
    switch (selector) {
    case 250: return NAN;
    case 251: return INFINITY;
    case 252: return -INFINITY;
    case 253: return 0.0;
    case 254: return 1e300;
    case 255: return 1e-300;
    default: return (static_cast<int>(selector) - 125) / 37.0;
    }
}

// One heap block of exactly `count` doubles (at least one byte, so that an
// empty array still has an address ASan watches).
struct Block {
    std::unique_ptr<double[]> owned;
    std::size_t count;
    explicit Block(std::size_t n) : owned(new double[n > 0 ? n : 1]), count(n) {}
    double* data() { return owned.get(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* raw, std::size_t size)
{
    Bytes bytes{raw, size};
    const std::uint8_t shape = bytes.next();
    const bool withW = (shape & 1) != 0;
    const int wrongCount = (shape >> 1) & 3;
    const int N = 1 + bytes.next() % 8;
    const std::uint8_t spoiledClass = bytes.next();
    const std::uint8_t scalarKinds[3] = {bytes.next(), bytes.next(), bytes.next()};
    const std::uint8_t rhsKind = bytes.next();
    const std::uint8_t wKind = bytes.next();

    int nrhs = withW ? 24 : 23;
    int nlhs = 5;
    if (wrongCount == 1) {
        nlhs = 6;
    } else if (wrongCount == 2) {
        nrhs = 22;
    } else if (wrongCount == 3) {
        nrhs = 25;
    }

    // The arrays, each at its exact length.
    const std::size_t unknowns = 9 * static_cast<std::size_t>(N) + 6;
    const std::size_t columns = rhsKind == 0 || rhsKind == 1 ? 1 : rhsKind == 2 ? 0 : 1 + rhsKind % 3;
    const std::size_t rhsRows = rhsKind == 1 ? unknowns - 1 : unknowns;
    std::vector<Block> arrays;
    for (int position = 0; position < 23; ++position) {
        std::size_t length = position < quenmir::chainInputCount ? quenmir::requiredInputLength(position, N) : 1;
        if (position < 5 && length == 0) {
            length = 1;
        }
        if (position == 18) {
            length = 6 * static_cast<std::size_t>(N) + 3;
        }
        if (position == 22) {
            length = rhsRows * columns;
        }
        arrays.emplace_back(length);
        for (std::size_t k = 0; k < length; ++k) {
            arrays.back().data()[k] = valueOf(bytes.next());
        }
    }
    arrays[0].data()[0] = N;
    arrays[1].data()[0] = 6 * N + 3;
    arrays[2].data()[0] = 6;
    for (int s = 0; s < 3; ++s) {
        const std::uint8_t kind = scalarKinds[s];
        arrays[19 + s].data()[0] = kind == 0 ? 0.5 : kind == 1 ? NAN : kind == 2 ? -1.0 : kind == 3 ? INFINITY : kind / 16.0;
    }

    // W: the band's diagonal and one symmetric pair between bodies 0 and
    // min(3, N-1), then spoiled as asked.
    const std::size_t size6 = 6 * static_cast<std::size_t>(N);
    const std::size_t partner = 6 * static_cast<std::size_t>(N - 1 < 3 ? N - 1 : 3);
    std::vector<std::int64_t> rows, starts{0};
    std::vector<double> values;
    for (std::size_t c = 0; c < size6; ++c) {
        if (c == 0 && partner > 0) {
            rows.push_back(0);
            rows.push_back(static_cast<std::int64_t>(partner));
        } else if (c == partner && partner > 0) {
            rows.push_back(0);
            rows.push_back(static_cast<std::int64_t>(partner));
        } else {
            rows.push_back(static_cast<std::int64_t>(c));
        }
        starts.push_back(static_cast<std::int64_t>(rows.size()));
    }
    for (std::size_t e = 0; e < rows.size(); ++e) {
        values.push_back(1.0 + static_cast<double>(e % 5));
    }
    if (partner > 0) {
        values[1] = values[starts[partner]];  // the pair's two entries equal
    }
    bool wBad = false;
    const char* wIdentifier = "";
    if (wKind == 1 && N >= 5) {
        rows.back() = 0;  // the last column (body N-1) holds only row 0: bodies more than 3 apart
        wBad = true;
        wIdentifier = quenmir::outsideBandIdentifier;
    } else if (wKind == 2 && partner > 0) {
        values[1] += 1.0;
        wBad = true;
        wIdentifier = quenmir::notSymmetricIdentifier;
    } else if (wKind == 4 && partner > 0) {
        std::swap(rows[0], rows[1]);
        wBad = true;
        wIdentifier = quenmir::badStorageIdentifier;
    }
    const std::size_t wSide = wKind == 3 ? size6 - 1 : size6;
    if (wKind == 3) {
        wBad = true;
        wIdentifier = quenmir::badSizeIdentifier;
    }
    Block wValues(values.size());
    std::memcpy(wValues.data(), values.data(), values.size() * sizeof(double));
    std::unique_ptr<std::int64_t[]> wRows(new std::int64_t[rows.size()]);
    std::unique_ptr<std::int64_t[]> wStarts(new std::int64_t[starts.size()]);
    std::memcpy(wRows.get(), rows.data(), rows.size() * sizeof(std::int64_t));
    std::memcpy(wStarts.get(), starts.data(), starts.size() * sizeof(std::int64_t));

    quenmir::InputDescription inputs[quenmir::kktInputCount];
    for (int position = 0; position < 23; ++position) {
        inputs[position] = quenmir::describeRealDoubles(arrays[position].data(), arrays[position].count);
    }
    inputs[23] = quenmir::InputDescription{true, "double", false, true, wSide * wSide, nullptr};
    const int classFault = spoiledClass == 0 ? -1 : (spoiledClass - 1) % 24;
    if (classFault >= 0) {
        if (classFault == 23) {
            inputs[23].isSparse = false;
        } else {
            inputs[classFault] = quenmir::InputDescription{false, "cell", false, false, 1, nullptr};
        }
    }
    const quenmir::SparseDescription<std::int64_t> w{true, wSide, wSide, wValues.data(), wRows.get(), wStarts.get()};

    // Snapshots of every input.
    std::vector<std::vector<double>> before;
    for (Block& a : arrays) {
        before.emplace_back(a.data(), a.data() + a.count);
    }
    const std::vector<double> wBefore(values);

    quenmir::KktCall<std::int64_t> call{};
    const quenmir::ArgumentCheck check = quenmir::checkKktArguments(nlhs, nrhs, inputs, rhsRows, w, call);

    // The oracle, in the documented order.
    const char* expected = "";
    int expectedPosition = -1;
    if (wrongCount != 0) {
        expected = quenmir::argumentCountIdentifier;
    } else if (classFault >= 0 && classFault < nrhs) {
        expected = quenmir::badTypeIdentifier;
        expectedPosition = classFault;
    } else {
        for (int s = 0; s < 3 && expectedPosition < 0; ++s) {
            const double v = arrays[19 + s].data()[0];
            if (!std::isfinite(v) || v < 0) {
                expected = quenmir::badValueIdentifier;
                expectedPosition = 19 + s;
            }
        }
        if (expectedPosition < 0 && (rhsKind == 1 || rhsKind == 2)) {
            expected = quenmir::badSizeIdentifier;
            expectedPosition = 22;
        }
        if (expectedPosition < 0 && withW && wBad) {
            expected = wIdentifier;
            expectedPosition = 23;
        }
    }
    if (std::strcmp(check.identifier, expected) != 0 || check.position != expectedPosition) {
        std::fprintf(stderr, "verdict: %s at %d (%s), want %s at %d\n", check.identifier, check.position,
                     check.message, expected, expectedPosition);
        violation("verdict", check.position, expectedPosition);
    }

    if (check.accepted) {
        call.problem.chain.epsilon = DBL_EPSILON;
        const quenmir::KktProblem<std::int64_t> problem = quenmir::problemOf(call);
        const quenmir::KktStorage sizes = quenmir::kktWorkspaceSize(N);
        std::unique_ptr<double[]> doubles(new double[sizes.doubles]);
        std::unique_ptr<std::int32_t[]> indices(new std::int32_t[sizes.indices]);
        std::unique_ptr<std::int64_t[]> offsets(new std::int64_t[sizes.offsets]);
        const quenmir::KktWorkspace workspace{doubles.get(), indices.get(), offsets.get()};
        quenmir::KktReport report = quenmir::factorChainKkt(problem, workspace);
        std::unique_ptr<double[]> bandDoubles;
        std::unique_ptr<std::int32_t[]> bandIndices;
        quenmir::KktWorkspace fallback{nullptr, nullptr, nullptr};
        if (report.fallbackNeeded) {
            const quenmir::KktStorage band = quenmir::kktFallbackSize(N);
            bandDoubles.reset(new double[band.doubles]);
            bandIndices.reset(new std::int32_t[band.indices]);
            fallback = quenmir::KktWorkspace{bandDoubles.get(), bandIndices.get(), nullptr};
            quenmir::factorChainKktFallback(problem, workspace, fallback, report);
        }
        Block dq(6 * N * columns), y((3 * N + 6) * columns), errors(columns);
        quenmir::solveChainKkt(problem, workspace, fallback, report, call.rhs, call.columns, dq.data(), y.data(),
                               errors.data());
        if (report.fallback) {
            if (report.positive != -1 || report.negative != -1 || report.zero != -1) {
                violation("inertia known after the fallback");
            }
        } else if (report.positive + report.negative + report.zero != static_cast<std::int64_t>(unknowns)) {
            violation("inertia does not count every unknown", report.positive + report.negative + report.zero,
                      static_cast<long>(unknowns));
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (errors.data()[c] < 0) {
                violation("negative backward error");
            }
        }
    }

    for (std::size_t k = 0; k < arrays.size(); ++k) {
        if (arrays[k].count > 0 &&
            std::memcmp(before[k].data(), arrays[k].data(), arrays[k].count * sizeof(double)) != 0) {
            violation("input changed", static_cast<long>(k));
        }
    }
    if (std::memcmp(wBefore.data(), wValues.data(), values.size() * sizeof(double)) != 0) {
        violation("W changed");
    }
    return 0;
}
