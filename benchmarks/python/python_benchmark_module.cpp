// The Python benchmark's two references, in a module of their own so that the
// package carries none of it: a null extension call that takes quenmir's 18
// arguments and returns three trivial objects, and the core alone evaluating
// into storage allocated once, timed in C++.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "chain/chain.h"
#include "gateway/call_arguments.h"

namespace py = pybind11;

namespace {

py::tuple nullCall(const py::args& args)
{
    if (args.size() != static_cast<std::size_t>(quenmir::chainInputCount)) {
        throw py::type_error(quenmir::quenmirArgumentCountMessage);
    }
    return py::make_tuple(py::none(), py::none(), py::none());
}

// Seconds of each of `repetitions` evaluations of quenmir's 18 inputs (flat
// float64 arrays or numbers) into outputs allocated once: the contact
// gradient zeroed before each, as a fresh output is.
std::vector<double> coreSeconds(const py::tuple& arguments, int repetitions)
{
    std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>> arrays;
    quenmir::InputDescription described[quenmir::chainInputCount];
    for (int k = 0; k < quenmir::chainInputCount; ++k) {
        arrays.emplace_back(arguments[static_cast<std::size_t>(k)]);
        described[k] = quenmir::describeRealDoubles(arrays.back().data(), static_cast<std::size_t>(arrays.back().size()));
    }
    quenmir::ChainInputs inputs{};
    const quenmir::ArgumentCheck check = quenmir::checkQuenmirArguments(3, quenmir::chainInputCount, described, inputs);
    if (!check.accepted) {
        throw py::value_error(check.message);
    }
    inputs.epsilon = 2.220446049250313e-16;
    const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(inputs);
    std::vector<double> values(sizes.constraintCount), pr(sizes.gradientCapacity), contact(sizes.contactLength);
    std::vector<std::int32_t> ir(sizes.gradientCapacity), jc(sizes.gradientColumns + 1);
    const quenmir::ChainOutputs<std::int32_t> outputs{values.data(), {pr.data(), ir.data(), jc.data()}, contact.data()};
    std::vector<double> seconds;
    py::gil_scoped_release unlocked;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::fill(contact.begin(), contact.end(), 0.0);
        quenmir::evaluateChain(inputs, outputs);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return seconds;
}

}  // namespace

PYBIND11_MODULE(quenmir_python_benchmark, module)
{
    module.def("null_call", &nullCall);
    module.def("core_seconds", &coreSeconds, py::arg("inputs"), py::arg("repetitions"));
}
