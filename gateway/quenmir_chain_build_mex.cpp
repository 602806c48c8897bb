// Host entry point of quenmir_chain_build: the chain of solver/chain_build.h
// as a chain struct (the toolbox's chain_build is a thin call of this).
#include "gateway/host_arrays.h"
#include "gateway/host_chain.h"
#include "gateway/toolkit_arguments.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::ChainBuildCall call =
        quenmir::acceptCall<quenmir::chainBuildInputCount>(quenmir::checkChainBuildArguments, nlhs, nrhs, prhs);
    plhs[0] = quenmir::chainStruct(quenmir::buildChain(call.bodyCount, call.options));
}
