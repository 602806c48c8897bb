#include "solver_support.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "chain/chain.h"

namespace quenmir::testing {

namespace {

// R = exp([w]x), column-major.
void rotation(const double w[3], double r[9])
{
    const double t = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double a = t > 0 ? std::sin(t) / t : 1.0;
    const double b = t > 0 ? (1 - std::cos(t)) / (t * t) : 0.5;
    const double W[9] = {0, w[2], -w[1], -w[2], 0, w[0], w[1], -w[0], 0};  // column-major [w]x
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            double w2 = 0;
            for (int j = 0; j < 3; ++j) {
                w2 += W[k + 3 * j] * W[j + 3 * c];
            }
            r[k + 3 * c] = (k == c ? 1.0 : 0.0) + a * W[k + 3 * c] + b * w2;
        }
    }
}

void multiply(const double a[9], const double b[9], double out[9])
{
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            double sum = 0;
            for (int j = 0; j < 3; ++j) {
                sum += a[k + 3 * j] * b[j + 3 * c];
            }
            out[k + 3 * c] = sum;
        }
    }
}

void quaternionOf(const double R[9], double q[4])
{
    auto at = [&](int i, int j) { return R[i + 3 * j]; };
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    const double w = std::sqrt(std::fmax(0.0, 1 + trace)) / 2;
    if (w > 0.1) {
        q[0] = w;
        q[1] = (at(2, 1) - at(1, 2)) / (4 * w);
        q[2] = (at(0, 2) - at(2, 0)) / (4 * w);
        q[3] = (at(1, 0) - at(0, 1)) / (4 * w);
    } else {
        int k = 0;
        for (int d = 1; d < 3; ++d) {
            if (at(d, d) > at(k, k)) k = d;
        }
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const double s = std::sqrt(std::fmax(0.0, 1 + at(k, k) - at(i, i) - at(j, j))) * 2;
        double v[3];
        v[k] = s / 4;
        v[i] = (at(i, k) + at(k, i)) / s;
        v[j] = (at(j, k) + at(k, j)) / s;
        q[0] = (at(j, i) - at(i, j)) / s;
        q[1] = v[0];
        q[2] = v[1];
        q[3] = v[2];
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int a = 0; a < 4; ++a) q[a] /= n;
}

struct Evaluated {
    std::vector<double> c, pr, g;
    std::vector<int> ir, jc;
};

Evaluated evaluate(const Chain& chain)
{
    const auto N = static_cast<std::size_t>(chain.bodyCount);
    Evaluated e;
    e.c.assign(6 * N + 3, 0.0);
    e.pr.assign(42 * N - 9, 0.0);
    e.ir.assign(42 * N - 9, 0);
    e.jc.assign(6 * N + 4, 0);
    e.g.assign(6 * N, 0.0);
    evaluateChain(chainInputs(chain, 2.220446049250313e-16),
                  ChainOutputs<int>{e.c.data(), {e.pr.data(), e.ir.data(), e.jc.data()}, e.g.data()});
    return e;
}

bool isBend(std::size_t column, std::size_t N) { return column < 6 * (N - 1) && column % 6 >= 3; }

}  // namespace

