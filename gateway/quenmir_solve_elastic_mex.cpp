// Host entry point of quenmir_solve_elastic: the compiled Newton-KKT solver
// of the elastic chain, [chain, info] = quenmir_solve_elastic(chain, target,
// opts), and quenmir_solve_elastic('options'), the options' help text.
//
// The chain struct's fields are described by the table's names and checked
// by the shared layer (solve_arguments.h), every option by the core's table
// (solve_options.h), all before anything is made. The solve runs on an owned
// copy; the chain returned is a copy of the struct given with the solved
// fields replaced (other fields kept, shapes kept), so no input is written.
//
// Ctrl-C: Octave marks a pending interrupt in octave_interrupt_state
// (liboctave's quit.h); the callback looks at it once per evaluated pose,
// takes the interrupt over and ends the solve as 'interrupted'. MATLAB
// documents no such check inside a MEX function, so the MATLAB build looks
// only at opts.callback.
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "gateway/host_arrays.h"
#include "gateway/solve_arguments.h"
#include "gateway/solve_options.h"
#include "solver/solve_elastic.h"

#if defined(HAVE_OCTAVE)
#include <octave/octave-config.h>
#include <octave/quit.h>
#endif

namespace {

constexpr const char* usage = "[chain, info] = quenmir_solve_elastic(chain, target, opts)";

quenmir::OptionValue optionValueOf(const mxArray* value, std::vector<char>& text)
{
    quenmir::OptionValue v{};
    v.className = mxGetClassName(value);
    v.rows = static_cast<std::size_t>(mxGetM(value));
    v.columns = static_cast<std::size_t>(mxGetNumberOfElements(value)) / (v.rows > 0 ? v.rows : 1);
    if (mxGetNumberOfElements(value) == 0) {
        v.rows = static_cast<std::size_t>(mxGetM(value));
        v.columns = static_cast<std::size_t>(mxGetN(value));
    }
    if (mxIsChar(value) && v.rows <= 1) {
        text.assign(mxGetNumberOfElements(value) + 1, '\0');
        mxGetString(value, text.data(), static_cast<mwSize>(text.size()));
        v.type = quenmir::OptionValue::text;
        v.characters = text.data();
        v.length = std::strlen(text.data());
        return v;
    }
    const bool numeric = (mxIsNumeric(value) || mxIsLogical(value)) && !mxIsSparse(value);
    if (numeric && mxGetNumberOfElements(value) == 1) {
        v.type = quenmir::OptionValue::number;
        v.isComplex = mxIsComplex(value);
        v.real = mxGetScalar(value);
        if (v.isComplex && mxIsDouble(value)) {
#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
            v.imag = mxGetComplexDoubles(value)[0].imag;
#else
            v.imag = mxGetPi(value)[0];
#endif
        }
        return v;
    }
    v.type = numeric || mxIsChar(value) ? quenmir::OptionValue::array : quenmir::OptionValue::other;
    if (mxIsDouble(value) && !mxIsComplex(value) && !mxIsSparse(value)) {
        v.data = mxGetPr(value);
    }
    return v;
}

// Everything the callback needs, alive for the solve.
struct Monitor {
    const quenmir::Options* options;
    quenmir::ProgressSchedule schedule;
    const mxArray* callback = nullptr;  // a function handle, or null
    bool interrupted = false;           // Ctrl-C taken over
    bool stopped = false;               // stop was answered: nothing more is called
    bool failed = false;                // the callback raised an error
    std::string failure;
};

void setScalar(mxArray* s, const char* name, double value) { mxSetField(s, 0, name, mxCreateDoubleScalar(value)); }

mxArray* recordOf(const quenmir::Progress& p)
{
    static const char* names[] = {"stage",      "step",   "stageEnd", "reason",    "fraction",    "trying",
                                  "iteration",  "kkt",    "seconds",  "secondsLeft", "energy",    "merit",
                                  "hardNorm",   "dualNorm", "stepLength", "tau",   "correction", "meritChange"};
    mxArray* s = mxCreateStructMatrix(1, 1, sizeof names / sizeof names[0], names);
    setScalar(s, "stage", p.stage);
    setScalar(s, "step", p.step);
    mxSetField(s, 0, "stageEnd", mxCreateLogicalScalar(p.stageEnd));
    mxSetField(s, 0, "reason", mxCreateString(p.stageEnd ? quenmir::stageReasonName(p.reason) : ""));
    setScalar(s, "fraction", p.fraction);
    setScalar(s, "trying", p.trying);
    setScalar(s, "iteration", static_cast<double>(p.newtonSteps));
    setScalar(s, "kkt", p.kkt);
    setScalar(s, "seconds", p.seconds);
    setScalar(s, "secondsLeft", p.secondsLeft);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const quenmir::IterationRecord* r = p.record;
    setScalar(s, "energy", r != nullptr ? r->energy : nan);
    setScalar(s, "merit", r != nullptr ? r->merit : nan);
    setScalar(s, "hardNorm", r != nullptr ? r->hardNorm : nan);
    setScalar(s, "dualNorm", r != nullptr ? r->dualNorm : nan);
    setScalar(s, "stepLength", r != nullptr ? r->stepLength : nan);
    setScalar(s, "tau", r != nullptr ? r->tau : nan);
    setScalar(s, "correction", r != nullptr ? r->correction : nan);
    setScalar(s, "meritChange", r != nullptr ? r->meritChange : nan);
    return s;
}

bool interruptPending()
{
#if defined(HAVE_OCTAVE)
    if (octave_interrupt_state > 0) {
        // Taken over: the solve ends cleanly and returns what it has.
        octave_interrupt_state = 0;
        return true;
    }
#endif
    return false;
}

// Printed lines are shown as they come. Octave's mexPrintf writes through
// its own stream, flushed at every line; asking its interpreter to flush
// would act on a pending interrupt there and turn it into an error.
void flushOutput()
{
#if !defined(HAVE_OCTAVE)
    mexEvalString("drawnow;");
#endif
}

quenmir::CallbackAnswer monitorAnswer(Monitor& monitor, const quenmir::Progress& progress);

quenmir::CallbackAnswer onProgress(const quenmir::Progress& progress, void* data)
{
    Monitor& monitor = *static_cast<Monitor*>(data);
    if (monitor.stopped) {
        return quenmir::CallbackAnswer::stop;
    }
    const quenmir::CallbackAnswer answer = monitorAnswer(monitor, progress);
    monitor.stopped = answer == quenmir::CallbackAnswer::stop;
    return answer;
}

quenmir::CallbackAnswer monitorAnswer(Monitor& monitor, const quenmir::Progress& progress)
{
    if (interruptPending()) {
        monitor.interrupted = true;
        return quenmir::CallbackAnswer::stop;
    }
    const std::string text = quenmir::progressText(progress, *monitor.options, monitor.schedule);
    if (!text.empty()) {
        mexPrintf("%s", text.c_str());
        flushOutput();
    }
    if (monitor.callback == nullptr) {
        return quenmir::CallbackAnswer::proceed;
    }
    mxArray* in[2] = {const_cast<mxArray*>(monitor.callback), recordOf(progress)};
    mxArray* out[1] = {nullptr};
#if defined(HAVE_OCTAVE)
    // Octave raises the callback's error, and an interrupt while it runs, as
    // C++ exceptions through this frame: both are taken over here, so that
    // the solve ends cleanly (its message kept, or as 'interrupted').
    try {
        mexCallMATLAB(1, out, 2, in, "feval");
    } catch (const octave::interrupt_exception&) {
        octave_interrupt_state = 0;
        mxDestroyArray(in[1]);
        monitor.interrupted = true;
        return quenmir::CallbackAnswer::stop;
    } catch (const octave::execution_exception& failure) {
        mxDestroyArray(in[1]);
        monitor.failed = true;
        monitor.failure = failure.message();
        return quenmir::CallbackAnswer::stop;
    }
    mxDestroyArray(in[1]);
#else
    mxArray* error = mexCallMATLABWithTrap(1, out, 2, in, "feval");
    mxDestroyArray(in[1]);
    if (error != nullptr) {
        monitor.failed = true;
        char text[512] = "";
        mxArray* message = mxGetProperty(error, 0, "message");
        if (message != nullptr && mxIsChar(message)) {
            mxGetString(message, text, sizeof text);
        }
        monitor.failure = text;
        return quenmir::CallbackAnswer::stop;
    }
#endif
    bool stop = false;
    if (out[0] != nullptr) {
        stop = (mxIsLogical(out[0]) || mxIsNumeric(out[0])) && mxGetNumberOfElements(out[0]) == 1 &&
               mxGetScalar(out[0]) != 0;
        mxDestroyArray(out[0]);
    }
    if (interruptPending()) {
        monitor.interrupted = true;
        stop = true;
    }
    return stop ? quenmir::CallbackAnswer::stop : quenmir::CallbackAnswer::proceed;
}

mxArray* rowOf(const std::vector<double>& values)
{
    mxArray* a = mxCreateDoubleMatrix(1, static_cast<mwSize>(values.size()), mxREAL);
    std::copy(values.begin(), values.end(), mxGetPr(a));
    return a;
}

// The snap-throughs of opts.mode 'path': a 1 x K struct array (0 x 0 with
// the fields when there are none), the body counted from 1 as Octave does.
mxArray* snapsOf(const quenmir::Summary& s)
{
    static const char* names[] = {"fraction", "energyJump", "body"};
    const mwSize count = static_cast<mwSize>(s.snaps.size());
    mxArray* snaps = mxCreateStructMatrix(count > 0 ? 1 : 0, count, 3, names);
    for (mwSize k = 0; k < count; ++k) {
        const quenmir::SnapRecord& snap = s.snaps[static_cast<std::size_t>(k)];
        mxSetField(snaps, k, "fraction", mxCreateDoubleScalar(snap.fraction));
        mxSetField(snaps, k, "energyJump", mxCreateDoubleScalar(snap.energyJump));
        mxSetField(snaps, k, "body", mxCreateDoubleScalar(static_cast<double>(snap.body) + 1));
    }
    return snaps;
}

// The path's record: fraction 1 x K, force 3 x K (the anchor's force on the
// tip), energy 1 x K.
mxArray* pathOf(const quenmir::Summary& s)
{
    static const char* names[] = {"fraction", "force", "energy"};
    mxArray* path = mxCreateStructMatrix(1, 1, 3, names);
    std::vector<double> fraction, energy;
    mxArray* force = mxCreateDoubleMatrix(3, static_cast<mwSize>(s.path.size()), mxREAL);
    double* f = mxGetPr(force);
    for (const quenmir::PathRecord& point : s.path) {
        fraction.push_back(point.fraction);
        energy.push_back(point.energy);
        f = std::copy(point.force, point.force + 3, f);
    }
    mxSetField(path, 0, "fraction", rowOf(fraction));
    mxSetField(path, 0, "force", force);
    mxSetField(path, 0, "energy", rowOf(energy));
    return path;
}

mxArray* infoOf(const quenmir::Summary& s)
{
    static const char* names[] = {"status",     "message",  "converged", "iterations", "inertia",  "tolerance",
                                  "multipliers", "seconds", "counts",    "steps",      "reasons",  "fractions",
                                  "stage",      "energy",   "merit",     "hardNorm",   "dualNorm", "kkt",
                                  "stepLength", "tau",      "correction", "meritChange", "unstableDirections",
                                  "snaps",      "path"};
    mxArray* info = mxCreateStructMatrix(1, 1, sizeof names / sizeof names[0], names);
    mxSetField(info, 0, "status", mxCreateString(quenmir::statusName(s.status)));
    mxSetField(info, 0, "message", mxCreateString(s.message.c_str()));
    mxSetField(info, 0, "converged", mxCreateLogicalScalar(s.converged));
    setScalar(info, "iterations", static_cast<double>(s.counts.newtonSteps));
    mxSetField(info, 0, "inertia", rowOf(std::vector<double>(s.inertia, s.inertia + 3)));
    setScalar(info, "tolerance", s.tolerance);
    mxArray* y = mxCreateDoubleMatrix(static_cast<mwSize>(s.multipliers.size()), 1, mxREAL);
    std::copy(s.multipliers.begin(), s.multipliers.end(), mxGetPr(y));
    mxSetField(info, 0, "multipliers", y);

    static const char* secondNames[] = {"evaluation", "factorisation", "linear", "step", "total"};
    mxArray* seconds = mxCreateStructMatrix(1, 1, 5, secondNames);
    setScalar(seconds, "evaluation", s.seconds.evaluation);
    setScalar(seconds, "factorisation", s.seconds.factorisation);
    setScalar(seconds, "linear", s.seconds.linear);
    setScalar(seconds, "step", s.seconds.step);
    setScalar(seconds, "total", s.seconds.total);
    mxSetField(info, 0, "seconds", seconds);
    static const char* countNames[] = {"newtonSteps",    "trialSteps", "trialPoses",  "factorisations",
                                       "fallbacks",      "leastSquares", "evaluations"};
    mxArray* counts = mxCreateStructMatrix(1, 1, 7, countNames);
    setScalar(counts, "newtonSteps", static_cast<double>(s.counts.newtonSteps));
    setScalar(counts, "trialSteps", static_cast<double>(s.counts.trialSteps));
    setScalar(counts, "trialPoses", static_cast<double>(s.counts.trialPoses));
    setScalar(counts, "factorisations", static_cast<double>(s.counts.factorisations));
    setScalar(counts, "fallbacks", static_cast<double>(s.counts.fallbacks));
    setScalar(counts, "leastSquares", static_cast<double>(s.counts.leastSquares));
    setScalar(counts, "evaluations", static_cast<double>(s.counts.evaluations));
    mxSetField(info, 0, "counts", counts);

    std::vector<double> steps, fractions;
    mxArray* reasons = mxCreateCellMatrix(1, static_cast<mwSize>(s.stages.size()));
    for (std::size_t k = 0; k < s.stages.size(); ++k) {
        steps.push_back(s.stages[k].steps);
        fractions.push_back(s.stages[k].fraction);
        mxSetCell(reasons, static_cast<mwIndex>(k), mxCreateString(quenmir::stageReasonName(s.stages[k].reason)));
    }
    mxSetField(info, 0, "steps", rowOf(steps));
    mxSetField(info, 0, "reasons", reasons);
    mxSetField(info, 0, "fractions", rowOf(fractions));

    std::vector<double> log[9], change;
    for (const quenmir::IterationRecord& r : s.iterations) {
        const double values[9] = {static_cast<double>(r.stage), r.energy, r.merit, r.hardNorm, r.dualNorm,
                                  r.kkt, r.stepLength, r.tau, static_cast<double>(r.correction)};
        for (int k = 0; k < 9; ++k) {
            log[k].push_back(values[k]);
        }
        if (r.step > 0) {
            change.push_back(r.meritChange);  // one per accepted step
        }
    }
    static const char* logNames[9] = {"stage", "energy", "merit", "hardNorm", "dualNorm",
                                      "kkt",   "stepLength", "tau", "correction"};
    for (int k = 0; k < 9; ++k) {
        mxSetField(info, 0, logNames[k], rowOf(log[k]));
    }
    mxSetField(info, 0, "meritChange", rowOf(change));
    setScalar(info, "unstableDirections", s.unstableDirections);
    mxSetField(info, 0, "snaps", snapsOf(s));
    mxSetField(info, 0, "path", pathOf(s));
    return info;
}

// The chain given, its solved fields replaced by the solver's, each in the
// shape the caller gave it.
mxArray* chainOf(const mxArray* given, const quenmir::Chain& chain)
{
    mxArray* out = mxDuplicateArray(given);
    const std::vector<double>* arrays[] = {&chain.axisA,          &chain.axisB,        &chain.axisC,
                                           &chain.distalOffset,   &chain.proximalOffset, &chain.contactSiteA,
                                           &chain.contactSiteB,   &chain.bodyPose,     &chain.restAngleA,
                                           &chain.restAngleB,     &chain.restAngleC,   &chain.anchorTarget,
                                           &chain.clampDirections};
    for (int field = 0; field < quenmir::chainFieldCount; ++field) {
        const char* name = quenmir::chainFields[field].name;
        const mxArray* old = mxGetField(out, 0, name);
        mxArray* fresh = mxCreateNumericArray(mxGetNumberOfDimensions(old), mxGetDimensions(old), mxDOUBLE_CLASS,
                                              mxREAL);
        double* data = mxGetPr(fresh);
        if (field == 0) {
            data[0] = chain.contactStrength;
        } else if (field == 1) {
            data[0] = chain.contactWidth;
        } else {
            const std::vector<double>& values = *arrays[field - 2];
            std::copy(values.begin(), values.end(), data);
        }
        mxDestroyArray(mxGetField(out, 0, name));
        mxSetField(out, 0, name, fresh);
    }
    return out;
}

// How a call ends after every C++ object is gone: an error, a warning or
// neither (the host's error does not return, so nothing may own memory then).
struct Ending {
    enum { none, error, warning } kind = none;
    char identifier[64] = "";
    char text[1024] = "";
};

void endWith(Ending& ending, decltype(Ending::kind) kind, const char* identifier, const std::string& text)
{
    ending.kind = kind;
    std::snprintf(ending.identifier, sizeof ending.identifier, "%s", identifier);
    std::snprintf(ending.text, sizeof ending.text, "%s", text.c_str());
}

void solveCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], const char* caller, Ending& ending)
{
    const std::string prefix = std::string(caller) + ": ";
    if (!mxIsStruct(prhs[0]) || mxGetNumberOfElements(prhs[0]) != 1) {
        return endWith(ending, Ending::error, "chain:badArgument",
                       prefix + "the first argument (chain) must be a chain struct, got a " +
                           mxGetClassName(prhs[0]) + "; call " + usage);
    }
    const mxArray* opts = nrhs >= 3 ? prhs[2] : nullptr;
    if (opts != nullptr && !(mxIsStruct(opts) && mxGetNumberOfElements(opts) == 1) &&
        !(mxIsDouble(opts) && mxGetNumberOfElements(opts) == 0)) {
        return endWith(ending, Ending::error, "chain:badArgument",
                       prefix + "the third argument (opts) must be a struct of options, got a " +
                           mxGetClassName(opts) + "; call " + usage);
    }

    Monitor monitor;
    quenmir::Options options;
    quenmir::Chain chain;
    double target[3];
    {
        quenmir::InputDescription described[quenmir::solveFieldCount];
        const quenmir::InputDescription* fields[quenmir::solveFieldCount];
        for (int field = 0; field < quenmir::solveFieldCount; ++field) {
            const mxArray* value = mxGetField(prhs[0], 0, quenmir::solveFieldName(field));
            fields[field] = nullptr;
            if (value != nullptr) {
                described[field] = quenmir::describeInput(value);
                fields[field] = &described[field];
            }
        }
        const quenmir::InputDescription targetDescription = quenmir::describeInput(prhs[1]);
        const quenmir::ArgumentCheck check =
            quenmir::checkSolveArguments(caller, fields, &targetDescription, chain, target);
        if (!check.accepted) {
            return endWith(ending, Ending::error, check.identifier, check.message);
        }
    }
    std::string refusal;
    if (opts != nullptr && mxIsStruct(opts)) {
        const int count = mxGetNumberOfFields(opts);
        for (int k = 0; k < count && refusal.empty(); ++k) {
            const char* name = mxGetFieldNameByNumber(opts, k);
            const mxArray* value = mxGetFieldByNumber(opts, 0, k);
            if (std::strcmp(name, "callback") == 0) {
                // The host's own option: a function of the record, true to stop.
                if (mxIsClass(value, "function_handle")) {
                    monitor.callback = value;
                } else if (mxGetNumberOfElements(value) != 0 || !mxIsDouble(value)) {
                    refusal = std::string("opts.callback must be a function handle, got a ") + mxGetClassName(value);
                }
                continue;
            }
            std::vector<char> text;
            refusal = quenmir::applyOption(options, name, optionValueOf(value, text));
        }
    }
    if (refusal.empty()) {
        refusal = quenmir::checkOptions(options, chain.bodyCount);
    }
    if (!refusal.empty()) {
        return endWith(ending, Ending::error, "chain:badOption", prefix + refusal);
    }

    monitor.options = &options;
    const quenmir::SolverCallback callback{onProgress, &monitor};
    const quenmir::Summary summary = quenmir::solveElastic(chain, target, options, &callback);
    if (monitor.failed) {
        return endWith(ending, Ending::error, "chain:callbackFailed", prefix + "opts.callback failed: " + monitor.failure);
    }
    const std::string end = quenmir::endText(summary, options);
    if (!end.empty()) {
        mexPrintf("%s", end.c_str());
    }
    plhs[0] = chainOf(prhs[0], chain);
    if (nlhs >= 2) {
        plhs[1] = infoOf(summary);
    }
    if (!summary.converged) {
        endWith(ending, Ending::warning, (std::string("chain:") + quenmir::statusName(summary.status)).c_str(),
                prefix + summary.message);
    }
}

}  // namespace

