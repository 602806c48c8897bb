// A chain handed to the host as the toolbox's chain struct: bodyCount, then
// every field of the field table (solver/chain_model.h) at its size. Gateway
// code only (includes mex.h).
#pragma once

#include <cstring>

#include "mex.h"

#include "solver/chain_model.h"

namespace quenmir {

inline mxArray* chainStruct(const Chain& chain)
{
    const char* names[chainFieldCount + 1];
    names[0] = "bodyCount";
    for (int f = 0; f < chainFieldCount; ++f) {
        names[f + 1] = chainFields[f].name;
    }
    mxArray* result = mxCreateStructMatrix(1, 1, chainFieldCount + 1, names);
    mxSetFieldByNumber(result, 0, 0, mxCreateDoubleScalar(chain.bodyCount));
    const std::vector<double>* arrays[chainFieldCount] = {
        nullptr,        nullptr,           &chain.axisA,        &chain.axisB,          &chain.axisC,
        &chain.distalOffset, &chain.proximalOffset, &chain.contactSiteA, &chain.contactSiteB, &chain.bodyPose,
        &chain.restAngleA,   &chain.restAngleB,     &chain.restAngleC,   &chain.anchorTarget, &chain.clampDirections};
    for (int f = 0; f < chainFieldCount; ++f) {
        const ChainField& field = chainFields[f];
        const mwSize columns = static_cast<mwSize>(field.perBody * chain.bodyCount + field.extra);
        mxArray* array = mxCreateDoubleMatrix(static_cast<mwSize>(field.rows), columns, mxREAL);
        if (arrays[f] == nullptr) {
            *mxGetPr(array) = f == 0 ? chain.contactStrength : chain.contactWidth;
        } else if (!arrays[f]->empty()) {
            std::memcpy(mxGetPr(array), arrays[f]->data(), arrays[f]->size() * sizeof(double));
        }
        mxSetFieldByNumber(result, 0, f + 1, array);
    }
    return result;
}

}  // namespace quenmir
