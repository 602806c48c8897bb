// Python entry point of the compiled solver: quenmir._quenmir.solve_elastic
// and solver_options, over the same argument layer as quenmir_solve_elastic
// (gateway/solve_arguments.h, gateway/solve_options.h), so that a refusal
// reads the same in Octave and Python. python/quenmir/solve.py wraps it.
//
// The solve runs without the GIL on an owned copy of the chain; the GIL is
// taken back once per evaluated pose only, to look for Ctrl-C
// (PyErr_CheckSignals) and to call the monitor (the package's progress
// display and the user's callback). Ctrl-C, or a KeyboardInterrupt out of
// the monitor, ends the solve as 'interrupted' with the last accepted pose;
// any other exception of the monitor ends it and is raised again.
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/python/python_refusal.h"
#include "gateway/python/solver_binding.h"
#include "gateway/solve_arguments.h"
#include "gateway/solve_options.h"
#include "solver/solve_elastic.h"

namespace py = pybind11;

namespace {

constexpr const char* caller = "solve_elastic";

[[noreturn]] void raise(PyObject* type, const char* identifier, const std::string& message)
{
    quenmir::raiseRefusal(type, identifier, nullptr, message);
}

// One chain field as the layer sees it, with what keeps its data alive.
struct HeldField {
    py::object array;  // a float64 array, C-contiguous, when the field is one
    double number = 0;
    std::string className;
    quenmir::InputDescription described{};
};

std::string typeName(PyObject* object) { return Py_TYPE(object)->tp_name; }

void describeField(HeldField& held, PyObject* object)
{
    quenmir::InputDescription& d = held.described;
    d = quenmir::InputDescription{false, nullptr, false, false, 0, nullptr};
    if (PyBool_Check(object)) {
        held.className = "bool";
        d.className = held.className.c_str();
        return;
    }
    if (PyFloat_Check(object) || PyLong_Check(object) || PyArray_IsScalar(object, Integer) ||
        PyArray_IsScalar(object, Floating)) {
        held.number = PyFloat_AsDouble(object);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            held.number = std::numeric_limits<double>::infinity();
        }
        d = quenmir::describeRealDoubles(&held.number, 1);
        return;
    }
    if (PyComplex_Check(object)) {
        d = quenmir::InputDescription{true, "double", true, false, 1, nullptr};
        return;
    }
    if (!PyArray_Check(object)) {
        held.className = typeName(object);
        d.className = held.className.c_str();
        return;
    }
    auto* array = reinterpret_cast<PyArrayObject*>(object);
    const int type = PyArray_TYPE(array);
    d.elementCount = static_cast<std::size_t>(PyArray_SIZE(array));
    if (type == NPY_CDOUBLE) {
        d = quenmir::InputDescription{true, "double", true, false, d.elementCount, nullptr};
        return;
    }
    if (type != NPY_DOUBLE) {
        held.className = PyArray_DESCR(array)->typeobj->tp_name;
        d.className = held.className.c_str();
        return;
    }
    PyObject* flat = PyArray_FromAny(object, PyArray_DescrFromType(NPY_DOUBLE), 0, 0,
                                     NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED, nullptr);
    if (flat == nullptr) {
        throw py::error_already_set();
    }
    held.array = py::reinterpret_steal<py::object>(flat);
    d = quenmir::describeRealDoubles(static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(flat))),
                                     d.elementCount);
}

// One option value, described as quenmir_solve_elastic describes Octave's.
struct HeldOption {
    py::object array;
    std::string text, className;
    quenmir::OptionValue value{};
};

