/*
 * Builds random body chains, runs the chain core on them and returns the results in owned storage.
 * The ChainData constructor sizes the input arrays, randomChain fills them, and view() lends them
 * to the core through evaluate and evaluateHessian. Both size the outputs beforehand, and the
 * results can be expanded into dense column-major matrices. Random numbers come from the caller's
 * generator, so the order of draws decides which chain a seed gives.
 */
#include "chain_fixture.h"

#include <cmath>

#include "geometry/vec3.h"

namespace quenmir::testing {

// The scalars before axisA have members of their own, so sizing starts at the first array input.
ChainData::ChainData(std::int32_t n)
    : bodyCount(n), constraintCount(constraintCountFor(n))
{
    for (int position = input::axisA; position < chainInputCount; ++position) {
        input(position).assign(requiredInputLength(position, n), 0.0);
    }
}

// The pointers belong to this object's vectors and hold only while it lives and no array is
// resized. The braces fill ChainInputs by position, so their order has to follow its declaration.
ChainInputs ChainData::view() const
{
    auto at = [this](int position) { return input(position).empty() ? nullptr : input(position).data(); };
    return ChainInputs{bodyCount,  constraintCount, linkStride, contactStrength, contactWidth, at(kAxisA),
                       at(kAxisB), at(kAxisC),      at(kDistal), at(kProximal),  at(kSiteA),   at(kSiteB),
                       at(kPose),  at(kRestA),      at(kRestB),  at(kRestC),     at(kTarget),  at(kClamp),
                       epsilon};
}

// Entries jc[c] up to jc[c + 1] belong to column c, and places without an entry stay zero. rows
// has to exceed every stored row index. With 12 rows, an entry at row 5 of column 2 lands at 2 *
// 12 + 5 = 29.
template <typename Index>
std::vector<double> Evaluation<Index>::denseGradient(std::int32_t rows) const
{
    const std::size_t columns = jc.size() - 1;
    std::vector<double> dense(rows * columns, 0.0);
    for (std::size_t c = 0; c < columns; ++c) {
        for (Index e = jc[c]; e < jc[c + 1]; ++e) {
            dense[c * rows + ir[e]] = pr[e];
        }
    }
    return dense;
}

template <typename Index>
Evaluation<Index> evaluate(const ChainData& data, double fill)
{
    const std::int32_t entries = entryCountFor(data.bodyCount);
    Evaluation<Index> result;
    result.constraintValues.assign(data.constraintCount, fill);
    result.pr.assign(entries, fill);
    // The prefill is converted to Index, so fill has to be a finite value that the narrower index
    // type can hold.
    result.ir.assign(entries, static_cast<Index>(fill));
    result.jc.assign(data.constraintCount + 1, static_cast<Index>(fill));
    result.contactGradient.assign(6 * data.bodyCount, 0.0);
    const ChainOutputs<Index> outputs{result.constraintValues.data(),
                                      {result.pr.data(), result.ir.data(), result.jc.data()},
                                      result.contactGradient.data()};
    evaluateChain(data.view(), outputs);
    return result;
}

// The template bodies live in this source file, so other sources can link only against the index
// widths instantiated here.
template struct Evaluation<std::int32_t>;
template struct Evaluation<std::int64_t>;
template Evaluation<std::int32_t> evaluate(const ChainData&, double);
template Evaluation<std::int64_t> evaluate(const ChainData&, double);

// The matrix is square, so the column count serves as the row count too. Nothing is mirrored
// across the diagonal.
template <typename Index>
std::vector<double> HessianEvaluation<Index>::dense() const
{
    const std::size_t columns = jc.size() - 1;
    std::vector<double> result(columns * columns, 0.0);
    for (std::size_t c = 0; c < columns; ++c) {
        for (Index e = jc[c]; e < jc[c + 1]; ++e) {
            result[c * columns + ir[e]] = pr[e];
        }
    }
    return result;
}

// multipliers is passed on without its length, so it needs one value per constraint, as
// randomMultipliers gives.
template <typename Index>
HessianEvaluation<Index> evaluateHessian(const ChainData& data, const std::vector<double>& multipliers,
                                         double energyWeight, double fill)
{
    const std::int32_t entries = hessianEntryCountFor(data.bodyCount);
    HessianEvaluation<Index> result;
    result.pr.assign(entries, fill);
    result.ir.assign(entries, static_cast<Index>(fill));
    result.jc.assign(6 * static_cast<std::size_t>(data.bodyCount) + 1, static_cast<Index>(fill));
    evaluateLagrangianHessian(data.view(), multipliers.data(), energyWeight,
                              SparseColumns<Index>{result.pr.data(), result.ir.data(), result.jc.data()});
    return result;
}

template struct HessianEvaluation<std::int32_t>;
template struct HessianEvaluation<std::int64_t>;
template HessianEvaluation<std::int32_t> evaluateHessian(const ChainData&, const std::vector<double>&, double,
                                                         double);
template HessianEvaluation<std::int64_t> evaluateHessian(const ChainData&, const std::vector<double>&, double,
                                                         double);

// m is written out by rows and then stored by columns. A quarter turn about z has c = 0, s = 1 and
// t = 1, so r[1] = 1 and r[3] = -1, which takes x to y.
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

void moveBody(ChainData& data, std::int32_t b, int k, double h)
{
    // An array may end before body b; for b = 1 it must hold at least 6 values to be touched.
    auto has = [&](int position) { return data.input(position).size() >= 3 * static_cast<std::size_t>(b) + 3; };
    // A shift changes only world points, the origin and the contact sites. Axes and offsets are
    // relative to the body and keep their values.
    if (k < 3) {
        data.origin(b)[k] += h;
        for (int position : {kSiteA, kSiteB}) {
            if (has(position)) {
                data.vec(position, b)[k] += h;
            }
        }
        return;
    }
    const double axis[3] = {k == 3 ? 1.0 : 0.0, k == 4 ? 1.0 : 0.0, k == 5 ? 1.0 : 0.0};
    double r[9];
    rotationAbout(r, axis, h);
    auto turn = [&](double v[3]) {
        const double x = v[0], y = v[1], z = v[2];
        for (int row = 0; row < 3; ++row) {
            v[row] = r[row] * x + r[3 + row] * y + r[6 + row] * z;
        }
    };
    for (int position : {kAxisA, kAxisB, kAxisC, kDistal, kProximal}) {
        if (has(position)) {
            turn(data.vec(position, b));
        }
    }
    // Sites are world points, so only the lever from the origin turns; turning the site itself
    // would swing it about the world origin.
    for (int position : {kSiteA, kSiteB}) {
        if (has(position)) {
            double* site = data.vec(position, b);
            double lever[3] = {site[0] - data.origin(b)[0], site[1] - data.origin(b)[1], site[2] - data.origin(b)[2]};
            turn(lever);
            for (int e = 0; e < 3; ++e) {
                site[e] = data.origin(b)[e] + lever[e];
            }
        }
    }
}

namespace {

// Normally distributed components favour no direction once normalized. Draws of length 1e-3 or
// less are repeated, which keeps the division away from zero.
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

ChainData randomChain(std::int32_t n, std::mt19937_64& rng)
{
    ChainData data(n);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> turn(0.3, 1.2);
    data.contactStrength = 0.7;
    data.contactWidth = 1.3;
    // The columns of frame are the current body's axes A, B and C. It is carried from body to
    // body, so each turn starts from the previous body's frame.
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
        // Arrays hold only what N bodies read (axisB is empty for one body).
        auto set = [&](int position, int k, double value) {
            // The value is drawn before this test, so a discarded entry still advances the
            // generator.
            std::vector<double>& array = data.input(position);
            if (3 * static_cast<std::size_t>(b) + k < array.size()) {
                array[3 * b + k] = value;
            }
        };
        for (int k = 0; k < 3; ++k) {
            set(kAxisA, k, frame[k]);
            set(kAxisB, k, frame[3 + k]);
            set(kAxisC, k, frame[6 + k]);
            data.origin(b)[k] = 2.0 * unit(rng);
        }
        for (int k = 3; k < 7 && b + 1 < n; ++k) {  // never read; the last record stops at its origin
            data.origin(b)[k] = unit(rng);
        }
        // Offsets are relative to the body, while sites get the origin added, matching how
        // moveBody treats them.
        for (int position : {kDistal, kProximal, kSiteA, kSiteB}) {
            const bool isSite = position == kSiteA || position == kSiteB;
            for (int k = 0; k < 3; ++k) {
                set(position, k, (isSite ? data.origin(b)[k] : 0.0) + unit(rng));
            }
        }
    }
    for (int position : {kRestA, kRestB, kRestC}) {
        for (double& angle : data.input(position)) {
            angle = 0.5 + 0.5 * unit(rng);
        }
    }
    for (double& value : data.input(kTarget)) {
        value = unit(rng);
    }
    // The two clamp directions are drawn independently, so they are in general not perpendicular.
    double g0[3];
    double g1[3];
    randomUnit(g0, rng);
    randomUnit(g1, rng);
    std::memcpy(data.input(kClamp).data(), g0, sizeof g0);
    std::memcpy(data.input(kClamp).data() + 3, g1, sizeof g1);
    return data;
}

std::vector<double> randomMultipliers(const ChainData& data, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> multipliers(data.constraintCount);
    for (double& m : multipliers) {
        m = unit(rng);
    }
    return multipliers;
}

}  // namespace quenmir::testing
