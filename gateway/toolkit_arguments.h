// The argument layer of the toolkit's host functions (quenmir_chain_build,
// quenmir_chain_from_curve, quenmir_contact_energy and those over
// solver/elastic_problem.h): decides, without the host, whether one call may
// run and unpacks it. The toolbox's .m functions and Python's Chain check
// their users' input first, with their own messages; these checks keep a
// direct call from ever reaching the core with input it cannot take. The
// values themselves are judged by the core's own refusals (solver/*Fault),
// whose identifiers and messages are passed on as they are.
#pragma once

#include <cstdint>

#include "gateway/call_arguments.h"
#include "solver/chain_build.h"
#include "solver/chain_from_curve.h"
#include "solver/chain_prestress.h"

namespace quenmir {

// quenmir_chain_build(N, length, contactStrength, contactWidth, siteOffset):
// five real doubles of one element each; up to 1 output.
inline constexpr int chainBuildInputCount = 5;
struct ChainBuildCall {
    std::int32_t bodyCount;
    ChainBuildOptions options;
};
ArgumentCheck checkChainBuildArguments(int nlhs, int nrhs, const InputDescription* inputs, ChainBuildCall& call);

// quenmir_chain_from_curve(points, contactStrength, contactWidth, siteOffset,
// twist, axisA, lastAxisA): points 3K doubles (K points), contactStrength a
// number, contactWidth and siteOffset a number or none, then twist N = K - 1
// doubles or none, axisA 3N or none, lastAxisA 3 or none (an empty array is
// none: the default); up to 3 outputs.
inline constexpr int curveInputCount = 7;
struct CurveCall {
    std::int32_t pointCount;
    const double* points;
    CurveOptions options;
};
ArgumentCheck checkCurveArguments(int nlhs, int nrhs, const InputDescription* inputs, CurveCall& call);

// quenmir's 18 inputs, then `extra` real doubles of one element each (kappa
// ...), for a function of a chain with up to `maxOutputs` outputs. The chain
// is refused exactly as quenmir refuses it.
struct ChainCall {
    ChainInputs chain;
    double extra[2];
};
ArgumentCheck checkChainCallArguments(const char* function, int extra, int maxOutputs, int nlhs, int nrhs,
                                      const InputDescription* inputs, ChainCall& call);

// quenmir's 18 inputs and kappa, for the functions over the elastic problem
// (quenmir_chain_prestress, quenmir_kkt_check): the chain as quenmir
// refuses it, then every array not of exactly its field's size (these copy
// the whole chain), then kappa and N as prestressFault refuses them (caller
// names the toolbox function).
ArgumentCheck checkElasticArguments(const char* function, const char* caller, int maxOutputs, int nlhs, int nrhs,
                                    const InputDescription* inputs, ChainCall& call);

// An owned copy of the chain an accepted call reads (the field table's sizes).
Chain ownedChain(const ChainInputs& chain);

// A core refusal as a host refusal.
ArgumentCheck refusalOf(const ToolkitFault& fault);

}  // namespace quenmir