// Raised through the host's own error and warning functions, so that the
// message is exactly ours in both hosts (Octave's mexErrMsgIdAndTxt would put
// the module's name in front of the caller's).
void raise(const char* function, const char* identifier, const char* text)
{
    mxArray* in[3] = {mxCreateString(identifier), mxCreateString("%s"), mxCreateString(text)};
    mexCallMATLAB(0, nullptr, 3, in, function);
    for (mxArray* a : in) {
        mxDestroyArray(a);
    }
}

// quenmir_solve_elastic(chain, target, opts, caller): caller, when given, is
// the name every message starts with (the toolbox's solve_elastic_newton).
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs == 1 && mxIsChar(prhs[0])) {
        char word[16] = "";
        mxGetString(prhs[0], word, sizeof word);
        if (std::strcmp(word, "options") == 0 && nlhs <= 1) {
            plhs[0] = mxCreateString(quenmir::optionsHelp("").c_str());
            return;
        }
    }
    char caller[64] = "quenmir_solve_elastic";
    if (nrhs == 4 && mxIsChar(prhs[3])) {
        mxGetString(prhs[3], caller, sizeof caller);
    }
    if (nrhs < 2 || nrhs > 4 || nlhs > 2) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: takes 2 or 3 inputs and returns up to 2 outputs; call %s", caller, usage);
        raise("error", "chain:badArgument", text);
        return;
    }
    Ending ending;
    try {
        solveCall(nlhs, plhs, nrhs, prhs, caller, ending);
    } catch (const std::bad_alloc&) {
        endWith(ending, Ending::error, "chain:outOfMemory", std::string(caller) + ": out of memory");
    } catch (const std::exception& failure) {
        endWith(ending, Ending::error, "chain:solverFailed", std::string(caller) + ": " + failure.what());
    }
    if (ending.kind != Ending::none) {
        raise(ending.kind == Ending::error ? "error" : "warning", ending.identifier, ending.text);
    }
}
