#include "chain_workload.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

namespace quenmir::bench {

namespace {

// Column-major rotation by `angle` about the unit `axis`.
void rotationAbout(double r[9], const double axis[3], double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double m[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r[3 * col + row] = m[row][col];
        }
    }
}

void randomUnit(double v[3], std::mt19937_64& rng)
{
    std::normal_distribution<double> normal;
    for (;;) {
        for (int k = 0; k < 3; ++k) {
            v[k] = normal(rng);
        }
        const double len = norm3(v);
        if (len > 1e-3) {
            for (int k = 0; k < 3; ++k) {
                v[k] /= len;
            }
            return;
        }
    }
}

}  // namespace

ChainWorkload::ChainWorkload(std::int32_t n, std::uint64_t seed) : bodyCount(n)
{
    for (int position = 5; position < chainInputCount; ++position) {
        arrays[position - 5].assign(requiredInputLength(position, n), 0.0);
    }
    std::vector<double>& axisA = arrays[0];
    std::vector<double>& axisB = arrays[1];
    std::vector<double>& axisC = arrays[2];
    std::vector<double>& pose = arrays[7];

    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> turn(0.3, 1.2);
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (std::int32_t b = 0; b < n; ++b) {
        if (b > 0) {
            double axis[3];
            double r[9];
            double turned[9];
            randomUnit(axis, rng);
            rotationAbout(r, axis, turn(rng));
            for (int col = 0; col < 3; ++col) {
                for (int row = 0; row < 3; ++row) {
                    turned[3 * col + row] =
                        r[row] * frame[3 * col] + r[3 + row] * frame[3 * col + 1] + r[6 + row] * frame[3 * col + 2];
                }
            }
            std::memcpy(frame, turned, sizeof frame);
        }
        for (int k = 0; k < 3; ++k) {
            axisA[3 * b + k] = frame[k];
            axisB[3 * b + k] = frame[3 + k];
            axisC[3 * b + k] = frame[6 + k];
        }
        for (int k = 0; k < 7 && 7 * static_cast<std::size_t>(b) + k < pose.size(); ++k) {
            pose[7 * b + k] = (k < 3 ? 2.0 : 1.0) * unit(rng);
        }
        for (int position : {8, 9, 10, 11}) {  // offsets and contact sites
            std::vector<double>& array = arrays[position - 5];
            const std::size_t first = 3 * static_cast<std::size_t>(b);
            for (std::size_t e = first; e < first + 3 && e < array.size(); ++e) {
                const bool site = position >= 10;
                array[e] = (site ? pose[7 * b + (e - first)] : 0.0) + unit(rng);
            }
        }
    }
    for (int position : {13, 14, 15}) {
        for (double& angle : arrays[position - 5]) {
            angle = 0.5 + 0.5 * unit(rng);
        }
    }
    for (double& value : arrays[16 - 5]) {
        value = unit(rng);
    }
    randomUnit(arrays[17 - 5].data(), rng);
    randomUnit(arrays[17 - 5].data() + 3, rng);

    auto at = [this](int position) {
        return arrays[position - 5].empty() ? nullptr : arrays[position - 5].data();
    };
    inputs = ChainInputs{n,      constraintCountFor(n), linkStrideRequired, 0.7,    2.5,    at(5),  at(6),
                         at(7),  at(8),                 at(9),              at(10), at(11), at(12), at(13),
                         at(14), at(15),                at(16),             at(17), 2.220446049250313e-16};
}

template <typename Index>
OutputStorage<Index>::OutputStorage(std::int32_t n)
    : constraintValues(constraintCountFor(n)),
      pr(entryCountFor(n)),
      ir(entryCountFor(n)),
      jc(constraintCountFor(n) + 1),
      contactGradient(6 * static_cast<std::size_t>(n)),
      outputs{constraintValues.data(), {pr.data(), ir.data(), jc.data()}, contactGradient.data()}
{
}

template struct OutputStorage<std::int32_t>;
template struct OutputStorage<std::int64_t>;

const ChainWorkload& workloadFor(std::int32_t n)
{
    static std::map<std::int32_t, std::unique_ptr<ChainWorkload>> built;
    std::unique_ptr<ChainWorkload>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<ChainWorkload>(n);
    }
    return *slot;
}

template <typename Index>
OutputStorage<Index>& storageFor(std::int32_t n)
{
    static std::map<std::int32_t, std::unique_ptr<OutputStorage<Index>>> built;
    std::unique_ptr<OutputStorage<Index>>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<OutputStorage<Index>>(n);
    }
    return *slot;
}

template OutputStorage<std::int32_t>& storageFor(std::int32_t);
template OutputStorage<std::int64_t>& storageFor(std::int32_t);

}  // namespace quenmir::bench