void describeOption(HeldOption& held, PyObject* object)
{
    quenmir::OptionValue& v = held.value;
    v = quenmir::OptionValue{};
    v.rows = v.columns = 1;
    if (object == Py_None) {  // as Octave's []: the default of a vector
        v.type = quenmir::OptionValue::array;
        v.className = "double";
        v.rows = v.columns = 0;
        return;
    }
    if (PyUnicode_Check(object)) {
        Py_ssize_t length = 0;
        const char* text = PyUnicode_AsUTF8AndSize(object, &length);
        if (text == nullptr) {
            throw py::error_already_set();
        }
        held.text.assign(text, static_cast<std::size_t>(length));
        v.type = quenmir::OptionValue::text;
        v.characters = held.text.data();
        v.length = held.text.size();
        return;
    }
    if (PyComplex_Check(object) || PyArray_IsScalar(object, ComplexFloating)) {
        const Py_complex c = PyComplex_AsCComplex(object);
        v.type = quenmir::OptionValue::number;
        v.isComplex = true;
        v.real = c.real;
        v.imag = c.imag;
        v.className = "double";
        return;
    }
    if (PyFloat_Check(object) || PyLong_Check(object) || PyArray_IsScalar(object, Number) ||
        PyArray_IsScalar(object, Bool)) {
        v.type = quenmir::OptionValue::number;
        v.real = PyFloat_AsDouble(object);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            const int negative = PyObject_RichCompareBool(object, py::int_(0).ptr(), Py_LT);
            PyErr_Clear();
            v.real = negative == 1 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        v.className = "double";
        return;
    }
    if (PyList_Check(object) || PyTuple_Check(object) || PyArray_Check(object)) {
        PyObject* array = PyArray_FromAny(object, nullptr, 0, 0, 0, nullptr);
        if (array == nullptr) {
            PyErr_Clear();
            held.className = typeName(object);
            v.type = quenmir::OptionValue::other;
            v.className = held.className.c_str();
            return;
        }
        auto* a = reinterpret_cast<PyArrayObject*>(array);
        held.array = py::reinterpret_steal<py::object>(array);
        const int axes = PyArray_NDIM(a);
        if (axes == 0) {
            py::object item = py::reinterpret_steal<py::object>(PyArray_ToScalar(PyArray_DATA(a), a));
            HeldOption inner;
            describeOption(inner, item.ptr());
            held.text = inner.text;
            held.value = inner.value;
            held.value.characters = held.text.data();
            held.array = inner.array;
            return;
        }
        v.type = quenmir::OptionValue::array;
        v.rows = axes == 1 ? 1 : static_cast<std::size_t>(PyArray_DIM(a, 0));
        v.columns = static_cast<std::size_t>(axes == 1 ? PyArray_DIM(a, 0) : PyArray_SIZE(a) / std::max<npy_intp>(PyArray_DIM(a, 0), 1));
        if (PyArray_SIZE(a) == 0) {
            v.columns = axes == 1 ? 0 : static_cast<std::size_t>(PyArray_DIM(a, 1));
        }
        const int type = PyArray_TYPE(a);
        const bool real = PyTypeNum_ISINTEGER(type) || PyTypeNum_ISFLOAT(type) || PyTypeNum_ISBOOL(type);
        held.className = type == NPY_DOUBLE || PyTypeNum_ISINTEGER(type) ? "double" : PyArray_DESCR(a)->typeobj->tp_name;
        v.className = held.className.c_str();
        if (real && axes <= 2) {
            PyObject* doubles = PyArray_FromAny(array, PyArray_DescrFromType(NPY_DOUBLE), 0, 0,
                                                NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST, nullptr);
            if (doubles == nullptr) {
                throw py::error_already_set();
            }
            held.array = py::reinterpret_steal<py::object>(doubles);
            v.data = static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(doubles)));
        }
        return;
    }
    held.className = typeName(object);
    v.type = quenmir::OptionValue::other;
    v.className = held.className.c_str();
}

// What the callback needs during the solve (no Python object is touched
// without the GIL).
struct Monitor {
    const quenmir::Options* options = nullptr;
    quenmir::ProgressSchedule schedule;
    PyObject* monitor = nullptr;  // borrowed, or null
    bool interrupted = false;
    bool stopped = false;  // stop was answered: the solve is ending, nothing more is called
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;  // an exception to raise again
};

