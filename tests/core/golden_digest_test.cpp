// Guards every output bit against rewrites of the evaluation made for speed.
//
// Each case is a fixed, seeded chain; the test hashes the bytes of every
// output array (FNV-1a, 64 bits) and compares with digests recorded from the
// first, straightforward implementation of the evaluation (commit e377345).
// Digests rather than a second frozen copy of the evaluation: a copy would
// invite editing both sides at once, and 31 cases x 5 arrays fit in a table.
// The price is that the digests belong to this platform's maths library
// (glibc 2.36 atan2 and exp): on another libm, re-record them by building this
// test against the chain/ sources of e377345 and running it once with
// QUENMIR_PRINT_DIGESTS=1 set, which prints the table below.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "chain/chain.h"
#include "tests/core/golden_cases.h"

namespace quenmir {
namespace {

using namespace golden;

// Digests of constraintValues, pr, ir, jc, contactGradient; the index arrays
// are hashed as 64-bit values whatever the width they were written in.
struct Digests {
    std::uint64_t of[5];
};
constexpr const char* kArrayNames[5] = {"constraintValues", "pr", "ir", "jc", "contactGradient"};

template <typename Index>
Digests evaluateAndDigest(const Case& c)
{
    Inputs in = buildCase(c);
    const std::int32_t n = in.n;
    const std::size_t m = 6u * n + 3;
    const std::size_t entries = 42u * n - 9;
    // Prefilled with noise to show that every element is written.
    std::vector<double> values(m, -7.5);
    std::vector<double> pr(entries, -7.5);
    std::vector<Index> ir(entries, static_cast<Index>(0x5a5a5a5a));
    std::vector<Index> jc(m + 1, static_cast<Index>(0x5a5a5a5a));
    std::vector<double> gradient(6u * n, 0.0);
    evaluateChain(viewOf(in), ChainOutputs<Index>{values.data(), {pr.data(), ir.data(), jc.data()}, gradient.data()});

    const std::vector<std::int64_t> rows(ir.begin(), ir.end());
    const std::vector<std::int64_t> starts(jc.begin(), jc.end());
    return Digests{{fnv1a(values.data(), values.size() * sizeof(double)),
                    fnv1a(pr.data(), pr.size() * sizeof(double)),
                    fnv1a(rows.data(), rows.size() * sizeof(std::int64_t)),
                    fnv1a(starts.data(), starts.size() * sizeof(std::int64_t)),
                    fnv1a(gradient.data(), gradient.size() * sizeof(double))}};
}

// Recorded from e377345, one row per case in the order of kCases.
constexpr std::uint64_t kRecorded[kCaseCount][5] = {
    {0x6cff6ea479cadb26ULL, 0xdbcbc25882010d89ULL, 0xe21bb92ce584c9e7ULL, 0xf99393115a9d5408ULL, 0xa09d945a1cd8d6e5ULL},
    {0xda9d11882d503970ULL, 0xdb9737efe99918d1ULL, 0xdc2231a5c74f49e7ULL, 0xd129d6d29979972aULL, 0x0243cfa845185aa5ULL},
    {0x82fa9414106cfa30ULL, 0x5eba1748201d4444ULL, 0x7a95ccb44b22f427ULL, 0x328ad7b30ab8464cULL, 0xec32669a74fcae65ULL},
    {0x76b5ba4bfbc1d120ULL, 0xad6954ae46d48a2aULL, 0x9fc9ed93dc1bc7a7ULL, 0x66cee4ab563dc0deULL, 0x1f95c9163873254cULL},
    {0x76e83bd0247627f3ULL, 0x6432f5cd3dd00b2fULL, 0x8b1dff4ff6515d67ULL, 0x132eb2b6ebedda10ULL, 0x168667f0246dbce1ULL},
    {0x492f5bc50c91e614ULL, 0x821a218bab564a6dULL, 0x26fd3855dc6f6de7ULL, 0x216baf9e66b43052ULL, 0xb426ae60cef3bcaeULL},
    {0x4e0c2bcf1346c19eULL, 0x51a4074d08574987ULL, 0x43efa79cb6760067ULL, 0xd49f0720e237b9cfULL, 0xa0b28ab9062621d8ULL},
    {0xde32567aaae5a410ULL, 0xc5d553a1c3480958ULL, 0xa53d12282cddc7a7ULL, 0x9d66f4f83f63ed6bULL, 0x90ddf616ee80d5f5ULL},
    {0xe99645331fdb0076ULL, 0x77f9906d02b0c24aULL, 0x160764731b5b78e7ULL, 0x4a1f2b9f239320ffULL, 0xf43601e64d44fc31ULL},
    {0x9c6abc46e001f445ULL, 0xb677d478c8fff04aULL, 0x5caa5e8294cddfd7ULL, 0x480f18cd9d149ff0ULL, 0x5663d681a0b012afULL},
    {0xba575b91a344c9b1ULL, 0x3ea3eee959235385ULL, 0xdc2231a5c74f49e7ULL, 0xd129d6d29979972aULL, 0x0243cfa845185aa5ULL},
    {0x71aaa3d9470b0b88ULL, 0x61523a8ed4868675ULL, 0xd877ada45d669d27ULL, 0x9b4e9887620f5f0fULL, 0x47af18acb5ffdf62ULL},
    {0x097157dc4bbcff12ULL, 0x3a9436ed53884256ULL, 0xdc2231a5c74f49e7ULL, 0xd129d6d29979972aULL, 0x0243cfa845185aa5ULL},
    {0x32b75df3d296a2bbULL, 0x3a745aeb8d1cae7cULL, 0xd877ada45d669d27ULL, 0x9b4e9887620f5f0fULL, 0x6a6f424ce47dbf75ULL},
    {0xf65ac64e0b5e1e82ULL, 0x20fb2856dc421f26ULL, 0xe21bb92ce584c9e7ULL, 0xf99393115a9d5408ULL, 0xa09d945a1cd8d6e5ULL},
    {0xc0580e1f819d916fULL, 0xfc6c01541fc23d66ULL, 0xd877ada45d669d27ULL, 0x9b4e9887620f5f0fULL, 0x746e39b890590061ULL},
    {0xe069ff42208e102bULL, 0x52aa0ff42adb6172ULL, 0xd877ada45d669d27ULL, 0x9b4e9887620f5f0fULL, 0x908c59a3b9685131ULL},
    {0x0a297df046b3500aULL, 0xea3a28ebb33d458aULL, 0xe21bb92ce584c9e7ULL, 0xf99393115a9d5408ULL, 0xa09d945a1cd8d6e5ULL},
    {0xd8154a81265af145ULL, 0x027e05829cd55f1bULL, 0x741986bbc64754a7ULL, 0x53e5593d744c0189ULL, 0x5c4f5e33e8f31a7dULL},
    {0xe6e9aa60d49c41fbULL, 0xe72d49771e87a191ULL, 0x741986bbc64754a7ULL, 0x53e5593d744c0189ULL, 0x9b1906e349a418dbULL},
    {0x83b12248271482ffULL, 0x0c59d339963a8ddbULL, 0x9fc9ed93dc1bc7a7ULL, 0x66cee4ab563dc0deULL, 0x707fa704c1bf39c5ULL},
    {0x015f8a5cc85b8d3eULL, 0x8fd9512ed45de495ULL, 0xb3996928a4bcee27ULL, 0xcbf0068cfdb90c57ULL, 0x310a27f95bf73155ULL},
    {0x5c3e61c8f211ad6aULL, 0x0901675fb6de5aeaULL, 0xb3996928a4bcee27ULL, 0xcbf0068cfdb90c57ULL, 0x5be53abc266c8c65ULL},
    {0xfdd6f225ccfcda21ULL, 0x852eb4a96bd12b78ULL, 0x3b5c8944a576bce7ULL, 0x8d8fb046508245a9ULL, 0xfcfda4c07d71b8a5ULL},
    {0xa13acfba65be07fdULL, 0x31586b8ecc34b267ULL, 0x43efa79cb6760067ULL, 0xd49f0720e237b9cfULL, 0x1d5105861a692a0dULL},
    {0x79e0d842a0f0df65ULL, 0x476e0cf35adec6d9ULL, 0xe21bb92ce584c9e7ULL, 0xf99393115a9d5408ULL, 0xa09d945a1cd8d6e5ULL},
    {0x7f0b5490c0674cefULL, 0x9f9e12dcfe9776d7ULL, 0x26fd3855dc6f6de7ULL, 0x216baf9e66b43052ULL, 0x1df1dabe07d60534ULL},
    {0x578714d93719f092ULL, 0x5ec459b8a3655c5fULL, 0x02a3498a67cac4e7ULL, 0xa1558c0128f87071ULL, 0x2a02fe53fa395c09ULL},
    {0x784dad297f238963ULL, 0x80679e9c96c405f0ULL, 0x410a8584187f77a7ULL, 0x7eddb1ed5953f694ULL, 0xd2b5201930e4d126ULL},
    {0xf9cd8e6e94a5a3b5ULL, 0x3f99c5121b9d691bULL, 0xdea4916e06ca952fULL, 0x6c9d2cefcff4895eULL, 0x2de0f3a4231379b4ULL},
    {0x02a3e14ee3ce2c91ULL, 0x297ccb25a157e6b1ULL, 0x7a95ccb44b22f427ULL, 0x328ad7b30ab8464cULL, 0xec32669a74fcae65ULL},
};

TEST(GoldenDigest, EveryOutputBitMatchesTheRecordedEvaluation)
{
    for (int k = 0; k < kCaseCount; ++k) {
        const Case& c = kCases[k];
        const Digests d32 = evaluateAndDigest<std::int32_t>(c);
        const Digests d64 = evaluateAndDigest<std::int64_t>(c);
        if (std::getenv("QUENMIR_PRINT_DIGESTS") != nullptr) {
            std::printf("    {0x%016llxULL, 0x%016llxULL, 0x%016llxULL, 0x%016llxULL, 0x%016llxULL},\n",
                        static_cast<unsigned long long>(d64.of[0]), static_cast<unsigned long long>(d64.of[1]),
                        static_cast<unsigned long long>(d64.of[2]), static_cast<unsigned long long>(d64.of[3]),
                        static_cast<unsigned long long>(d64.of[4]));
        }
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(d32.of[a], d64.of[a]) << "case " << k << " (N = " << c.bodyCount << "): " << kArrayNames[a]
                                            << " differs between 32- and 64-bit indices";
            char line[64];
            std::snprintf(line, sizeof line, "0x%016llxULL", static_cast<unsigned long long>(d64.of[a]));
            EXPECT_EQ(d64.of[a], kRecorded[k][a]) << "case " << k << " (N = " << c.bodyCount << "): "
                                                  << kArrayNames[a] << " digest now " << line;
        }
    }
}

}  // namespace
}  // namespace quenmir
