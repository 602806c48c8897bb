// Host entry point of quenmir_kkt: one Newton step's linear algebra for the
// chain, K [dq; y] = rhs with K's inertia and the backward error.
//
// As for the other functions: every input described once, class before data,
// the whole call (W's pattern included) checked before anything is made. The
// workspace is the host's memory, asked for only after the call is accepted;
// the fallback's band storage only when the monitor asks for it.
#include <cstddef>

#include "chain/chain_kkt.h"
#include "gateway/host_arrays.h"
#include "gateway/kkt_arguments.h"

namespace {

template <typename T>
T* hostStorage(std::size_t count)
{
    // mxMalloc raises the host's out-of-memory error itself and does not return.
    const std::size_t bytes = (count > 0 ? count : 1) * sizeof(T);
    T* storage = static_cast<T*>(mxMalloc(bytes));
    quenmir::adviseHugePages(storage, bytes);
    return storage;
}

mxArray* reportOf(const quenmir::KktReport& report)
{
    // The host's declaration takes the names without const.
    const char* names[quenmir::kktReportFieldCount];
    for (int k = 0; k < quenmir::kktReportFieldCount; ++k) {
        names[k] = quenmir::kktReportFields[k];
    }
    mxArray* out = mxCreateStructMatrix(1, 1, quenmir::kktReportFieldCount, names);
    mxSetField(out, 0, "fallback", mxCreateLogicalScalar(report.fallback));
    mxSetField(out, 0, "minPivot", mxCreateDoubleScalar(report.minPivot));
    mxSetField(out, 0, "maxGrowth", mxCreateDoubleScalar(report.maxGrowth));
    mxSetField(out, 0, "refined", mxCreateLogicalScalar(report.refined));
    mxSetField(out, 0, "merges", mxCreateDoubleScalar(report.merges));
    mxSetField(out, 0, "normK", mxCreateDoubleScalar(report.normK));
    return out;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    quenmir::InputDescription described[quenmir::kktInputCount];
    quenmir::SparseDescription<mwIndex> w{};
    std::size_t rhsRows = 0;
    const bool counted = nrhs == quenmir::kktInputCount - 1 || nrhs == quenmir::kktInputCount;
    if (counted) {
        for (int position = 0; position < nrhs; ++position) {
            described[position] = quenmir::describeInput(prhs[position]);
        }
        rhsRows = static_cast<std::size_t>(mxGetM(prhs[quenmir::kktRhsInput]));
        const quenmir::InputDescription& wDescription = described[quenmir::kktHessianInput];
        if (nrhs == quenmir::kktInputCount && wDescription.isDouble && !wDescription.isComplex &&
            wDescription.isSparse) {
            const mxArray* array = prhs[quenmir::kktHessianInput];
            w = quenmir::SparseDescription<mwIndex>{true,          static_cast<std::size_t>(mxGetM(array)),
                                                    static_cast<std::size_t>(mxGetN(array)), mxGetPr(array),
                                                    mxGetIr(array), mxGetJc(array)};
        }
    }
    quenmir::KktCall<mwIndex> call{};
    {
        const quenmir::ArgumentCheck check =
            quenmir::checkKktArguments(nlhs, nrhs, counted ? described : nullptr, rhsRows, w, call);
        if (!check.accepted) {
            quenmir::refuseCall(check);
        }
    }
    call.problem.chain.epsilon = mxGetEps();
    const quenmir::KktProblem<mwIndex> problem = quenmir::problemOf(call);
    const std::int32_t bodies = problem.chain.bodyCount;

    const quenmir::KktStorage sizes = quenmir::kktWorkspaceSize(bodies);
    const quenmir::KktWorkspace workspace{hostStorage<double>(sizes.doubles), hostStorage<std::int32_t>(sizes.indices),
                                          hostStorage<std::int64_t>(sizes.offsets)};
    quenmir::KktWorkspace fallback{nullptr, nullptr, nullptr};
    quenmir::KktReport report = quenmir::factorChainKkt(problem, workspace);
    if (report.fallbackNeeded) {
        const quenmir::KktStorage band = quenmir::kktFallbackSize(bodies);
        fallback = quenmir::KktWorkspace{hostStorage<double>(band.doubles), hostStorage<std::int32_t>(band.indices),
                                         nullptr};
        quenmir::factorChainKktFallback(problem, workspace, fallback, report);
    }

    const auto coordinates = static_cast<mwSize>(6 * static_cast<std::size_t>(bodies));
    const auto multipliers = static_cast<mwSize>(3 * static_cast<std::size_t>(bodies) + 6);
    const auto columns = static_cast<mwSize>(call.columns);
    mxArray* outputs[quenmir::kktOutputCount];
    outputs[0] = mxCreateDoubleMatrix(coordinates, columns, mxREAL);
    outputs[1] = mxCreateDoubleMatrix(multipliers, columns, mxREAL);
    outputs[3] = mxCreateDoubleMatrix(1, columns, mxREAL);
    quenmir::solveChainKkt(problem, workspace, fallback, report, call.rhs, call.columns, mxGetPr(outputs[0]),
                           mxGetPr(outputs[1]), mxGetPr(outputs[3]));

    outputs[2] = mxCreateDoubleMatrix(1, 3, mxREAL);
    quenmir::writeKktInertia(report, mxGetPr(outputs[2]));
    outputs[4] = reportOf(report);

    mxFree(workspace.doubles);
    mxFree(workspace.indices);
    mxFree(workspace.offsets);
    if (fallback.doubles != nullptr) {
        mxFree(fallback.doubles);
        mxFree(fallback.indices);
    }
    // A bare call (nlhs 0) still hands its first result over as ans.
    const int handed = nlhs > 0 ? nlhs : 1;
    for (int k = 0; k < quenmir::kktOutputCount; ++k) {
        if (k < handed) {
            plhs[k] = outputs[k];
        } else {
            mxDestroyArray(outputs[k]);
        }
    }
}