py::dict recordOf(const quenmir::Progress& p, const std::string& line, int verbose)
{
    py::dict r;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const quenmir::IterationRecord* x = p.record;
    r["stage"] = p.stage;
    r["step"] = p.step;
    r["stageEnd"] = p.stageEnd;
    r["reason"] = p.stageEnd ? quenmir::stageReasonName(p.reason) : "";
    r["fraction"] = p.fraction;
    r["trying"] = p.trying;
    r["iteration"] = p.newtonSteps;
    r["kkt"] = p.kkt;
    r["seconds"] = p.seconds;
    r["elapsed"] = p.seconds;
    r["secondsLeft"] = p.secondsLeft;
    r["energy"] = x != nullptr ? x->energy : nan;
    r["merit"] = x != nullptr ? x->merit : nan;
    r["hardNorm"] = x != nullptr ? x->hardNorm : nan;
    r["dualNorm"] = x != nullptr ? x->dualNorm : nan;
    r["stepLength"] = x != nullptr ? x->stepLength : nan;
    r["tau"] = x != nullptr ? x->tau : nan;
    r["correction"] = x != nullptr ? static_cast<double>(x->correction) : nan;
    r["meritChange"] = x != nullptr ? x->meritChange : nan;
    r["line"] = line;         // the core's progress text for this pose ("" when none is due)
    r["verbose"] = verbose;   // which kind of text: 1 progress lines, 2 a line per step
    return r;
}

// With the GIL held: a pending exception that ends the solve. A
// KeyboardInterrupt is Ctrl-C: taken over, the solve ends cleanly.
void takeException(Monitor& m)
{
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
        PyErr_Clear();
        m.interrupted = true;
        return;
    }
    PyErr_Fetch(&m.type, &m.value, &m.traceback);
}

quenmir::CallbackAnswer monitorAnswer(Monitor& m, const quenmir::Progress& progress);

quenmir::CallbackAnswer onProgress(const quenmir::Progress& progress, void* data)
{
    Monitor& m = *static_cast<Monitor*>(data);
    if (m.stopped) {
        return quenmir::CallbackAnswer::stop;
    }
    const quenmir::CallbackAnswer answer = monitorAnswer(m, progress);
    m.stopped = answer == quenmir::CallbackAnswer::stop;
    return answer;
}

quenmir::CallbackAnswer monitorAnswer(Monitor& m, const quenmir::Progress& progress)
{
    const std::string line = quenmir::progressText(progress, *m.options, m.schedule);
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() != 0) {
        takeException(m);
        return quenmir::CallbackAnswer::stop;
    }
    if (m.monitor == nullptr) {
        return quenmir::CallbackAnswer::proceed;
    }
    bool stop = false;
    try {
        py::dict record = recordOf(progress, line, m.options->verbose);
        PyObject* answer = PyObject_CallOneArg(m.monitor, record.ptr());
        if (answer == nullptr) {
            takeException(m);
            return quenmir::CallbackAnswer::stop;
        }
        const int truth = PyObject_IsTrue(answer);
        Py_DECREF(answer);
        if (truth < 0) {
            takeException(m);
            return quenmir::CallbackAnswer::stop;
        }
        stop = truth == 1;
    } catch (py::error_already_set& failure) {
        failure.restore();
        takeException(m);
        return quenmir::CallbackAnswer::stop;
    }
    return stop ? quenmir::CallbackAnswer::stop : quenmir::CallbackAnswer::proceed;
}

py::array_t<double> arrayOf(const double* values, std::size_t count)
{
    py::array_t<double> a(static_cast<py::ssize_t>(count));
    std::copy(values, values + count, a.mutable_data());
    return a;
}
py::array_t<double> arrayOf(const std::vector<double>& values) { return arrayOf(values.data(), values.size()); }

py::dict fieldsOf(const quenmir::Chain& chain)
{
    py::dict fields;
    fields["contactStrength"] = chain.contactStrength;
    fields["contactWidth"] = chain.contactWidth;
    const std::vector<double>* arrays[] = {&chain.axisA,        &chain.axisB,          &chain.axisC,
                                           &chain.distalOffset, &chain.proximalOffset, &chain.contactSiteA,
                                           &chain.contactSiteB, &chain.bodyPose,       &chain.restAngleA,
                                           &chain.restAngleB,   &chain.restAngleC,     &chain.anchorTarget,
                                           &chain.clampDirections};
    for (int field = 2; field < quenmir::chainFieldCount; ++field) {
        fields[quenmir::chainFields[field].name] = arrayOf(*arrays[field - 2]);
    }
    return fields;
}

