// libFuzzer target over the whole call path of quenmir, without the host.
//
// Each input is decoded into one call as the host would make it: the numbers
// of outputs and inputs, and per input its class, complex and sparse flags,
// element count and values. The call goes through checkCallArguments exactly
// as the gateway sends it; an accepted call is evaluated into outputs of the
// sizes the gateway creates. Every array, input or output, is its own heap
// block of exactly its element count, so AddressSanitizer sees any access
// past its end. Then:
//   - the verdict must match an oracle built from the documented contract
//     alone (accepted exactly when the call is inside it; otherwise the first
//     fault in the documented order, with its identifier);
//   - an accepted call unpacks exactly element 0 of the counts and scalars
//     and the data of the arrays; outputSizesFor gives 6N + 3, 6N, 42N - 9;
//   - the sparse gradient is well formed: column starts rising from 0 to
//     42N - 9, rows strictly ascending within each column and below 6N;
//   - no input byte changed, accepted or not.
// Any violation aborts, which libFuzzer reports as a crash.
//
// Byte format (read front to back; bytes past the end read as 0, so an empty
// input is the valid one-body call and small inputs stay near valid calls):
//   header      bit 7..4 all set: nlhs and nrhs follow as two bytes, else 3 and 18;
//               bits 1..0: the host index type (int64, uint64, int32, uint32)
//   bodies      the intended N: mostly 1 .. 8, sometimes up to 64 or 575
//   3 x count   per count input, how its value relates to the intended one:
//               exact, exact plus a fraction, off by a little, a special value
//               (NaN, infinities, the edges of the 32-bit range, huge), raw bits
//   2 x scalar  contactStrength and contactWidth: small, special or raw
//   18 x kind   full real double mostly; else another class, complex or sparse
//   18 x length at the length N bodies need mostly; else near it, empty, longer
//   values      one selector byte per element (special, raw bits or small)
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "gateway/call_arguments.h"