Chain suiteChain(const std::string& family, std::int32_t bodyCount, std::uint64_t seed)
{
    const std::int32_t N = bodyCount;
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    double strength = 0.02, width = 0.5;
    std::vector<double> turns(3 * static_cast<std::size_t>(N > 1 ? N - 1 : 0));
    for (std::int32_t b = 0; b + 1 < N; ++b) {
        double* w = &turns[3 * b];
        if (family == "helix") {
            w[0] = 0.35 * 0.6;
            w[1] = 0.35 * 0.48;
            w[2] = 0.35 * 0.64;
            continue;
        }
        if (family == "bent") {
            const double n = std::sqrt(1 + 0.02 * 0.02 + 0.1 * 0.1);
            w[0] = 0.01 * 1 / n;
            w[1] = 0.01 * 0.02 / n;
            w[2] = 0.01 * 0.1 / n;
            continue;
        }
        const double angle = family == "straight" ? 0.03 : 0.3;
        double axis[3] = {normal(rng), normal(rng), normal(rng)};
        const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        const double length = angle * (0.8 + 0.4 * uniform(rng));
        for (int a = 0; a < 3; ++a) w[a] = axis[a] / n * length;
    }
    if (family == "contact") {
        strength = 0.05;
        width = 1.5;
    }
    Chain chain = makeChain(N);
    chain.contactStrength = strength;
    chain.contactWidth = width;
    double frame[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // columns axisA = z, axisB = x, axisC = y
    std::vector<double> frames(9 * static_cast<std::size_t>(N));
    std::vector<double> origins(3 * static_cast<std::size_t>(N), 0.0);
    std::copy(frame, frame + 9, &frames[9 * (N - 1)]);
    for (std::int32_t b = N - 2; b >= 0; --b) {
        double previous[9], R[9];
        std::copy(frame, frame + 9, previous);
        rotation(&turns[3 * b], R);
        multiply(previous, R, frame);
        std::copy(frame, frame + 9, &frames[9 * b]);
        for (int a = 0; a < 3; ++a) {
            origins[3 * b + a] = origins[3 * (b + 1) + a] - 0.5 * previous[3 + a] - 0.5 * frame[3 + a];
        }
    }
    for (std::int32_t b = 0; b < N; ++b) {
        const double* f = &frames[9 * b];
        for (int a = 0; a < 3; ++a) {
            chain.axisA[3 * b + a] = f[a];
            chain.axisB[3 * b + a] = f[3 + a];
            chain.axisC[3 * b + a] = f[6 + a];
            chain.distalOffset[3 * b + a] = 0.5 * f[3 + a];
            chain.proximalOffset[3 * b + a] = -0.5 * f[3 + a];
            chain.contactSiteA[3 * b + a] = origins[3 * b + a] + 0.35 * f[a];
            chain.contactSiteB[3 * b + a] = origins[3 * b + a] - 0.5 * f[3 + a];
            chain.bodyPose[7 * b + a] = origins[3 * b + a];
        }
        quaternionOf(f, &chain.bodyPose[7 * b + 3]);
    }
    for (int a = 0; a < 3; ++a) chain.anchorTarget[a] = chain.contactSiteB[a];
    const double clamp[6] = {1, 0, 0, 0, 1, 0};
    std::copy(clamp, clamp + 6, chain.clampDirections.begin());
    const Evaluated e = evaluate(chain);
    for (std::int32_t i = 0; i + 1 < N; ++i) {
        chain.restAngleA[i] = e.c[6 * i + 3];
        chain.restAngleC[i] = e.c[6 * i + 4];
        chain.restAngleB[i] = e.c[6 * i + 5];
    }
    return chain;
}

void suiteTarget(const Chain& chain, double fraction, std::uint64_t seed, double target[3])
{
    std::mt19937_64 rng(seed + 7919);
    std::normal_distribution<double> normal(0.0, 1.0);
    double direction[3] = {normal(rng), normal(rng), normal(rng)};
    const double n = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    const std::int32_t N = chain.bodyCount;
    const double* tip = &chain.contactSiteB[0];
    const double* clamp = &chain.bodyPose[7 * (N - 1)];
    double move[3];
    for (int a = 0; a < 3; ++a) {
        move[a] = fraction * N * direction[a] / n;
        target[a] = tip[a] + move[a];
    }
    auto distance = [&](const double* p) {
        double d2 = 0;
        for (int a = 0; a < 3; ++a) d2 += (p[a] - clamp[a]) * (p[a] - clamp[a]);
        return std::sqrt(d2);
    };
    if (distance(target) > N - 1) {
        const double along = distance(tip);
        double axis[3], dot = 0;
        for (int a = 0; a < 3; ++a) {
            axis[a] = (tip[a] - clamp[a]) / along;
            dot += axis[a] * move[a];
        }
        for (int a = 0; a < 3; ++a) {
            move[a] -= 2 * std::fmax(0.0, dot) * axis[a];
            target[a] = tip[a] + move[a];
        }
        const double d = distance(target);
        if (d > N - 1) {
            for (int a = 0; a < 3; ++a) target[a] = clamp[a] + (N - 1) * (target[a] - clamp[a]) / d;
        }
    }
}

Verified verifyEquilibrium(const Chain& chain, const double target[3], double kappa)
{
    const auto N = static_cast<std::size_t>(chain.bodyCount);
    const std::size_t nQ = 6 * N;
    const Evaluated e = evaluate(chain);
    std::vector<double> grad(e.g);
    double energy = 0;
    std::vector<std::size_t> hard;
    for (std::size_t column = 0; column < 6 * N + 3; ++column) {
        if (isBend(column, N)) {
            for (int k = e.jc[column]; k < e.jc[column + 1]; ++k) {
                grad[e.ir[k]] += kappa * e.c[column] * e.pr[k];
            }
            energy += kappa / 2 * e.c[column] * e.c[column];
        } else {
            hard.push_back(column);
        }
    }
    const double width2 = chain.contactWidth * chain.contactWidth;
    for (std::size_t i = 0; i + 3 < N; ++i) {
        double d2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = chain.contactSiteA[3 * i + a] - chain.contactSiteB[3 * (i + 3) + a];
            d2 += d * d;
        }
        energy += chain.contactStrength * std::exp(-d2 / width2);
    }
    // Dense G_h (nQ x m) and the normal equations.
    const std::size_t m = hard.size();
    std::vector<double> Gh(nQ * m, 0.0);
    Verified v{0, 0, energy, 0};
    for (std::size_t k = 0; k < m; ++k) {
        for (int e2 = e.jc[hard[k]]; e2 < e.jc[hard[k] + 1]; ++e2) {
            Gh[e.ir[e2] + nQ * k] = e.pr[e2];
        }
        v.hard = std::fmax(v.hard, std::abs(e.c[hard[k]]));
    }
    std::vector<double> A(m * m, 0.0), b(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = 0;
            for (std::size_t r = 0; r < nQ; ++r) sum += Gh[r + nQ * i] * Gh[r + nQ * j];
            A[i + m * j] = A[j + m * i] = sum;
        }
        double sum = 0;
        for (std::size_t r = 0; r < nQ; ++r) sum += Gh[r + nQ * i] * grad[r];
        b[i] = -sum;
    }
    // Cholesky A = L L'.
    for (std::size_t j = 0; j < m; ++j) {
        double d = A[j + m * j];
        for (std::size_t k = 0; k < j; ++k) d -= A[j + m * k] * A[j + m * k];
        d = std::sqrt(d);
        A[j + m * j] = d;
        for (std::size_t i = j + 1; i < m; ++i) {
            double s = A[i + m * j];
            for (std::size_t k = 0; k < j; ++k) s -= A[i + m * k] * A[j + m * k];
            A[i + m * j] = s / d;
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) s -= A[i + m * k] * b[k];
        b[i] = s / A[i + m * i];
    }
    for (std::size_t i = m; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < m; ++k) s -= A[k + m * i] * b[k];
        b[i] = s / A[i + m * i];
    }
    double dual = 0, gradNorm = 0, forceNorm = 0;
    for (std::size_t r = 0; r < nQ; ++r) {
        double force = 0;
        for (std::size_t k = 0; k < m; ++k) force += Gh[r + nQ * k] * b[k];
        dual = std::fmax(dual, std::abs(grad[r] + force));
        gradNorm = std::fmax(gradNorm, std::abs(grad[r]));
        forceNorm = std::fmax(forceNorm, std::abs(force));
    }
    v.dualRelative = dual / std::fmax(gradNorm + forceNorm, 2.2250738585072014e-308);
    double d2 = 0;
    for (int a = 0; a < 3; ++a) d2 += (chain.contactSiteB[a] - target[a]) * (chain.contactSiteB[a] - target[a]);
    v.tip = std::sqrt(d2);
    return v;
}