py::dict infoOf(const quenmir::Summary& s)
{
    py::dict info;
    info["status"] = quenmir::statusName(s.status);
    info["message"] = s.message;
    info["converged"] = s.converged;
    info["iterations"] = s.counts.newtonSteps;
    info["inertia"] = arrayOf(s.inertia, 3);
    info["tolerance"] = s.tolerance;
    info["multipliers"] = arrayOf(s.multipliers);
    py::dict seconds;
    seconds["evaluation"] = s.seconds.evaluation;
    seconds["factorisation"] = s.seconds.factorisation;
    seconds["linear"] = s.seconds.linear;
    seconds["step"] = s.seconds.step;
    seconds["total"] = s.seconds.total;
    info["seconds"] = seconds;
    py::dict counts;
    counts["newtonSteps"] = s.counts.newtonSteps;
    counts["trialSteps"] = s.counts.trialSteps;
    counts["trialPoses"] = s.counts.trialPoses;
    counts["factorisations"] = s.counts.factorisations;
    counts["fallbacks"] = s.counts.fallbacks;
    counts["leastSquares"] = s.counts.leastSquares;
    counts["evaluations"] = s.counts.evaluations;
    info["counts"] = counts;
    std::vector<double> steps, fractions;
    py::list reasons;
    for (const quenmir::StageRecord& stage : s.stages) {
        steps.push_back(stage.steps);
        fractions.push_back(stage.fraction);
        reasons.append(quenmir::stageReasonName(stage.reason));
    }
    info["steps"] = arrayOf(steps);
    info["reasons"] = reasons;
    info["fractions"] = arrayOf(fractions);
    static const char* logNames[9] = {"stage", "energy", "merit", "hardNorm", "dualNorm",
                                      "kkt",   "stepLength", "tau", "correction"};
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
    for (int k = 0; k < 9; ++k) {
        info[logNames[k]] = arrayOf(log[k]);
    }
    info["meritChange"] = arrayOf(change);
    info["unstableDirections"] = s.unstableDirections;
    // The snap-throughs of mode 'path' (body counted from 0, as every index
    // in Python), and the path: fraction (K), force (3 x K), energy (K).
    py::list snaps;
    for (const quenmir::SnapRecord& snap : s.snaps) {
        py::dict record;
        record["fraction"] = snap.fraction;
        record["energyJump"] = snap.energyJump;
        record["body"] = snap.body;
        snaps.append(record);
    }
    info["snaps"] = snaps;
    std::vector<double> fraction, energy;
    py::array_t<double> force({static_cast<py::ssize_t>(3), static_cast<py::ssize_t>(s.path.size())});
    auto f = force.mutable_unchecked<2>();
    for (std::size_t k = 0; k < s.path.size(); ++k) {
        fraction.push_back(s.path[k].fraction);
        energy.push_back(s.path[k].energy);
        for (int i = 0; i < 3; ++i) {
            f(i, static_cast<py::ssize_t>(k)) = s.path[k].force[i];
        }
    }
    py::dict path;
    path["fraction"] = arrayOf(fraction);
    path["force"] = force;
    path["energy"] = arrayOf(energy);
    info["path"] = path;
    return info;
}

