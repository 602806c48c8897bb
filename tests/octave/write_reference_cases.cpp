// Writes random valid calls and what the C++ core returns for them, as exact
// bit patterns, for the Octave suite to replay through the module: any
// difference in unpacking, output creation or index width shows as a bit.
//
// File format, one record per line, every number the 16 hex digits of an
// IEEE double (row indices and column starts as doubles too):
//   case <N>
//   input <position> <count> <hex> ...      (positions 0 .. 17, in order)
//   <output name> <count> <hex> ...         (constraintValues, pr, ir, jc, contactGradient)
//   lambda, energyWeight                    the Hessian's two further inputs
//   hessianPr, hessianIr, hessianJc         what evaluateLagrangianHessian returns for
//                                           the 18 inputs and those two
//   stepInput0 .. stepInput9                a step call (the step's own exact-length arrays)
//   stepOutput1 .. stepOutput8              what applyChainStep returns for it
//   end
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "chain/chain.h"
#include "chain/chain_contract.h"
#include "chain/chain_step.h"
#include "chain/lagrangian_hessian.h"
#include "gateway/call_arguments.h"

namespace {

using quenmir::stepInputCount;
using quenmir::stepOutputCount;

void writeRecord(std::FILE* file, const char* name, const std::vector<double>& values)
{
    std::fprintf(file, "%s %zu", name, values.size());
    for (double value : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        std::fprintf(file, " %016" PRIx64, bits);
    }
    std::fprintf(file, "\n");
}

// Counts as the caller passes them: fractional for five bodies (they
// truncate to the same call), a stride without effect for one body.
void countsFor(int bodies, double counts[3])
{
    counts[0] = bodies;
    counts[1] = 6.0 * bodies + 3;
    counts[2] = 6;
    if (bodies == 5) {
        counts[0] = 5.9;
        counts[1] = 33.2;
        counts[2] = 6.99;
    } else if (bodies == 1) {
        counts[2] = -2.7;
    }
}

// Elements of input `position` in the shapes a caller naturally passes.
std::size_t naturalLength(int position, int bodies)
{
    const auto n = static_cast<std::size_t>(bodies);
    switch (position) {
    case quenmir::input::bodyPose:
        return 7 * n;
    case quenmir::input::restAngleA:
    case quenmir::input::restAngleB:
    case quenmir::input::restAngleC:
        return n - 1;
    case quenmir::input::anchorTarget:
        return 3;
    case quenmir::input::clampDirections:
        return 6;
    default:
        return position <= quenmir::input::contactWidth ? 1 : 3 * n;
    }
}

// Multipliers and weight of the order of one, the weight sometimes zero or
// negative, and the core's Hessian for them with the host's epsilon.
void writeHessian(std::FILE* file, const quenmir::ChainInputs& chain, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> lambda(static_cast<std::size_t>(chain.constraintCount));
    for (double& value : lambda) {
        value = uniform(random);
    }
    const double weights[] = {1.0, 0.0, -2.5, 0.75};
    const std::vector<double> weight{weights[random() % 4]};
    const std::size_t capacity = static_cast<std::size_t>(quenmir::hessianEntryCountFor(chain.bodyCount));
    std::vector<double> pr(capacity);
    std::vector<long long> ir(capacity), jc(6 * static_cast<std::size_t>(chain.bodyCount) + 1);
    quenmir::evaluateLagrangianHessian(chain, lambda.data(), weight[0],
                                       quenmir::SparseColumns<long long>{pr.data(), ir.data(), jc.data()});
    writeRecord(file, "lambda", lambda);
    writeRecord(file, "energyWeight", weight);
    writeRecord(file, "hessianPr", pr);
    writeRecord(file, "hessianIr", std::vector<double>(ir.begin(), ir.end()));
    writeRecord(file, "hessianJc", std::vector<double>(jc.begin(), jc.end()));
}

// A step call: eight arrays of exactly 3N (7N) doubles, signed zeros among
// them, and a step in which some bodies do not turn, some do not move and
// some turn by more than pi.
void writeStep(std::FILE* file, int bodies, double bodyCount, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto n = static_cast<std::size_t>(bodies);
    const auto at = [](quenmir::input::Name name) { return quenmir::stepPositionOf(name); };
    std::vector<double> inputs[stepInputCount];
    inputs[at(quenmir::input::bodyCount)] = {bodyCount};
    for (int position = at(quenmir::input::bodyCount) + 1; position < stepInputCount; ++position) {
        const quenmir::input::Name name = quenmir::stepInputOrder[position];
        inputs[position].resize((name == quenmir::input::bodyPose ? 7 : name == quenmir::input::dq ? 6 : 3) * n);
        for (double& value : inputs[position]) {
            value = 2.0 * uniform(random);
            if (random() % 16 == 0) {
                value = random() % 2 ? 0.0 : -0.0;
            }
        }
    }
    for (std::size_t b = 0; b < n; ++b) {
        double* step = inputs[at(quenmir::input::dq)].data() + 6 * b;
        switch (random() % 4) {
        case 0: step[3] = step[4] = step[5] = 0.0; break;
        case 1: step[0] = step[1] = step[2] = 0.0; break;
        case 2: step[5] *= 3.0; break;
        default: break;
        }
    }
    std::vector<double> outputs[stepOutputCount];
    double* to[stepOutputCount];
    for (int k = 0; k < stepOutputCount; ++k) {
        outputs[k].assign(inputs[at(quenmir::input::axisA) + k].size(), 0.0);
        to[k] = outputs[k].data();
    }
    const auto data = [&inputs, at](quenmir::input::Name name) { return inputs[at(name)].data(); };
    namespace input = quenmir::input;
    const quenmir::ChainBodies from{data(input::axisA),        data(input::axisB),        data(input::axisC),
                                    data(input::distalOffset), data(input::proximalOffset), data(input::contactSiteA),
                                    data(input::contactSiteB), data(input::bodyPose)};
    quenmir::applyChainStep(bodies, from, data(input::dq),
                            quenmir::MovedChainBodies{to[0], to[1], to[2], to[3], to[4], to[5], to[6], to[7]});
    for (int position = 0; position < stepInputCount; ++position) {
        char name[24];
        std::snprintf(name, sizeof name, "stepInput%d", position);
        writeRecord(file, name, inputs[position]);
    }
    for (int k = 0; k < stepOutputCount; ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "stepOutput%d", k + 1);
        writeRecord(file, name, outputs[k]);
    }
}

