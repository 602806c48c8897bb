// Guards every output bit of the Hessian of the Lagrangian and of the chain's
// step, as the golden digests guard the evaluation: the same seeded chains,
// FNV-1a of every output array, compared with digests recorded from the
// implementation of commit a13e56d, before its files and names were
// rearranged. The values are hashed with their NaNs made one (fnv1aOfValues):
// which NaN survives where two meet is the compiler's choice here, and GCC and
// Clang choose differently on the same source. Re-record (on another libm:
// glibc 2.36 exp, atan2, sin and cos stand behind these bits) by running once
// with QUENMIR_PRINT_DIGESTS=1 set.
//
// The multipliers, weights and steps come from the same exact generator as
// the chains, seeded apart from them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "chain/chain_step.h"
#include "chain/lagrangian_hessian.h"
#include "tests/core/golden_cases.h"

namespace quenmir {
namespace {

using namespace golden;

// Only the variable's presence counts: getenv returns null when it is unset, so any value turns
// printing on, an empty one or 0 included.
bool printDigests() { return std::getenv("QUENMIR_PRINT_DIGESTS") != nullptr; }

// Writes one case as an initializer row that can stand in a recorded table as it is: braces, a
// trailing comma, then the label as a line comment. The label is the same for every case of a
// test, so a row is known only by its place in the output, which follows kCases.
void printRow(const char* label, const std::uint64_t* digests, int count)
{
    std::printf("    {");
    for (int a = 0; a < count; ++a) {
        // %llx takes an unsigned long long, and std::uint64_t may be a different type of the same
        // width, hence the cast. The padding to 16 digits keeps leading zeros, and the last digest
        // gets no separator.
        std::printf("0x%016llxULL%s", static_cast<unsigned long long>(digests[a]), a + 1 < count ? ", " : "");
    }
    std::printf("},  // %s\n", label);
}

// ---- The Hessian: pr, ir, jc.

// M multipliers of order one, and an energy weight that is 0 in every fourth
// case (the contact terms then vanish, or turn NaN where they are not finite).
struct Lagrangian {
    std::vector<double> multipliers;
    double energyWeight;
};

// Depends on k and the case alone, so the 32- and 64-bit runs of a case, which each call it, get
// identical multipliers and weight. Because k enters as well as the seed, moving a case within
// kCases can change its weight and so its pr digest.
Lagrangian lagrangianFor(int k, const Case& c)
{
    // The factor is odd, so multiplying by it modulo 2^64 maps different seeds to different
    // products; adding 5 keeps them different.
    SplitMix rng(c.seed * 0x2545f4914f6cdd1dULL + 5);
    // Braced initializers are evaluated left to right and the vector draws nothing, so the weight
    // takes the first number of the sequence and the multipliers the following ones. The recorded
    // pr digests depend on that order. There are 6N+3 multipliers, one per constraint: 15 for N =
    // 2.
    Lagrangian l{std::vector<double>(6u * c.bodyCount + 3), rng.uniform(-1.0, 2.0)};
    for (double& x : l.multipliers) {
        x = rng.uniform(-2.0, 2.0);
    }
    // Cases 3, 7, 11 and so on. The weight is overwritten after all the draws, not skipped, so the
    // multipliers are the same as they would be with the drawn weight.
    if (k % 4 == 3) {
        l.energyWeight = 0.0;
    }
    return l;
}

// Evaluates case k with one index width and returns the digests of pr, ir and jc in that order,
// which kHessianArrays and the columns of kHessianRecorded share. All inputs are rebuilt on each
// call, so two widths differ in nothing but Index.
template <typename Index>
std::vector<std::uint64_t> hessianDigests(int k)
{
    const Case& c = kCases[k];
    Inputs in = buildCase(c);
    const Lagrangian l = lagrangianFor(k, c);
    // The arrays must have their full size before the call, since the evaluation gets bare
    // pointers. The count depends on N alone: 36 for N = 1, 90 for N = 2, 270 for N = 4.
    const auto entries = static_cast<std::size_t>(hessianEntryCountFor(c.bodyCount));
    // Prefilled with noise to show that every element is written.
    std::vector<double> pr(entries, -7.5);
    // The fill value fits a positive 32-bit integer and so widens to the same number for both
    // index types. An element left unwritten would therefore agree between the widths and show up
    // only against the recorded digest.
    std::vector<Index> ir(entries, static_cast<Index>(0x5a5a5a5a));
    // One start per column and a final end: 6N+1 elements, 13 for N = 2.
    std::vector<Index> jc(6u * c.bodyCount + 1, static_cast<Index>(0x5a5a5a5a));
    evaluateLagrangianHessian(viewOf(in), l.multipliers.data(), l.energyWeight,
                              SparseColumns<Index>{pr.data(), ir.data(), jc.data()});
    // Index arrays hashed as 64-bit values whatever the width they were written in.
    const std::vector<std::int64_t> rows(ir.begin(), ir.end());
    const std::vector<std::int64_t> starts(jc.begin(), jc.end());
    // The two hashes count differently: fnv1aOfValues takes a number of doubles, fnv1a a number of
    // bytes. Only pr can hold NaNs, so only pr needs the form that makes them one.
    return {fnv1aOfValues(pr.data(), pr.size()), fnv1a(rows.data(), rows.size() * sizeof(std::int64_t)),
            fnv1a(starts.data(), starts.size() * sizeof(std::int64_t))};
}

// Indexed by the same a as the digests. Cases with equal N share their ir and jc digests, as in
// the second and eleventh rows below, because N alone fixes the pattern; a change in those columns
// means the pattern moved, a change in pr alone means the values did.
constexpr const char* kHessianArrays[3] = {"pr", "ir", "jc"};

// Recorded from a13e56d, one row per case in the order of kCases.
constexpr std::uint64_t kHessianRecorded[kCaseCount][3] = {
    {0x96e7343da1432302ULL, 0xc6858aeacfb74de5ULL, 0x79a83d554a9abb7fULL},
    {0x123d80f8d817bf4dULL, 0x8059ec83161bdc0fULL, 0xc144c7f5bbbae8d9ULL},
    {0x8212c2fb6f837488ULL, 0xe66a3ed4097c56e9ULL, 0xcf7d7ee73ecf375fULL},
    {0x5be613dd1800767aULL, 0x80cbb863e2048373ULL, 0x0018cfbd79161382ULL},
    {0xb0b955585e931d2cULL, 0xb83e31d1300643ddULL, 0xb84db2682e900cd3ULL},
    {0x5419755ee84a90bcULL, 0x6f052cb6326eb6c7ULL, 0x7f2c08f43e44512fULL},
    {0xbd88d0fc2373a521ULL, 0x41a73691fa6038e1ULL, 0x696ed67e3c72d56cULL},
    {0x3d49078ffb46fe14ULL, 0x5542f7b542897c8dULL, 0x8913ccade2f77436ULL},
    {0x82bae688cc083526ULL, 0x5873aa3e088b1edbULL, 0xad34f86841e7640dULL},
    {0xc52a3bb4f78b4a75ULL, 0xda72a80ae9740004ULL, 0xa656dce367bf6fe3ULL},
    {0xe73835a92499e377ULL, 0x8059ec83161bdc0fULL, 0xc144c7f5bbbae8d9ULL},
    {0xcd850631719831d7ULL, 0x211e4ac7a1052df5ULL, 0xf8b2900f30e9f3faULL},
    {0x98e6c513b444265aULL, 0x8059ec83161bdc0fULL, 0xc144c7f5bbbae8d9ULL},
    {0x980fe32642e9c486ULL, 0x211e4ac7a1052df5ULL, 0xf8b2900f30e9f3faULL},
    {0xd1d254549abcb7e5ULL, 0xc6858aeacfb74de5ULL, 0x79a83d554a9abb7fULL},
    {0x3306187ce518ab1cULL, 0x211e4ac7a1052df5ULL, 0xf8b2900f30e9f3faULL},
    {0x058f41abb1d575d1ULL, 0x211e4ac7a1052df5ULL, 0xf8b2900f30e9f3faULL},
    {0xf57983ddd462c500ULL, 0xc6858aeacfb74de5ULL, 0x79a83d554a9abb7fULL},
    {0x70d7113fd705aef5ULL, 0x002b46ef4b16158bULL, 0xf53c541cf3b1bfa4ULL},
    {0x4a088b0c4b4d444cULL, 0x002b46ef4b16158bULL, 0xf53c541cf3b1bfa4ULL},
    {0x6245326d3f03ccf7ULL, 0x80cbb863e2048373ULL, 0x0018cfbd79161382ULL},
    {0xbd88fa9c9d6e6251ULL, 0x0cdef862f081a9b9ULL, 0x2c4746787d2651d0ULL},
    {0x9d5e7098b4050a31ULL, 0x0cdef862f081a9b9ULL, 0x2c4746787d2651d0ULL},
    {0x14e19867a9449a67ULL, 0xa307137a0a8b72dfULL, 0x122f22b9f343adaeULL},
    {0xe7629660492cabc3ULL, 0x41a73691fa6038e1ULL, 0x696ed67e3c72d56cULL},
    {0x0d9c28ff9410e039ULL, 0xc6858aeacfb74de5ULL, 0x79a83d554a9abb7fULL},
    {0xcef40c0c86ff3f3fULL, 0x6f052cb6326eb6c7ULL, 0x7f2c08f43e44512fULL},
    {0x80ddf12ea992c933ULL, 0xa4a2f65d3cfe8ee3ULL, 0x19d6e35e5e921fcfULL},
    {0x4896963360745800ULL, 0xfdb7608ccf688035ULL, 0x8f2b2af8682d4376ULL},
    {0x575be60fdc2fbdb1ULL, 0x3f4f42b8f3b3d1feULL, 0x7f69a9243f532677ULL},
    {0x8761f8faeda9d9b0ULL, 0xe66a3ed4097c56e9ULL, 0xcf7d7ee73ecf375fULL},
};

// Two comparisons per array: the widths against each other, then the 64-bit result against the
// table. If only the first fails, the 32-bit path alone has changed. The EXPECT macros let the
// loop go on, so one run reports every array of every case that differs.
TEST(HessianAndStepDigest, EveryHessianBitMatchesTheRecordedEvaluation)
{
    for (int k = 0; k < kCaseCount; ++k) {
        const std::vector<std::uint64_t> d32 = hessianDigests<std::int32_t>(k);
        const std::vector<std::uint64_t> d64 = hessianDigests<std::int64_t>(k);
        // Printing does not replace the checks: a run that prints new rows still fails wherever
        // they differ from the table compiled in.
        if (printDigests()) {
            printRow("hessian", d64.data(), 3);
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(d32[a], d64[a]) << "case " << k << " (N = " << kCases[k].bodyCount << "): "
                                      << kHessianArrays[a] << " differs between 32- and 64-bit indices";
            // std::hex stays in force for whatever follows it in the message, so it comes after
            // the case number and N, which are meant to read as decimal.
            EXPECT_EQ(d64[a], kHessianRecorded[k][a])
                << "case " << k << " (N = " << kCases[k].bodyCount << "): " << kHessianArrays[a] << " digest now 0x"
                << std::hex << d64[a];
        }
    }
}

// ---- The step: its eight moved arrays.

// One generalized step of 6N: translations of order one (every fifth one
// zero), rotation vectors of many magnitudes by body: zero, below the
// tiny-angle limit, small, ordinary, many turns, and 1e150 (whose squares still
// fit a double), with signed zeros, and a NaN or an infinity where the chain's
// own inputs carry them.
std::vector<double> stepFor(const Case& c)
{
    // Takes the case only, not its index, so unlike the energy weight a step does not change when
    // kCases is reordered.
    SplitMix rng(c.seed * 0x9fb21c651e98df25ULL + 11);
    const std::int32_t n = c.bodyCount;
    std::vector<double> step(6u * n);
    // The draws alternate between t and w, one component at a time. Where the translation is zero
    // the conditional draws nothing, so such a body uses three numbers instead of six and all
    // later bodies start earlier in the sequence. Swapping the two lines, or drawing and
    // discarding, would change the recorded digests.
    for (std::int32_t b = 0; b < n; ++b) {
        double* t = step.data() + 6 * b;
        double* w = t + 3;
        for (int k = 0; k < 3; ++k) {
            t[k] = (b % 5 == 4) ? 0.0 : rng.uniform(-2.0, 2.0);
            w[k] = rng.uniform(-1.0, 1.0);
        }
        // Neighbouring bodies take successive scales, and the seed picks where the cycle starts,
        // so short chains with different seeds reach different magnitudes. With seed 3, bodies 0
        // to 4 get 1.0, 40, 1e150, 2^-60 and 0. At 2^-520 the squares are at most 2^-1040, below
        // the smallest normal double. The zero scale keeps the sign of the draw, so a negative one
        // becomes -0.0.
        const double scale[7] = {0.0, 0x1p-520, 1e-8, 1.0, 40.0, 1e150, 0x1p-60};
        for (int k = 0; k < 3; ++k) {
            w[k] *= scale[(b + c.seed) % 7];
        }
        // Bodies 6, 13, 20 and so on. Set after the draws and the scaling, so the random sequence
        // is not disturbed.
        if (b % 7 == 6) {
            w[1] = -0.0;  // one signed zero among ordinary components
        }
    }
    // The middle rotation component of the last body: element 10 for N = 2. These three special
    // cases come after the loop so that they override whatever was drawn or scaled.
    if (c.twist == Twist::notANumber) {
        step[6 * (n - 1) + 4] = kNaN;
    }
    // The first rotation component of body 0, which exists for every N from 1 up.
    if (c.twist == Twist::infinite) {
        step[3] = kInf;
    }
    // Replaces the whole step: each body gets the translation (+0, -0, +0) and the rotation vector
    // (-0, +0, -0). The step is zero in value, but the signs may still reach the output bits,
    // which the digests would show.
    if (c.twist == Twist::signedZeros) {
        for (std::int32_t b = 0; b < n; ++b) {
            for (int k = 0; k < 6; ++k) {
                step[6 * b + k] = (k % 2) ? -0.0 : 0.0;
            }
        }
    }
    return step;
}

// Moves the chain of case k by its step and returns one digest per moved array, in the order of
// kStepArrays. No index arrays are involved, so there is no width to vary and one run per case is
// enough.
std::vector<std::uint64_t> stepDigests(int k)
{
    const Case& c = kCases[k];
    Inputs in = buildCase(c);
    const std::vector<double> step = stepFor(c);
    const auto n = static_cast<std::size_t>(c.bodyCount);
    std::vector<double> moved[8];
    for (int a = 0; a < 8; ++a) {
        // Array 7, the body pose, has seven numbers per body and the others three: 28 and 12 for N
        // = 4. The fill is an ordinary number on purpose of the check: fnv1aOfValues treats NaNs
        // as one, so a NaN left over from a fill could pass for a computed one.
        moved[a].assign((a == 7 ? 7 : 3) * n, -7.5);
    }
    // Matched to the members by position, as are the outputs below. Keep both lists in the order
    // of kStepArrays, or a digest is reported under the wrong name.
    const ChainBodies from{in.at(input::axisA),        in.at(input::axisB),        in.at(input::axisC),
                           in.at(input::distalOffset), in.at(input::proximalOffset), in.at(input::contactSiteA),
                           in.at(input::contactSiteB), in.at(input::bodyPose)};
    // These pointers stay valid only while the vectors are not resized, so all eight are given
    // their size first. The outputs are buffers of their own, apart from the input chain.
    const MovedChainBodies to{moved[0].data(), moved[1].data(), moved[2].data(), moved[3].data(),
                              moved[4].data(), moved[5].data(), moved[6].data(), moved[7].data()};
    applyChainStep(c.bodyCount, from, step.data(), to);
    std::vector<std::uint64_t> digests;
    // Walks the arrays in index order, so digests[a] belongs to moved[a]. The size passed is a
    // count of doubles, not bytes.
    for (const std::vector<double>& array : moved) {
        digests.push_back(fnv1aOfValues(array.data(), array.size()));
    }
    return digests;
}

// Names the columns of kStepRecorded and the entries of moved; bodyPose has to stay last, since
// stepDigests gives index 7 the larger size.
constexpr const char* kStepArrays[8] = {"axisA",          "axisB",        "axisC",        "distalOffset",
                                        "proximalOffset", "contactSiteA", "contactSiteB", "bodyPose"};

// Recorded from a13e56d, one row per case in the order of kCases.
constexpr std::uint64_t kStepRecorded[kCaseCount][8] = {
    {0xef460e48e2cb8dbdULL, 0x2e620a6e137aa49aULL, 0xf38aaa16eab4ea37ULL, 0x919cf673ddffd362ULL,
     0x93aff131af54ebd5ULL, 0x9aa6c497062bc954ULL, 0xbe6b54742491dd2fULL, 0x62e44d202a165acaULL},
    {0xbcc1c89cb6c5f625ULL, 0x6e77a444b4f65071ULL, 0x26714e710018229fULL, 0x3d086e6a792898c4ULL,
     0x77035a8cb67ecad3ULL, 0xa56dcb7b49b1c0dcULL, 0x3b4c80df74fdb9b5ULL, 0x9d7024c241bdd751ULL},
    {0x21b1364e286a435fULL, 0xd4e5e4d30168c2deULL, 0x2716145461efca8cULL, 0x17b89fe2f63b97feULL,
     0x8309b00bcc04ca13ULL, 0xc74dd61ec7c8183eULL, 0x84f5aa975335e8b6ULL, 0xc672dba4661fbfbcULL},
    {0xfa99282e8adbb42cULL, 0x2a8153034c477516ULL, 0xbeb95d8c12d93e51ULL, 0x5bf6a1038323f030ULL,
     0xeeff2c85e887884aULL, 0x69fd535191a2bc39ULL, 0x80c4c1394f0fde4dULL, 0x6d1e00dce936f014ULL},
    {0x78fb6f85607abc5eULL, 0x0cddd635ff2fb902ULL, 0x49eceadc1889b4f8ULL, 0xd8042a59169c853aULL,
     0xf10e62288fd75adcULL, 0xd608b88d9e429976ULL, 0x6acf49d0fcbc9b39ULL, 0x5f66de1cce58f52cULL},
    {0x9938aa2fd3e3b7a8ULL, 0xbd6507a847179da5ULL, 0x96180e0dd0ac03a7ULL, 0xe87b6176b62175a2ULL,
     0x73c459d2b30d7642ULL, 0xf0707f242ae9c87cULL, 0xbfe67e0332e8031cULL, 0x0bc6b49f42f05049ULL},
    {0x3ccd565cd5f3b2dbULL, 0xccc5a5dac9a1da98ULL, 0x145f7553fcd1d3a5ULL, 0x1db3527685e2cc97ULL,
     0xe493b0f0af0c7bfcULL, 0xef89d45a4329ee6eULL, 0xa841d0a7eb573eecULL, 0x75716241fb7b3477ULL},
    {0x9421856e173dae69ULL, 0x8e8487080251eabeULL, 0x7f5506429df83d34ULL, 0x11d738d40330590eULL,
     0x63085c5a2a51cb5aULL, 0x2d1144adc00fc401ULL, 0x9c849b8d4768d35bULL, 0x72651176fd58f5eaULL},
    {0x35242b4a5ae1bf1fULL, 0x30043227e78546e5ULL, 0xd24edf5122efe02bULL, 0x4d16b23e2262313bULL,
     0x0c31f3b0b57fc3fcULL, 0x6d5ed07263862be3ULL, 0x0fca7e4e2f079d6bULL, 0xd9c6bd1216623393ULL},
    {0xb214f29c817d0cdaULL, 0x739992238aa55b5fULL, 0x000534f710ef6626ULL, 0x3b9182468fec3dbfULL,
     0x442a074c46cd7da2ULL, 0xb2d3481b7b7fcd90ULL, 0xdeb01e59a85b3794ULL, 0xdb19cd177e98e7daULL},
    {0x4dca12f4b5e9ee2eULL, 0x467c627d7e5d063dULL, 0xc81270885709abb8ULL, 0x564b64ed503ea611ULL,
     0x4a4da9b0963f74d4ULL, 0x11f9d9cb81d0562eULL, 0x82e13bbc57779e51ULL, 0xec51742d5a123060ULL},
    {0x33479c12c2226291ULL, 0x0be16e3e090a7f4eULL, 0x5b16799a27d981e0ULL, 0x96daaf72799189edULL,
     0xda9b86d86e483c28ULL, 0xf19be091eeeb3a49ULL, 0x8f3356f620a33271ULL, 0x900b1c36c8db8c3cULL},
    {0x88ac2ae6081c20f0ULL, 0xe065c3f222117f09ULL, 0x6478e371f591d0b8ULL, 0xc2c88b0571e4e8cdULL,
     0xd342770a3432dd5fULL, 0xc6722aa19475946dULL, 0x4e425a62a2c0aebfULL, 0x19e3006f13193bb8ULL},
    {0x9d38bb4093339020ULL, 0x7330b434a128ba81ULL, 0x3157941da14515a4ULL, 0x8db08301c5035405ULL,
     0x6a211b2611942b8eULL, 0xdfbeeb78349bf655ULL, 0x6729cef4a021f472ULL, 0x5d85759423a9f221ULL},
    {0x22ea27028d5ad159ULL, 0x70305e97d2339dc4ULL, 0x81d23fd7003c2305ULL, 0xbeb4f424a9b47b5dULL,
     0x73845ac638e927a4ULL, 0x4c5a4f6672caf071ULL, 0x5bf93da8253a05f3ULL, 0x029426a33c6cdd25ULL},
    {0x45f82c9776ccde77ULL, 0x30226fe40c393192ULL, 0x6d43497ce09cafa8ULL, 0x4734ffd53bceecc2ULL,
     0x9e55def2a1c804e2ULL, 0x556c8d48488af6bdULL, 0xc2dd12f64261c084ULL, 0xb3255f1507dcf1c8ULL},
    {0x5c89081ff22790ecULL, 0x2ba8cbab7ac7b631ULL, 0x5bc6370edc8158c2ULL, 0xdd20664dc408dcf9ULL,
     0x44c823805e109930ULL, 0x37917c280c33fa16ULL, 0xb828fe2900e22778ULL, 0x0de6082216e8c3aeULL},
    {0xeb295c248e0f0670ULL, 0xeb295c248e0f0670ULL, 0xeb295c248e0f0670ULL, 0xeb295c248e0f0670ULL,
     0xeb295c248e0f0670ULL, 0xeb295c248e0f0670ULL, 0xeb295c248e0f0670ULL, 0xbab8d3861b5bea55ULL},
    {0x2d7b69868dd286d1ULL, 0x2066f8aee46bee3dULL, 0x266ca5d8cf1bef6dULL, 0xb1fc92aee5cde46bULL,
     0x1b374a507c197e75ULL, 0xe8c367ec9781010fULL, 0xa34996358c7e3746ULL, 0x4de365b2f5a992deULL},
    {0xb31b296f94651a14ULL, 0x02112f4181fec191ULL, 0x6632a918f2c4ad3bULL, 0x943db1c47816fea0ULL,
     0xcc6d85b93330f163ULL, 0x03cd22f4d172bbffULL, 0x3ef561ed83e0250cULL, 0x262535a2161765a2ULL},
    {0xdd1b45d4809936a7ULL, 0xe38e4fb11c66cd44ULL, 0x35e4c29b8e51e08fULL, 0x13ff4c1d787963fbULL,
     0x607abf8c6171b1bdULL, 0x65d716e489873054ULL, 0xeefc1442070a5bcfULL, 0x05229ab418028032ULL},
    {0xfa225d0b471ae49eULL, 0x42e2e55efafb3707ULL, 0x5ec2245dc33c92a0ULL, 0x4e3e369792a54186ULL,
     0xf8bcd495548f0555ULL, 0x1f446cafc46e1805ULL, 0xdcae9ece64f48d19ULL, 0x3a1e3daba924ce92ULL},
    {0xe3f59de6e00c668aULL, 0x2c9d8e1c2abaf35cULL, 0xcc4399052104ed9bULL, 0x3535a962eca1c54fULL,
     0xf9c0726b64092de8ULL, 0xa086d5487aca6f0eULL, 0x94c036b5ee374aecULL, 0x497f384bd4725dcbULL},
    {0x875614429d2def4cULL, 0xa9c8a4dcc8d89d4bULL, 0xfac7a250d669f35aULL, 0x06e6317529b31ddfULL,
     0xd504e05abb46ec15ULL, 0x60e23c4e38a0e285ULL, 0xbd04279bc9faa511ULL, 0xb9e3c9952e3e30e6ULL},
    {0x87de1d4d2bf3d42aULL, 0xa59859c223e9158aULL, 0x9c18e45489daca2dULL, 0xee29aa387a5ba269ULL,
     0xddd69e13b301887fULL, 0xbe54358da87a566bULL, 0x6e9ba3e4ea90590dULL, 0x9f647d55c30782ebULL},
    {0xc516ae13af3952d8ULL, 0x96e1590bf38d2006ULL, 0xa0f2afe6e91f11abULL, 0xcca7910cb2c11985ULL,
     0xcca7910cb2c11985ULL, 0x0e70b5be9ee3420dULL, 0x17c8568006722076ULL, 0x5bd4338838763f95ULL},
    {0xc8db55dafe50d456ULL, 0xf4441c6c5d7a7ce9ULL, 0x69c27eb4cb3d44fdULL, 0x26579d145528d4e5ULL,
     0x26579d145528d4e5ULL, 0x1c464eb2ba1fd34bULL, 0x34f1c8c5f63a57c9ULL, 0xadb154a27472f2b8ULL},
    {0x323580f5b120bb16ULL, 0xe7b7db60d34ef634ULL, 0xb85f5f451457fb4eULL, 0xe80b033ef7213374ULL,
     0x8922b93707a31a64ULL, 0x8ba2015391c9ba47ULL, 0x4233c5d6b2c4ae29ULL, 0x4095d05850c264eeULL},
    {0xceb0a6f066d6430fULL, 0xed85a225e5068ed3ULL, 0x8ce792bf332709e2ULL, 0x2a2ae9885ce136caULL,
     0xcbd26eeb42850757ULL, 0xa5f983c77889bb50ULL, 0xa7c91c6acca68456ULL, 0x90f4e97b8e086d3cULL},
    {0xc4b9a5dd5bc6fd0cULL, 0xf663e7d548fd4c7fULL, 0x2f2cd40e189b357aULL, 0x577bf5da0af73635ULL,
     0xdf694476dbd07af8ULL, 0x4b5011cd13421ea6ULL, 0x17e6648f5ee5abfcULL, 0x07e2c822ee785508ULL},
    {0x24c5091cc737dc2bULL, 0x25e09529d63c697fULL, 0xa5cf5642f86a46a0ULL, 0x0a657fe0559cccf2ULL,
     0x0dae8a245f10a19fULL, 0xe56515f5cff843a7ULL, 0xb4f09457384d27c6ULL, 0xfd9c19ade6b1bf88ULL},
};

// Each case is compared with the table alone. A failure in the bodyPose column only, or in one
// vector array only, narrows the change to how that array is moved; a failure across a whole row
// points to something the arrays share, such as the rotation or the generated input.
TEST(HessianAndStepDigest, EveryStepBitMatchesTheRecordedStep)
{
    for (int k = 0; k < kCaseCount; ++k) {
        const std::vector<std::uint64_t> d = stepDigests(k);
        // All eight digests come out on one line, while the table above breaks its rows after the
        // fourth; the line break has no effect on the values.
        if (printDigests()) {
            printRow("step", d.data(), 8);
        }
        for (int a = 0; a < 8; ++a) {
            // The message gives the new digest in hexadecimal without leading zeros, so it can be
            // shorter than the 16 digits of the table and still be the same number.
            EXPECT_EQ(d[a], kStepRecorded[k][a]) << "case " << k << " (N = " << kCases[k].bodyCount << "): "
                                                 << kStepArrays[a] << " digest now 0x" << std::hex << d[a];
        }
    }
}

}  // namespace
}  // namespace quenmir