py::tuple solveElasticCall(py::tuple chainFields, py::handle target, py::dict options, py::object monitorObject)
{
    if (static_cast<int>(chainFields.size()) != quenmir::solveFieldCount) {
        raise(PyExc_TypeError, quenmir::badArgumentIdentifier,
              std::string(caller) + ": the chain must come as its " + std::to_string(quenmir::solveFieldCount) +
                  " fields (bodyCount, then quenmir's inputs after the counts)");
    }
    quenmir::Chain chain;
    double goal[3];
    {
        HeldField held[quenmir::solveFieldCount + 1];
        const quenmir::InputDescription* fields[quenmir::solveFieldCount];
        for (int field = 0; field < quenmir::solveFieldCount; ++field) {
            describeField(held[field], chainFields[field].ptr());
            fields[field] = &held[field].described;
        }
        describeField(held[quenmir::solveFieldCount], target.ptr());
        const quenmir::ArgumentCheck check =
            quenmir::checkSolveArguments(caller, fields, &held[quenmir::solveFieldCount].described, chain, goal);
        if (!check.accepted) {
            const bool typeFault = std::strstr(check.message, "must be real doubles") != nullptr;
            raise(typeFault ? PyExc_TypeError : PyExc_ValueError, check.identifier, check.message);
        }
    }
    quenmir::Options solverOptions;
    for (auto item : options) {
        if (!PyUnicode_Check(item.first.ptr())) {
            raise(PyExc_TypeError, "chain:badOption", std::string(caller) + ": option names must be strings");
        }
        const std::string name = py::str(item.first);
        HeldOption held;
        describeOption(held, item.second.ptr());
        const std::string refusal = quenmir::applyOption(solverOptions, name, held.value);
        if (!refusal.empty()) {
            const bool typeFault = held.value.type == quenmir::OptionValue::other;
            raise(typeFault ? PyExc_TypeError : PyExc_ValueError, "chain:badOption", std::string(caller) + ": " + refusal);
        }
    }
    const std::string refusal = quenmir::checkOptions(solverOptions, chain.bodyCount);
    if (!refusal.empty()) {
        raise(PyExc_ValueError, "chain:badOption", std::string(caller) + ": " + refusal);
    }

    Monitor monitor;
    monitor.options = &solverOptions;
    monitor.monitor = monitorObject.is_none() ? nullptr : monitorObject.ptr();
    const quenmir::SolverCallback callback{onProgress, &monitor};
    quenmir::Summary summary;
    {
        py::gil_scoped_release released;
        summary = quenmir::solveElastic(chain, goal, solverOptions, &callback);
    }
    if (monitor.type != nullptr) {
        PyErr_Restore(monitor.type, monitor.value, monitor.traceback);
        throw py::error_already_set();
    }
    return py::make_tuple(fieldsOf(chain), infoOf(summary), quenmir::endText(summary, solverOptions));
}

py::list solverOptions()
{
    py::list table;
    for (std::size_t k = 0; k < quenmir::optionCount(); ++k) {
        const quenmir::OptionSpec& spec = quenmir::optionTable()[k];
        py::object shown;
        if (spec.kind == quenmir::OptionKind::choice) {
            shown = py::str(spec.defaultChoice);
        } else if (spec.kind == quenmir::OptionKind::vector) {
            shown = py::none();
        } else if (spec.kind == quenmir::OptionKind::logical) {
            shown = py::bool_(spec.defaultValue != 0);
        } else if (spec.kind == quenmir::OptionKind::positive || spec.kind == quenmir::OptionKind::nonnegative) {
            shown = py::float_(spec.defaultValue);
        } else {
            shown = py::int_(static_cast<long long>(spec.defaultValue));
        }
        table.append(py::make_tuple(spec.name, shown, spec.help));
    }
    return table;
}

constexpr const char* solveHelp = R"(solve_elastic(fields, target, options, monitor) -> (fields, info, endText)

The compiled Newton-KKT solver; call it through quenmir.solve_elastic, which
documents it. fields: bodyCount and quenmir's 15 inputs after the counts;
options: a dict checked by the solver's option table; monitor: None or a
function of the per-pose record, True to stop. The GIL is released during
the solve and taken back once per pose for Ctrl-C and the monitor.)";

// This file's own table of NumPy's functions (each file that calls NumPy
// imports it).
int importNumpy()
{
    import_array1(-1);
    return 0;
}

}  // namespace

namespace quenmir {

void registerSolver(py::module_& module)
{
    if (importNumpy() < 0) {
        throw py::error_already_set();
    }
    module.def("solve_elastic", &solveElasticCall, solveHelp, py::arg("fields"), py::arg("target"), py::arg("options"),
               py::arg("monitor") = py::none());
    module.def("solver_options", &solverOptions, "The solver's options: (name, default, help) per option.");
    module.attr("solver_options_help") = optionsHelp("");
}

}  // namespace quenmir
