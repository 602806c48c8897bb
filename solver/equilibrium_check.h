// The KKT-point check of an elastic chain, made apart from any solver from
// the evaluation's own outputs (what tests/solvers/verify_equilibrium.m
// computes in Octave): with grad = kappa G_bend c_bend + g and y the
// least-squares multipliers y = argmin |grad + G_h y| (from the banded KKT
// factorisation, elastic_problem.h),
//   hard          |c_h|_inf
//   dual          |grad + G_h y|_inf
//   dualRelative  dual / (|grad|_inf + |G_h y|_inf), the largest force in play
//   energy        kappa/2 |c_bend|^2 + the contact energy
// and y itself (elastic_problem.h's order of the hard constraints).
#pragma once

#include <vector>

#include "solver/chain_model.h"

namespace quenmir {

struct EquilibriumCheck {
    double hard = 0, dual = 0, dualRelative = 0, energy = 0;
    std::vector<double> multipliers;
};

// Expects kappa > 0 and a chain of at most maxKktBodyCount bodies
// (prestressFault refuses what it does not).
EquilibriumCheck checkEquilibrium(const Chain& chain, double kappa);

}  // namespace quenmir