namespace {

std::vector<double>* fieldVector(Chain& chain, const std::string& name)
{
    if (name == "axisA") return &chain.axisA;
    if (name == "axisB") return &chain.axisB;
    if (name == "axisC") return &chain.axisC;
    if (name == "distalOffset") return &chain.distalOffset;
    if (name == "proximalOffset") return &chain.proximalOffset;
    if (name == "contactSiteA") return &chain.contactSiteA;
    if (name == "contactSiteB") return &chain.contactSiteB;
    if (name == "bodyPose") return &chain.bodyPose;
    if (name == "restAngleA") return &chain.restAngleA;
    if (name == "restAngleB") return &chain.restAngleB;
    if (name == "restAngleC") return &chain.restAngleC;
    if (name == "anchorTarget") return &chain.anchorTarget;
    if (name == "clampDirections") return &chain.clampDirections;
    return nullptr;
}

}  // namespace

std::string readChainFile(const std::string& path, Chain& chain, double target[3])
{
    std::ifstream in(path);
    if (!in) {
        return "cannot open " + path;
    }
    std::string word;
    int version = 0;
    std::int32_t N = 0;
    in >> word >> version;
    if (word != "quenmir-chain" || version != 1) {
        return path + " is not a chain file (quenmir-chain 1)";
    }
    in >> word >> N;
    if (word != "bodyCount" || N < 1) {
        return path + ": bodyCount missing";
    }
    chain = makeChain(N);
    for (const ChainField& field : chainFields) {
        std::size_t count = 0;
        in >> word >> count;
        const std::size_t expected =
            static_cast<std::size_t>(field.rows) * static_cast<std::size_t>(field.perBody * N + field.extra);
        if (word != field.name || count != expected) {
            return path + ": expected field " + field.name + " with " + std::to_string(expected) + " values";
        }
        std::vector<double> values(count);
        for (double& v : values) {
            in >> v;
        }
        if (word == "contactStrength") {
            chain.contactStrength = values[0];
        } else if (word == "contactWidth") {
            chain.contactWidth = values[0];
        } else {
            *fieldVector(chain, word) = values;
        }
    }
    std::size_t count = 0;
    in >> word >> count;
    if (word != "target" || count != 3) {
        return path + ": target missing";
    }
    in >> target[0] >> target[1] >> target[2];
    if (!in) {
        return path + ": the file ends early";
    }
    return "";
}

std::string writeChainFile(const std::string& path, const Chain& chain, const double target[3])
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return "cannot write " + path;
    }
    Chain copy = chain;
    std::fprintf(out, "quenmir-chain 1\nbodyCount %d\n", chain.bodyCount);
    for (const ChainField& field : chainFields) {
        const std::string name = field.name;
        std::vector<double> values;
        if (name == "contactStrength") values = {chain.contactStrength};
        else if (name == "contactWidth") values = {chain.contactWidth};
        else values = *fieldVector(copy, name);
        std::fprintf(out, "%s %zu\n", field.name, values.size());
        for (double v : values) std::fprintf(out, "%.17g\n", v);
    }
    std::fprintf(out, "target 3\n%.17g\n%.17g\n%.17g\n", target[0], target[1], target[2]);
    std::fclose(out);
    return "";
}

}  // namespace quenmir::testing
