// The continuation: the anchor target moves from where it is towards the
// target in increments the solver chooses. A strategy of its own over the
// fraction of the move solved.
#pragma once

#include <cstdint>

#include "solver/solver_options.h"

namespace quenmir {

class Continuation {
public:
    virtual ~Continuation() = default;
    virtual void start(const Options& options) = 0;
    // The fraction the next stage aims at, from the fraction solved.
    virtual double next(double solved) = 0;
    // After a stage that is not the final one: false when the increments are
    // exhausted (the solve has stalled).
    virtual bool stageEnded(bool converged, std::int32_t steps, double solved) = 0;
    // The increment now (for messages and tests).
    virtual double increment() const = 0;
};

// The first increment is the whole move over opts.stages (1: straight to the
// target). A failed increment is cut back to a quarter, from the last solved
// pose; once a cut-back increment is solved the next one is the whole rest
// of the move again (what stopped the first attempt, a straight start that
// cannot buckle in one step, often lies behind it); otherwise an increment
// solved in at most 8 steps is doubled and one that took over 20 halved.
// Below 1e-6 the increments are exhausted.
class CutBackContinuation final : public Continuation {
public:
    void start(const Options& options) override;
    double next(double solved) override;
    bool stageEnded(bool converged, std::int32_t steps, double solved) override;
    double increment() const override { return ds_; }

private:
    double ds_ = 1;
    bool cutBack_ = false;
};

}  // namespace quenmir
