#include "solver/continuation.h"

#include <algorithm>

namespace quenmir {

void CutBackContinuation::start(const Options& options)
{
    ds_ = 1.0 / options.stages;
    cutBack_ = false;
}

double CutBackContinuation::next(double solved) { return std::min(1.0, solved + ds_); }

bool CutBackContinuation::stageEnded(bool converged, std::int32_t steps, double solved)
{
    if (converged) {
        if (cutBack_) {
            ds_ = 1 - solved;
            cutBack_ = false;
        } else if (steps <= 8) {
            ds_ = 2 * ds_;
        } else if (steps > 20) {
            ds_ = ds_ / 2;
        }
        return true;
    }
    cutBack_ = true;
    ds_ = ds_ / 4;
    return ds_ >= 1e-6;
}

}  // namespace quenmir
