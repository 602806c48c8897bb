// Python entry points of the toolkit's numerics (solver/): chain_build,
// chain_from_curve, contact_energy, chain_prestress and kkt_check,
// over the same host-free argument layer as the Octave modules
// (gateway/toolkit_arguments.h). python/quenmir/chain.py calls them: it
// checks its users' input with its own messages first, so these checks only
// keep a direct call from reaching the core with input it cannot take.
// Registered from the module's init by registerToolkit.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "gateway/python/python_refusal.h"
#include "gateway/toolkit_arguments.h"
#include "solver/contact_energy.h"
#include "solver/equilibrium_check.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Every argument as a flat array of doubles (None as an empty one), kept
// alive beside its description.
struct Described {
    std::vector<Doubles> held;
    std::vector<quenmir::InputDescription> inputs;
};


Described describeAll(const py::args& args)
{
    Described d;
    int position = 0;
    for (const py::handle item : args) {
        Doubles array = item.is_none() ? Doubles(0) : Doubles::ensure(item);
        if (!array) {
            PyErr_Clear();
            quenmir::ArgumentCheck check{false, position, quenmir::badTypeIdentifier, {}};
            std::snprintf(check.message, sizeof check.message,
                          "input %d must be a number or an array of real numbers, got %s", position,
                          std::string(py::str(py::type::of(item).attr("__name__"))).c_str());
            quenmir::raiseArgumentCheck(check);
        }
        d.held.push_back(array);
        ++position;
    }
    for (const Doubles& array : d.held) {
        d.inputs.push_back(quenmir::describeRealDoubles(array.data(), static_cast<std::size_t>(array.size())));
    }
    return d;
}


template <typename Call>
Call accepted(quenmir::ArgumentCheck (*check)(int, int, const quenmir::InputDescription*, Call&), int outputs,
              const Described& d)
{
    Call call{};
    const quenmir::ArgumentCheck verdict =
        check(outputs, static_cast<int>(d.inputs.size()), d.inputs.data(), call);
    if (!verdict.accepted) {
        quenmir::raiseArgumentCheck(verdict);
    }
    return call;
}

py::array fortranArray(const double* data, py::ssize_t rows, py::ssize_t columns)
{
    py::array_t<double, py::array::f_style> array({rows, columns});
    if (rows * columns > 0) {
        std::memcpy(array.mutable_data(), data, static_cast<std::size_t>(rows * columns) * sizeof(double));
    }
    return std::move(array);
}

py::array vectorArray(const double* data, py::ssize_t count)
{
    py::array_t<double> array(count);
    if (count > 0) {
        std::memcpy(array.mutable_data(), data, static_cast<std::size_t>(count) * sizeof(double));
    }
    return std::move(array);
}

// The chain as the fields of python's Chain: per-body arrays rows x N
// (Fortran order), rest angles N-1, anchorTarget 3, clampDirections 3 x 2.
py::dict chainDict(const quenmir::Chain& chain)
{
    py::dict fields;
    fields["bodyCount"] = chain.bodyCount;
    fields["contactStrength"] = chain.contactStrength;
    fields["contactWidth"] = chain.contactWidth;
    const std::vector<double>* arrays[quenmir::chainFieldCount] = {
        nullptr,           nullptr,           &chain.axisA,        &chain.axisB,        &chain.axisC,
        &chain.distalOffset, &chain.proximalOffset, &chain.contactSiteA, &chain.contactSiteB, &chain.bodyPose,
        &chain.restAngleA, &chain.restAngleB, &chain.restAngleC,   &chain.anchorTarget, &chain.clampDirections};
    for (int f = 2; f < quenmir::chainFieldCount; ++f) {
        const quenmir::ChainField& field = quenmir::chainFields[f];
        const py::ssize_t columns = field.perBody * chain.bodyCount + field.extra;
        const double* data = arrays[f]->data();
        if (field.rows == 1) {
            fields[field.name] = vectorArray(data, columns);
        } else if (field.perBody == 0 && field.extra == 1) {
            fields[field.name] = vectorArray(data, field.rows);
        } else {
            fields[field.name] = fortranArray(data, field.rows, columns);
        }
    }
    return fields;
}

py::dict chainBuild(const py::args& args)
{
    const Described d = describeAll(args);
    const auto call = accepted(quenmir::checkChainBuildArguments, 1, d);
    return chainDict(quenmir::buildChain(call.bodyCount, call.options));
}