void writeCase(std::FILE* file, int bodies, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    double counts[3];
    countsFor(bodies, counts);

    // One body gets the shortest arrays it may have; the others the natural
    // 3 x N and 7 x N shapes, so that unread tails are present too.
    std::vector<double> inputs[quenmir::chainInputCount];
    for (int position = 0; position < quenmir::chainInputCount; ++position) {
        const std::size_t length =
            bodies == 1 ? quenmir::requiredInputLength(position, bodies) : naturalLength(position, bodies);
        inputs[position].resize(length);
        for (double& value : inputs[position]) {
            value = uniform(random);
            // Signed zeros in the inputs must survive the trip bit for bit.
            if (random() % 16 == 0) {
                value = random() % 2 ? 0.0 : -0.0;
            }
        }
    }
    for (int position = quenmir::input::bodyCount; position <= quenmir::input::linkStride; ++position) {
        inputs[position][0] = counts[position];
    }
    inputs[quenmir::input::contactStrength][0] = 0.5 + 0.5 * uniform(random);
    // contactWidth of order one, so that the energy does not vanish.
    inputs[quenmir::input::contactWidth][0] = 1.0 + 0.5 * uniform(random);

    quenmir::ChainInputs chain{};
    chain.bodyCount = bodies;
    chain.constraintCount = quenmir::constraintCountFor(bodies);
    chain.linkStride = static_cast<std::int32_t>(counts[quenmir::input::linkStride]);
    chain.contactStrength = inputs[quenmir::input::contactStrength][0];
    chain.contactWidth = inputs[quenmir::input::contactWidth][0];
    chain.axisA = inputs[quenmir::input::axisA].data();
    chain.axisB = inputs[quenmir::input::axisB].data();
    chain.axisC = inputs[quenmir::input::axisC].data();
    chain.distalOffset = inputs[quenmir::input::distalOffset].data();
    chain.proximalOffset = inputs[quenmir::input::proximalOffset].data();
    chain.contactSiteA = inputs[quenmir::input::contactSiteA].data();
    chain.contactSiteB = inputs[quenmir::input::contactSiteB].data();
    chain.bodyPose = inputs[quenmir::input::bodyPose].data();
    chain.restAngleA = inputs[quenmir::input::restAngleA].data();
    chain.restAngleB = inputs[quenmir::input::restAngleB].data();
    chain.restAngleC = inputs[quenmir::input::restAngleC].data();
    chain.anchorTarget = inputs[quenmir::input::anchorTarget].data();
    chain.clampDirections = inputs[quenmir::input::clampDirections].data();
    // What the host reports as its relative accuracy.
    chain.epsilon = std::numeric_limits<double>::epsilon();

    const std::size_t constraints = static_cast<std::size_t>(chain.constraintCount);
    const std::size_t capacity = static_cast<std::size_t>(quenmir::entryCountFor(bodies));
    std::vector<double> values(constraints), pr(capacity), contact(6 * static_cast<std::size_t>(bodies), 0.0);
    std::vector<long long> ir(capacity), jc(constraints + 1);
    quenmir::evaluateChain(chain,
                           quenmir::ChainOutputs<long long>{values.data(), {pr.data(), ir.data(), jc.data()},
                                                            contact.data()});

    std::fprintf(file, "case %d\n", bodies);
    for (int position = 0; position < quenmir::chainInputCount; ++position) {
        char name[16];
        std::snprintf(name, sizeof name, "input %d", position);
        writeRecord(file, name, inputs[position]);
    }
    writeRecord(file, "constraintValues", values);
    writeRecord(file, "pr", pr);
    writeRecord(file, "ir", std::vector<double>(ir.begin(), ir.end()));
    writeRecord(file, "jc", std::vector<double>(jc.begin(), jc.end()));
    writeRecord(file, "contactGradient", contact);
    writeHessian(file, chain, random);
    writeStep(file, bodies, counts[0], random);
    std::fprintf(file, "end\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937_64 random(20261218);
    for (int bodies : {1, 2, 5, 50}) {
        writeCase(file, bodies, random);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
