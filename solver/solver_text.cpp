// The text of the solver's statuses and progress lines, one source for every
// host.
#include <cmath>
#include <cstdio>

#include "solver/solve_elastic.h"

namespace quenmir {

const char* statusName(Status status)
{
    switch (status) {
    case Status::converged: return "converged";
    case Status::stalled: return "stalled";
    case Status::stepLimit: return "stepLimit";
    case Status::unreachable: return "unreachable";
    case Status::noFreedom: return "noFreedom";
    case Status::nonFinite: return "nonFinite";
    case Status::interrupted: return "interrupted";
    case Status::saddle: return "saddle";
    }
    return "";
}

const char* stageReasonName(StageReason reason)
{
    switch (reason) {
    case StageReason::converged: return "converged";
    case StageReason::stepLimit: return "step limit";
    case StageReason::noProgress: return "no progress";
    case StageReason::noAcceptableStep: return "no acceptable step";
    case StageReason::inertia: return "inertia";
    case StageReason::nonFinite: return "non-finite";
    case StageReason::interrupted: return "interrupted";
    }
    return "";
}

std::string progressLine(const Progress& p)
{
    char text[200];
    const long long steps = p.newtonSteps;
    int n = std::snprintf(text, sizeof text, "  %5.1f%% of the move, %lld Newton step%s, KKT %.1e, %.1f s",
                          100 * p.fraction, steps, steps == 1 ? "" : "s", p.kkt, p.seconds);
    if (std::isfinite(p.secondsLeft) && p.secondsLeft >= 0.5 && n > 0 && n < static_cast<int>(sizeof text)) {
        std::snprintf(text + n, sizeof text - n, ", about %.0f s left", p.secondsLeft);
    }
    return text;
}

std::string stepHeader()
{
    return "  stage step  energy              merit               |c_hard|   |dual|     KKT (rel)  alpha     tau";
}

std::string stepLine(const IterationRecord& r)
{
    const char* mark = "";
    if (r.correction == secondOrderCorrection) mark = " (second-order correction)";
    else if (r.correction == curvatureCorrection) mark = " (curvature correction)";
    else if (r.correction == extendedStep) mark = " (extended)";
    else if (r.correction == saddleMove) mark = " (saddle escape)";
    char alpha[32];
    std::snprintf(alpha, sizeof alpha, "%.3g", r.stepLength);
    char text[240];
    std::snprintf(text, sizeof text, "  %5d %4d  %.12e  %.12e  %.2e   %.2e   %.2e   %-8s  %.1e%s", r.stage, r.step,
                  r.energy, r.merit, r.hardNorm, r.dualNorm, r.kkt, alpha, r.tau, mark);
    return text;
}

std::string endLine(const Summary& summary) { return "  " + summary.message; }

bool ProgressSchedule::due(const Progress& p)
{
    if (p.seconds < next) {
        return false;
    }
    while (next <= p.seconds) {
        next += interval;
    }
    return true;
}

std::string progressText(const Progress& p, const Options& options, ProgressSchedule& schedule)
{
    if (options.verbose >= 2) {
        if (p.record == nullptr) {
            return "";
        }
        std::string text;
        if (p.newtonSteps == 0 && p.step == 0 && p.stage == 1) {
            text = stepHeader() + "\n";
        }
        return text + stepLine(*p.record) + "\n";
    }
    if (options.verbose == 1) {
        schedule.interval = options.progressInterval;
        if (schedule.next < schedule.interval && p.seconds < schedule.interval) {
            schedule.next = schedule.interval;
        }
        if (schedule.due(p)) {
            return progressLine(p) + "\n";
        }
    }
    return "";
}

std::string endText(const Summary& summary, const Options& options)
{
    if (options.verbose >= 1 && (summary.seconds.total > options.progressInterval || !summary.converged)) {
        return endLine(summary) + "\n";
    }
    return "";
}

}  // namespace quenmir