namespace {

using quenmir::chainInputCount;

// The harness's own per-element loops carry no coverage hooks: they would
// cost most of each run and tell the fuzzer nothing about the code under test.
#define QUENMIR_HARNESS_LOOP __attribute__((no_sanitize("coverage")))

[[noreturn]] void violation(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "call path violation: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

#define REQUIRE(condition, ...)                   \
    do {                                          \
        if (!(condition)) violation(__VA_ARGS__); \
    } while (0)

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    QUENMIR_HARNESS_LOOP std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    QUENMIR_HARNESS_LOOP double raw()
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            bits = bits << 8 | byte();
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr double specials[] = {
    0.0, -0.0, 1.0, -1.0,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0,
    quenmir::maxBodyCount, quenmir::maxBodyCount + 1.0, 6.0 * quenmir::maxBodyCount + 3.0,
    1e300, -1e300, DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 0.5, -0.5, 0.999999999, -0.999999999,
    5.9, 33.2, 6.99, 9.0, 4294967296.0, 9.2233720368547758e18,
};
constexpr int specialCount = sizeof specials / sizeof specials[0];

constexpr const char* otherClasses[] = {"single", "int32", "uint8", "logical", "char", "cell", "struct", "function_handle"};

QUENMIR_HARNESS_LOOP double elementValue(Bytes& bytes)
{
    const std::uint8_t selector = bytes.byte();
    if (selector < specialCount) {
        return specials[selector];
    }
    if (selector < 48) {
        return bytes.raw();
    }
    return (selector - 128) / 8.0;
}

QUENMIR_HARNESS_LOOP void fillValues(Bytes& bytes, double* storage, std::size_t length)
{
    for (std::size_t k = 0; k < length; ++k) {
        storage[k] = elementValue(bytes);
    }
}

// What N bodies read of each input, one past the highest element: taken from
// the documented data model, independently of requiredInputLength.
std::int64_t neededLength(int position, std::int64_t n)
{
    switch (position) {
    case 5: case 7: return 3 * n;                              // axisA, axisC
    case 6: case 9: return n >= 2 ? 3 * n : 0;                 // axisB, proximalOffset
    case 8: return n >= 2 ? 3 * n - 3 : 0;                     // distalOffset
    case 10: return n >= 4 ? 3 * n - 9 : 0;                    // contactSiteA
    case 11: return n >= 4 ? 3 * n : 3;                        // contactSiteB
    case 12: return 7 * n - 4;                                 // bodyPose
    case 13: case 14: case 15: return n - 1;                   // rest angles
    case 16: return 3;                                         // anchorTarget
    case 17: return 6;                                         // clampDirections
    default: return 1;                                         // counts and scalars
    }
}

// One host array as the fuzzer made it; the storage is exactly elementCount
// doubles (absent for arrays whose data the gateway never takes).
struct FuzzArray {
    quenmir::InputDescription description{};
    std::unique_ptr<double[]> storage;
    std::vector<double> copy;
};

struct Verdict {
    bool accepted;
    int position;
    const char* identifier;
};

// The documented order of faults, from nothing but the descriptions.
Verdict expectedVerdict(int nlhs, int nrhs, const FuzzArray* arrays)
{
    if (nlhs != 3 || nrhs != chainInputCount) {
        return {false, -1, quenmir::argumentCountIdentifier};
    }
    for (int p = 0; p < chainInputCount; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (!d.isDouble || d.isComplex || d.isSparse) {
            return {false, p, quenmir::badTypeIdentifier};
        }
    }
    std::int64_t counts[3];
    for (int p = 0; p < 3; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (d.elementCount == 0 || !std::isfinite(d.data[0])) {
            return {false, p, quenmir::badCountIdentifier};
        }
        const double truncated = std::trunc(d.data[0]);
        if (truncated < -2147483648.0 || truncated > 2147483647.0) {
            return {false, p, quenmir::badCountIdentifier};
        }
        counts[p] = static_cast<std::int64_t>(truncated);
    }
    for (int p = 3; p < 5; ++p) {
        if (arrays[p].description.elementCount == 0) {
            return {false, p, quenmir::tooShortIdentifier};
        }
    }
    const std::int64_t n = counts[0];
    if (n < 1 || 42 * n - 9 > INT32_MAX) {
        return {false, 0, quenmir::badCountIdentifier};
    }
    if (counts[1] != 6 * n + 3) {
        return {false, 1, quenmir::badCountIdentifier};
    }
    if (n >= 2 && counts[2] != 6) {
        return {false, 2, quenmir::badCountIdentifier};
    }
    for (int p = 0; p < chainInputCount; ++p) {
        if (static_cast<std::int64_t>(arrays[p].description.elementCount) < neededLength(p, n)) {
            return {false, p, quenmir::tooShortIdentifier};
        }
    }
    return {true, -1, ""};
}

void checkRefusal(const quenmir::ArgumentCheck& check, const Verdict& expected)
{
    REQUIRE(check.position == expected.position, "refusal names the wrong input", check.position, expected.position);
    REQUIRE(std::strcmp(check.identifier, expected.identifier) == 0, "refusal has the wrong identifier", check.position);
    const void* end = std::memchr(check.message, '\0', sizeof check.message);
    REQUIRE(end != nullptr && check.message[0] != '\0', "refusal message empty or unterminated", check.position);
    if (expected.position < 0) {
        REQUIRE(std::strcmp(check.message, quenmir::wrongArgumentCountMessage) == 0, "argument-count message");
    } else {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "input %d (%s) ", expected.position,
                      quenmir::chainInputNames[expected.position]);
        REQUIRE(std::strncmp(check.message, prefix, std::strlen(prefix)) == 0, "message does not name the input",
                expected.position);
    }
}

template <typename Index>
void checkWellFormed(std::int64_t n, std::int64_t m, const Index* ir, const Index* jc);

template <typename Index>
void evaluateAndCheck(const quenmir::ChainInputs& inputs)
{
    const std::int64_t n = inputs.bodyCount;
    const std::int64_t m = inputs.constraintCount;
    const quenmir::OutputSizes sizes = quenmir::outputSizesFor(inputs);
    REQUIRE(static_cast<std::int64_t>(sizes.constraintCount) == 6 * n + 3 &&
                static_cast<std::int64_t>(sizes.gradientColumns) == 6 * n + 3 &&
                static_cast<std::int64_t>(sizes.gradientRows) == 6 * n &&
                static_cast<std::int64_t>(sizes.gradientCapacity) == 42 * n - 9 &&
                static_cast<std::int64_t>(sizes.contactLength) == 6 * n,
            "output sizes", n);

    // The host zero-fills; pr, ir and jc get a pattern instead, so that an
    // element the evaluation forgets to write shows as a malformed matrix.
    std::unique_ptr<double[]> values(new double[sizes.constraintCount]());
    std::unique_ptr<double[]> pr(new double[sizes.gradientCapacity]);
    std::unique_ptr<Index[]> ir(new Index[sizes.gradientCapacity]);
    std::unique_ptr<Index[]> jc(new Index[sizes.gradientColumns + 1]);
    std::unique_ptr<double[]> contact(new double[sizes.contactLength]());
    std::memset(pr.get(), 0xA5, sizes.gradientCapacity * sizeof(double));
    std::memset(ir.get(), 0xA5, sizes.gradientCapacity * sizeof(Index));
    std::memset(jc.get(), 0xA5, (sizes.gradientColumns + 1) * sizeof(Index));

    const quenmir::ChainOutputs<Index> outputs{values.get(), {pr.get(), ir.get(), jc.get()}, contact.get()};
    quenmir::evaluateChain(inputs, outputs);

    checkWellFormed(n, m, ir.get(), jc.get());
}

// Column starts rising from 0 to 42N - 9, rows strictly ascending within each
// column and inside the 6N rows: what the host needs of a sparse matrix.
template <typename Index>
QUENMIR_HARNESS_LOOP void checkWellFormed(std::int64_t n, std::int64_t m, const Index* ir, const Index* jc)
{
    REQUIRE(jc[0] == 0, "first column start", static_cast<long>(jc[0]));
    REQUIRE(static_cast<std::int64_t>(jc[m]) == 42 * n - 9, "closing column start", static_cast<long>(jc[m]), n);
    for (std::int64_t c = 0; c < m; ++c) {
        const auto begin = static_cast<std::int64_t>(jc[c]);
        const auto end = static_cast<std::int64_t>(jc[c + 1]);
        REQUIRE(begin <= end && end <= 42 * n - 9, "column starts do not rise", c, end);
        for (std::int64_t e = begin; e < end; ++e) {
            const auto row = static_cast<std::int64_t>(ir[e]);
            REQUIRE(row >= 0 && row < 6 * n, "row outside the matrix", e, row);
            REQUIRE(e == begin || static_cast<std::int64_t>(ir[e - 1]) < row, "rows not strictly ascending", c, e);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);

    const std::uint8_t header = bytes.byte();
    int nlhs = 3;
    int nrhs = chainInputCount;
    if ((header & 0xF0) == 0xF0) {
        nlhs = bytes.byte() % 8 - 1;
        nrhs = bytes.byte() % 24 - 1;
    }
    const int indexType = header & 0x3;

    const std::uint8_t bodies = bytes.byte();
    std::int64_t intended = 1 + bodies % 8;
    if (bodies >= 240) {
        intended = 65 + 2 * std::int64_t{bytes.byte()};
    } else if (bodies >= 176) {
        intended = 1 + (bodies - 176);
    }

    double countValues[3];
    const double consistent[3] = {static_cast<double>(intended), 6.0 * intended + 3, 6.0};
    for (int p = 0; p < 3; ++p) {
        const std::uint8_t kind = bytes.byte();
        if (kind < 96) {
            countValues[p] = consistent[p];
        } else if (kind < 128) {
            countValues[p] = consistent[p] + (kind - 96) / 32.0;
        } else if (kind < 176) {
            countValues[p] = consistent[p] + (kind % 9 - 4);
        } else if (kind < 240) {
            countValues[p] = specials[kind % specialCount];
        } else {
            countValues[p] = bytes.raw();
        }
    }
    double scalarValues[2];
    for (double& scalar : scalarValues) {
        const std::uint8_t kind = bytes.byte();
        scalar = kind < 192 ? 0.25 + kind / 64.0 : kind < 240 ? specials[kind % specialCount] : bytes.raw();
    }

    FuzzArray arrays[chainInputCount];
    std::uint8_t kinds[chainInputCount];
    for (std::uint8_t& kind : kinds) {
        kind = bytes.byte();
    }
    for (int p = 0; p < chainInputCount; ++p) {
        const std::uint8_t lengthKind = bytes.byte();
        const std::int64_t needed = std::max<std::int64_t>(neededLength(p, intended), p < 5 ? 1 : 0);
        std::int64_t length = needed;
        if (lengthKind >= 160 && lengthKind < 208) {
            length = needed + lengthKind % 9 - 4;
        } else if (lengthKind >= 208 && lengthKind < 224) {
            length = 0;
        } else if (lengthKind >= 224 && lengthKind < 240) {
            length = needed + lengthKind % 16;
        } else if (lengthKind >= 240) {
            length = needed * bytes.byte() / 128;
        }
        length = std::max<std::int64_t>(length, 0);

        quenmir::InputDescription& d = arrays[p].description;
        d = quenmir::InputDescription{true, "double", false, false, static_cast<std::size_t>(length), nullptr};
        const std::uint8_t kind = kinds[p];
        if (kind >= 224) {
            switch (kind % 6) {
            case 0: d.isDouble = false; d.className = otherClasses[kind / 6 % 8]; break;
            case 1: d.isComplex = true; break;
            case 2: d.isSparse = true; break;
            case 3: d.isComplex = true; d.isSparse = true; break;
            case 4: d.isDouble = false; d.isComplex = true; d.className = "int32"; break;
            default: d.isDouble = false; d.className = nullptr; break;
            }
        }
        // As in the gateway: data only for a full real double array; an empty
        // one may come with no data at all.
        if (d.isDouble && !d.isComplex && !d.isSparse && !(length == 0 && kind % 2 == 1)) {
            arrays[p].storage.reset(new double[length]);
            d.data = arrays[p].storage.get();
        }
    }
    for (int p = 0; p < chainInputCount; ++p) {
        double* storage = arrays[p].storage.get();
        const std::size_t length = arrays[p].description.elementCount;
        if (storage == nullptr) {
            continue;
        }
        fillValues(bytes, storage, length);
        if (length > 0 && p < 5) {
            storage[0] = p < 3 ? countValues[p] : scalarValues[p - 3];
        }
        arrays[p].copy.assign(storage, storage + length);
    }

    quenmir::InputDescription described[chainInputCount];
    for (int p = 0; p < chainInputCount; ++p) {
        described[p] = arrays[p].description;
    }
    const bool countsRight = nlhs == 3 && nrhs == chainInputCount;

    // A refusal must leave the record as it was: fill it with a pattern.
    quenmir::ChainInputs inputs;
    std::memset(static_cast<void*>(&inputs), 0x5A, sizeof inputs);
    quenmir::ChainInputs before;
    std::memcpy(static_cast<void*>(&before), &inputs, sizeof inputs);

    const quenmir::ArgumentCheck check =
        quenmir::checkCallArguments(nlhs, nrhs, countsRight ? described : nullptr, inputs);
    const Verdict expected = expectedVerdict(nlhs, nrhs, arrays);
    // QUENMIR_FUZZ_TRACE=1 prints each decoded call's verdict (reproducing a finding).
    static const bool trace = std::getenv("QUENMIR_FUZZ_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "nlhs %d nrhs %d index %d N %lld: %s%s\n", nlhs, nrhs, indexType,
                     static_cast<long long>(intended), check.accepted ? "accepted" : check.identifier,
                     check.accepted ? "" : (std::string(" ") + check.message).c_str());
    }
    REQUIRE(check.accepted == expected.accepted, "verdict differs from the contract", check.position,
            expected.position);

    if (!check.accepted) {
        checkRefusal(check, expected);
        REQUIRE(std::memcmp(&inputs, &before, sizeof inputs) == 0, "refusal changed the unpacked record");
    } else {
        REQUIRE(check.position == -1 && check.identifier[0] == '\0' && check.message[0] == '\0', "acceptance text");
        REQUIRE(inputs.bodyCount == static_cast<std::int32_t>(std::trunc(described[0].data[0])) &&
                    inputs.constraintCount == static_cast<std::int32_t>(std::trunc(described[1].data[0])) &&
                    inputs.linkStride == static_cast<std::int32_t>(std::trunc(described[2].data[0])),
                "counts not truncated element 0", inputs.bodyCount);
        REQUIRE(std::memcmp(&inputs.contactStrength, described[3].data, sizeof(double)) == 0 &&
                    std::memcmp(&inputs.contactWidth, described[4].data, sizeof(double)) == 0,
                "scalars not element 0");
        const double* views[13] = {inputs.axisA,        inputs.axisB,          inputs.axisC,        inputs.distalOffset,
                                   inputs.proximalOffset, inputs.contactSiteA, inputs.contactSiteB, inputs.bodyPose,
                                   inputs.restAngleA,   inputs.restAngleB,     inputs.restAngleC,   inputs.anchorTarget,
                                   inputs.clampDirections};
        for (int k = 0; k < 13; ++k) {
            REQUIRE(views[k] == described[5 + k].data, "array view is not the input's data", 5 + k);
        }

        inputs.epsilon = DBL_EPSILON;
        switch (indexType) {
        case 0: evaluateAndCheck<std::int64_t>(inputs); break;       // Octave
        case 1: evaluateAndCheck<std::uint64_t>(inputs); break;      // MATLAB, 64-bit
        case 2: evaluateAndCheck<std::int32_t>(inputs); break;       // 32-bit hosts
        default: evaluateAndCheck<std::uint32_t>(inputs); break;
        }
    }

    for (int p = 0; p < chainInputCount; ++p) {
        const double* storage = arrays[p].storage.get();
        if (storage != nullptr && arrays[p].description.elementCount > 0) {
            REQUIRE(std::memcmp(storage, arrays[p].copy.data(), arrays[p].description.elementCount * sizeof(double)) == 0,
                    "input changed", p);
        }
    }
    return 0;
}