py::tuple chainFromCurve(const py::args& args)
{
    const Described d = describeAll(args);
    const auto call = accepted(quenmir::checkCurveArguments, 3, d);
    const quenmir::CurveChain built = quenmir::chainFromCurve(call.points, call.pointCount, call.options);
    py::list kinks;
    for (const quenmir::RestAngleKink& kink : built.kinks) {
        kinks.append(py::make_tuple(kink.link, std::string(1, kink.family), kink.angle));
    }
    return py::make_tuple(chainDict(built.chain), vectorArray(built.translation, 3), kinks);
}

quenmir::ArgumentCheck energyCheck(int nlhs, int nrhs, const quenmir::InputDescription* inputs,
                                   quenmir::ChainCall& call)
{
    return quenmir::checkChainCallArguments("contact_energy", 0, 1, nlhs, nrhs, inputs, call);
}

double contactEnergy(const py::args& args)
{
    const Described d = describeAll(args);
    const auto call = accepted(energyCheck, 1, d);
    return quenmir::contactEnergy(call.chain);
}

quenmir::ArgumentCheck prestressCheck(int nlhs, int nrhs, const quenmir::InputDescription* inputs,
                                      quenmir::ChainCall& call)
{
    return quenmir::checkElasticArguments("chain_prestress", "Chain.prestress", 5, nlhs, nrhs, inputs, call);
}

quenmir::ArgumentCheck kktCheck(int nlhs, int nrhs, const quenmir::InputDescription* inputs, quenmir::ChainCall& call)
{
    return quenmir::checkElasticArguments("kkt_check", "Chain.kkt_check", 2, nlhs, nrhs, inputs, call);
}

py::tuple chainPrestress(const py::args& args)
{
    const Described d = describeAll(args);
    const auto call = accepted(prestressCheck, 5, d);
    const quenmir::Prestress result = quenmir::prestressChain(quenmir::ownedChain(call.chain), call.extra[0]);
    const auto links = static_cast<py::ssize_t>(result.restAngleA.size());
    py::dict range;
    range["outside"] = result.outsideCount;
    range["lowest"] = result.lowest;
    range["highest"] = result.highest;
    range["imbalance"] = result.imbalance;
    return py::make_tuple(vectorArray(result.restAngleA.data(), links), vectorArray(result.restAngleB.data(), links),
                          vectorArray(result.restAngleC.data(), links),
                          vectorArray(result.multipliers.data(), static_cast<py::ssize_t>(result.multipliers.size())),
                          range);
}

py::dict equilibriumCheck(const py::args& args)
{
    const Described d = describeAll(args);
    const auto call = accepted(kktCheck, 2, d);
    const quenmir::EquilibriumCheck result = quenmir::checkEquilibrium(quenmir::ownedChain(call.chain), call.extra[0]);
    py::dict out;
    out["hard"] = result.hard;
    out["dual"] = result.dual;
    out["dualRelative"] = result.dualRelative;
    out["energy"] = result.energy;
    out["multipliers"] = vectorArray(result.multipliers.data(), static_cast<py::ssize_t>(result.multipliers.size()));
    return out;
}

}  // namespace

void registerToolkit(py::module_& module)
{
    module.def("chain_build", &chainBuild,
               "chain_build(n, length, contactStrength, contactWidth, siteOffset) -> dict of a chain's fields "
               "(Chain.build calls it)");
    module.def("chain_from_curve", &chainFromCurve,
               "chain_from_curve(points, contactStrength, contactWidth, siteOffset, twist, axisA, lastAxisA) -> "
               "(fields, translation, kinks): points 3K doubles, body after body; twist, axisA, lastAxisA None or "
               "N, 3N, 3 doubles (Chain.from_curve calls it)");
    module.def("chain_prestress", &chainPrestress,
               "chain_prestress(<evaluate's 18 inputs>, kappa) -> (restAngleA, restAngleB, restAngleC, y, range) "
               "(Chain.prestress calls it)");
    module.def("kkt_check", &equilibriumCheck,
               "kkt_check(<evaluate's 18 inputs>, kappa) -> dict hard, dual, dualRelative, energy, multipliers "
               "(Chain.kkt_check calls it)");
    module.def("contact_energy", &contactEnergy,
               "contact_energy(<evaluate's 18 inputs>) -> E (Chain.contact_energy calls it)");
}
