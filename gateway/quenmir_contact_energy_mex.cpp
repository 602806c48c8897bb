// Host entry point of quenmir_contact_energy: the contact energy of a chain
// given as quenmir's 18 inputs (solver/contact_energy.h).
#include "gateway/host_arrays.h"
#include "gateway/toolkit_arguments.h"
#include "solver/contact_energy.h"

namespace {

quenmir::ArgumentCheck check(int nlhs, int nrhs, const quenmir::InputDescription* inputs, quenmir::ChainCall& call)
{
    return quenmir::checkChainCallArguments("quenmir_contact_energy", 0, 1, nlhs, nrhs, inputs, call);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::ChainCall call = quenmir::acceptCall<quenmir::chainInputCount>(check, nlhs, nrhs, prhs);
    plhs[0] = mxCreateDoubleScalar(quenmir::contactEnergy(call.chain));
}
