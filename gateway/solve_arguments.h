// The argument layer of quenmir_solve_elastic (Octave, MATLAB) and
// quenmir.solve_elastic (Python): decides, without the host, whether a chain
// and a target may be solved, and copies them into the solver's owned Chain.
//
// A host describes the chain's fields one by one, by the names of the field
// table (bodyCount, then solver/chain_model.h's chainFields), a missing field
// as a null pointer, and the target as one more array. Every fault a user can
// cause is refused with the field named, in the words of the toolbox's own
// chain checks (check_chain_values), so that both hosts say the same.
#pragma once

#include "gateway/call_arguments.h"
#include "solver/chain_model.h"

namespace quenmir {

// bodyCount, then every row of chainFields, in that order.
inline constexpr int solveFieldCount = chainFieldCount + 1;
const char* solveFieldName(int field);

inline constexpr const char* badChainIdentifier = "chain:badChain";
inline constexpr const char* badArgumentIdentifier = "chain:badArgument";

// Checks the described chain (solveFieldCount entries, null for a missing
// field) and target (3 values); on acceptance fills `chain` and `target`, on
// refusal leaves them as they were. Faults, the first one found, each
// message starting with `caller`:
//   1. a field missing (chain:badChain);
//   2. bodyCount not one finite whole number from 1 to maxKktBodyCount (the
//      solver factors the KKT matrix);
//   3. per field: not a real full double array, then not the size that N
//      bodies have;
//   4. per field: a value that is not finite (the first one, by column);
//      contactWidth not > 0;
//   5. the target not a real finite 3-vector (chain:badArgument).
ArgumentCheck checkSolveArguments(const char* caller, const InputDescription* const* fields,
                                  const InputDescription* target, Chain& chain, double (&targetOut)[3]);

}  // namespace quenmir
