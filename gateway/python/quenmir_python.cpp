// Python entry points of quenmir, quenmir_hessian, quenmir_step and
// quenmir_kkt: the only code that includes Python, NumPy or pybind11 headers.
//
// A gateway like the MEX ones: each Python argument becomes an
// InputDescription, the host-free argument layer decides the whole call, and
// only then are the outputs made and the core run, without the GIL. What
// Python adds is the shape of an array: a per-body input may come as 3 x N
// (column b is body b, the Octave layout), as N x 3 (row b is body b) or flat
// (body after body). The bodies are then read in place when the memory already
// is body after body: a Fortran-ordered 3 x N or a C-ordered N x 3 array (the
// same bytes); any other memory is copied once into that order. A 3 x 3 array
// says neither way round and is refused.
//
// Adding a host function: one table of input kinds beside its names, and one
// function that checks with its layer, makes its outputs and runs its core.
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "chain/chain_step.h"
#include "chain/lagrangian_hessian.h"
#include "chain/chain_kkt.h"
#include "gateway/call_arguments.h"
#include "gateway/kkt_arguments.h"
#include "gateway/python/python_refusal.h"
#include "gateway/python/solver_binding.h"

namespace py = pybind11;

#ifndef QUENMIR_VERSION
#error "QUENMIR_VERSION must be defined by the build (the project's one version)"
#endif

namespace {

// How an input's axes are read: a vector (or a number), vectors of 3 (7)
// numbers each, one per body (or per clamp direction), columns of a matrix
// (a vector being one column), or a sparse matrix in compressed columns.
enum class Kind { vector, threes, sevens, columns, sparseColumns };

constexpr Kind chainKinds[quenmir::chainInputCount] = {
    Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::threes,
    Kind::threes, Kind::threes, Kind::threes, Kind::threes, Kind::threes, Kind::threes,
    Kind::sevens, Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::threes,
};
constexpr Kind hessianKinds[quenmir::hessianInputCount] = {
    Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::threes, Kind::threes,
    Kind::threes, Kind::threes, Kind::threes, Kind::threes, Kind::threes, Kind::sevens, Kind::vector,
    Kind::vector, Kind::vector, Kind::vector, Kind::threes, Kind::vector, Kind::vector,
};
constexpr Kind stepKinds[quenmir::stepInputCount] = {
    Kind::vector, Kind::threes, Kind::threes, Kind::threes, Kind::threes,
    Kind::threes, Kind::threes, Kind::threes, Kind::sevens, Kind::vector,
};

constexpr Kind kktKinds[quenmir::kktInputCount] = {
    Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::vector,  Kind::threes,
    Kind::threes, Kind::threes, Kind::threes, Kind::threes, Kind::threes,  Kind::threes,
    Kind::sevens, Kind::vector, Kind::vector, Kind::vector, Kind::vector,  Kind::threes,
    Kind::vector, Kind::vector, Kind::vector, Kind::vector, Kind::columns, Kind::sparseColumns,
};

// One host function's inputs: how many, their names (the layer's), their
// kinds, and how many of the last ones may be left out (or given as None).
struct Signature {
    int count;
    const char* const* names;
    const Kind* kinds;
    int optional = 0;
};
constexpr Signature chainSignature{quenmir::chainInputCount, quenmir::chainInputNames, chainKinds};
constexpr Signature hessianSignature{quenmir::hessianInputCount, quenmir::hessianInputNames, hessianKinds};
constexpr Signature stepSignature{quenmir::stepInputCount, quenmir::stepInputNames, stepKinds};
constexpr Signature kktSignature{quenmir::kktInputCount, quenmir::kktInputNames, kktKinds, 1};

// Raises `type` with `message` and the attributes identifier and position
// (-1 for the argument counts), like the MEX error identifiers.
[[noreturn]] void raise(PyObject* type, const char* identifier, int position, const std::string& message)
{
    quenmir::raiseRefusal(type, identifier, &position, message);
}

constexpr const char* badShapeIdentifier = "quenmir:badShape";

// One argument as the layer sees it, with what keeps its data alive: the
// argument itself, or the body-ordered copy made of it.
struct HeldInput {
    PyObject* object = nullptr;  // borrowed from the call
    py::object copy;             // owned, when the memory had to be reordered
    double number = 0.0;         // the value of a Python int or float
    std::string className;       // for messages of a non-double
    std::string shapeFault;      // set when the array's shape cannot be read unambiguously
    quenmir::InputDescription described{};
    std::size_t rows = 1;        // Kind::columns: the rows of the matrix (a vector's length)
    // Kind::sparseColumns: the matrix's storage, each array contiguous in the
    // index type asked for, and why it cannot be read when it cannot.
    py::object values, rowIndices, columnStarts;
    std::size_t sparseRows = 0, sparseColumns = 0;
    std::string sparseFault;
    const char* sparseFaultIdentifier = nullptr;
};

std::string shapeText(PyArrayObject* array)
{
    std::string text;
    for (int axis = 0; axis < PyArray_NDIM(array); ++axis) {
        text += (axis > 0 ? " x " : "") + std::to_string(PyArray_DIM(array, axis));
    }
    return text.empty() ? "a 0-d array" : text;
}

// Decides how the axes of a real double array are read and, when its memory
// is not already body after body (or a contiguous vector), makes the copy
// that is. Returns the array to read, or null after recording a shape fault.
PyArrayObject* bodyOrdered(HeldInput& held, PyArrayObject* array, Kind kind)
{
    const int axes = PyArray_NDIM(array);
    const npy_intp* dims = PyArray_DIMS(array);
    int order = NPY_ARRAY_C_CONTIGUOUS;
    if (kind == Kind::columns) {
        // The rows the layer checks; more than 2 axes are refused as a shape.
        held.rows = axes >= 2 ? static_cast<std::size_t>(dims[0]) : static_cast<std::size_t>(PyArray_SIZE(array));
    }
    // A vector may come in any number of axes, all of length 1 but one.
    int longAxes = 0;
    for (int axis = 0; axis < axes; ++axis) {
        longAxes += dims[axis] > 1 ? 1 : 0;
    }
    if (kind == Kind::vector && longAxes > 1) {
        held.shapeFault = "must be a vector (at most one axis longer than 1), got " + shapeText(array);
        return nullptr;
    }
    if (axes > 2 && kind != Kind::vector) {
        held.shapeFault = "must have at most 2 axes, got " + shapeText(array);
        return nullptr;
    }
    if (kind == Kind::sparseColumns) {
        return array;  // a full array where a sparse one is asked for: refused by class, never read
    }
    if (kind == Kind::columns) {
        order = NPY_ARRAY_F_CONTIGUOUS;  // column after column, as the core reads them
    } else if (axes == 2 && kind != Kind::vector) {
        const npy_intp width = kind == Kind::threes ? 3 : 7;
        if (dims[0] == width && dims[1] == width) {
            held.shapeFault = "is " + shapeText(array) + ", which does not say whether its rows or its columns are the " +
                              std::to_string(width) +
                              "-vectors: pass it flat, x.ravel(order='F') if its columns are, x.ravel() if its rows are";
            return nullptr;
        }
        if (dims[0] == width) {
            order = NPY_ARRAY_F_CONTIGUOUS;  // columns are the vectors
        } else if (dims[1] != width) {
            held.shapeFault = "must be " + std::to_string(width) + " x N, N x " + std::to_string(width) +
                              " or flat, got " + shapeText(array);
            return nullptr;
        }
    }
    const bool inPlace = PyArray_ISALIGNED(array) && PyArray_ISNOTSWAPPED(array) &&
                         (PyArray_FLAGS(array) & order) == order;
    if (inPlace) {
        return array;
    }
    PyObject* copy = PyArray_FromAny(reinterpret_cast<PyObject*>(array), PyArray_DescrFromType(NPY_DOUBLE), 0, 0,
                                     order | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST, nullptr);
    if (copy == nullptr) {
        throw py::error_already_set();
    }
    held.copy = py::reinterpret_steal<py::object>(copy);
    return reinterpret_cast<PyArrayObject*>(copy);
}

PyObject* sparseTest = nullptr;  // scipy.sparse.issparse
PyObject* cscMatrix = nullptr;   // scipy.sparse.csc_matrix

bool isSparse(PyObject* object)
{
    PyObject* answer = PyObject_CallOneArg(sparseTest, object);
    if (answer == nullptr) {
        throw py::error_already_set();
    }
    const int truth = PyObject_IsTrue(answer);
    Py_DECREF(answer);
    return truth == 1;
}

// The value of a whole number as a double; beyond every double, an infinity
// of its sign (which the count checks then refuse by name).
double wholeNumber(PyObject* object)
{
    const double value = PyLong_Check(object) ? PyLong_AsDouble(object) : PyFloat_AsDouble(object);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        const int negative = PyObject_RichCompareBool(object, py::int_(0).ptr(), Py_LT);
        PyErr_Clear();
        return negative == 1 ? -Py_HUGE_VAL : Py_HUGE_VAL;
    }
    return value;
}

// One array of a sparse matrix's storage, 1-D, contiguous, aligned and of
// `type`: the array itself when it already is, else a copy made by a safe
// cast; null when there is none (the error is cleared).
py::object storageArray(py::handle matrix, const char* name, int type)
{
    PyObject* attribute = PyObject_GetAttrString(matrix.ptr(), name);
    PyObject* array = attribute == nullptr ? nullptr
                      : PyArray_FromAny(attribute, PyArray_DescrFromType(type), 1, 1,
                                        NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED, nullptr);
    Py_XDECREF(attribute);
    if (array == nullptr) {
        PyErr_Clear();
        return py::object();
    }
    return py::reinterpret_steal<py::object>(array);
}

// The NumPy type of one of a sparse matrix's index arrays ("int32", ...),
// or what it is when it is no NumPy array.
std::string indexClassOf(py::handle matrix, const char* name)
{
    py::object indices = py::getattr(matrix, name, py::none());
    if (!PyArray_Check(indices.ptr())) {
        return Py_TYPE(indices.ptr())->tp_name;
    }
    return py::str(indices.attr("dtype")).cast<std::string>();
}

// A sparse double matrix given where compressed columns are read: only a
// csc matrix (or array) is taken, its storage in place when it already is of
// the index type `indexType`. The layer reads nothing of it unless its
// arrays agree with each other: every column start within the stored
// entries. Otherwise the fault is recorded and the matrix described as of
// no double class, so that the layer refuses it at its turn.
void describeSparseColumns(HeldInput& held, py::handle matrix, int indexType)
{
    quenmir::InputDescription& d = held.described;
    const std::string format = py::str(matrix.attr("format"));
    if (format != "csc") {
        held.className = Py_TYPE(matrix.ptr())->tp_name;
        held.sparseFault = "must be a scipy.sparse csc_matrix or csc_array (W.tocsc() makes one), got a " +
                           held.className;
        held.sparseFaultIdentifier = quenmir::badTypeIdentifier;
        d.isDouble = false;
        d.className = held.className.c_str();
        return;
    }
    // SciPy's two index types only: another one (int16, uint8, ...) is
    // refused by class, not cast, as the documentation promises.
    for (const char* name : {"indices", "indptr"}) {
        const std::string indexClass = indexClassOf(matrix, name);
        if (indexClass != "int32" && indexClass != "int64") {
            held.className = indexClass;
            held.sparseFault = "must have int32 or int64 indices and indptr (SciPy's index types), got " + indexClass +
                               " " + name;
            held.sparseFaultIdentifier = quenmir::badTypeIdentifier;
            d.isDouble = false;
            d.className = held.className.c_str();
            return;
        }
    }
    held.values = storageArray(matrix, "data", NPY_DOUBLE);
    held.rowIndices = storageArray(matrix, "indices", indexType);
    held.columnStarts = storageArray(matrix, "indptr", indexType);
    bool consistent = held.values && held.rowIndices && held.columnStarts &&
                      PyArray_SIZE(reinterpret_cast<PyArrayObject*>(held.columnStarts.ptr())) ==
                          static_cast<npy_intp>(held.sparseColumns) + 1;
    if (consistent) {
        const npy_intp stored = std::min(PyArray_SIZE(reinterpret_cast<PyArrayObject*>(held.values.ptr())),
                                         PyArray_SIZE(reinterpret_cast<PyArrayObject*>(held.rowIndices.ptr())));
        auto* starts = reinterpret_cast<PyArrayObject*>(held.columnStarts.ptr());
        for (npy_intp c = 0; c < PyArray_SIZE(starts) && consistent; ++c) {
            const npy_intp start = indexType == NPY_INT32
                                       ? static_cast<npy_intp>(static_cast<const std::int32_t*>(PyArray_DATA(starts))[c])
                                       : static_cast<npy_intp>(static_cast<const std::int64_t*>(PyArray_DATA(starts))[c]);
            consistent = start >= 0 && start <= stored;
        }
    }
    if (!consistent) {
        held.sparseFault = "has storage arrays (data, indices, indptr) that do not agree with each other or with its "
                           "shape";
        held.sparseFaultIdentifier = quenmir::badStorageIdentifier;
        held.className = "inconsistent sparse";
        d.isDouble = false;
        d.className = held.className.c_str();
    }
}

// Fills held.described from one argument. Nothing is read of data that is not
// real, full and double; a Python float or int (or a NumPy integer scalar)
// counts as one double.
void describe(HeldInput& held, Kind kind, int indexType)
{
    PyObject* object = held.object;
    quenmir::InputDescription& d = held.described;
    d = quenmir::InputDescription{false, nullptr, false, false, 0, nullptr};
    if (PyFloat_Check(object)) {
        held.number = PyFloat_AS_DOUBLE(object);
        d = quenmir::describeRealDoubles(&held.number, 1);
        return;
    }
    if ((PyLong_Check(object) && !PyBool_Check(object)) || PyArray_IsScalar(object, Integer)) {
        held.number = wholeNumber(object);
        d = quenmir::describeRealDoubles(&held.number, 1);
        return;
    }
    if (PyComplex_Check(object)) {
        d = quenmir::InputDescription{true, "double", true, false, 1, nullptr};
        return;
    }
    if (PyArray_Check(object)) {
        auto* array = reinterpret_cast<PyArrayObject*>(object);
        const int type = PyArray_TYPE(array);
        d.elementCount = static_cast<std::size_t>(PyArray_SIZE(array));
        if (type == NPY_DOUBLE || type == NPY_CDOUBLE) {
            d.isDouble = true;
            d.className = "double";
            d.isComplex = type == NPY_CDOUBLE;
            if (!d.isComplex) {
                PyArrayObject* readable = bodyOrdered(held, array, kind);
                d.data = readable != nullptr ? static_cast<const double*>(PyArray_DATA(readable)) : nullptr;
                if (readable == nullptr) {
                    static const double unread = 0.0;  // a shape fault refuses the call before any read
                    d.data = &unread;
                }
            }
            return;
        }
        held.className = PyArray_DESCR(array)->typeobj->tp_name;
        const std::size_t dot = held.className.rfind('.');
        if (dot != std::string::npos) {
            held.className.erase(0, dot + 1);  // numpy.int32 -> int32
        }
        d.className = held.className.c_str();
        return;
    }
    if (isSparse(object)) {
        py::handle matrix(object);
        const std::string dtype = py::str(matrix.attr("dtype"));
        d.isSparse = true;
        d.isDouble = dtype == "float64" || dtype == "complex128";
        d.isComplex = dtype == "complex128";
        held.className = d.isDouble ? "double" : dtype;
        d.className = held.className.c_str();
        held.sparseRows = py::cast<std::size_t>(matrix.attr("shape")[py::int_(0)]);
        held.sparseColumns = py::cast<std::size_t>(matrix.attr("shape")[py::int_(1)]);
        d.elementCount = held.sparseRows * held.sparseColumns;
        if (kind == Kind::sparseColumns && d.isDouble && !d.isComplex) {
            describeSparseColumns(held, matrix, indexType);
        }
        return;
    }
    held.className = Py_TYPE(object)->tp_name;
    d.className = held.className.c_str();
}

// Places positional and keyword arguments by the layer's names. Returns the
// number of arguments given (what the layer compares with the count), or -1
// when some position is left open, so that the count is refused as wrong.
int placeArguments(const Signature& signature, const py::args& args, const py::kwargs& kwargs,
                   std::vector<HeldInput>& held)
{
    const int given = static_cast<int>(args.size() + kwargs.size());
    held.assign(static_cast<std::size_t>(signature.count), HeldInput{});
    for (std::size_t k = 0; k < args.size() && static_cast<int>(k) < signature.count; ++k) {
        held[k].object = args[k].ptr();
    }
    for (auto item : kwargs) {
        const std::string name = py::str(item.first);
        int position = -1;
        for (int k = 0; k < signature.count; ++k) {
            if (name == signature.names[k]) {
                position = k;
            }
        }
        if (position < 0) {
            raise(PyExc_TypeError, quenmir::argumentCountIdentifier, -1, "no input is named '" + name + "'");
        }
        if (held[static_cast<std::size_t>(position)].object != nullptr) {
            raise(PyExc_TypeError, quenmir::argumentCountIdentifier, position,
                  "input " + std::to_string(position) + " (" + name + ") given twice");
        }
        held[static_cast<std::size_t>(position)].object = item.second.ptr();
    }
    int present = given;
    for (int k = signature.count - signature.optional; k < signature.count; ++k) {
        if (held[static_cast<std::size_t>(k)].object == Py_None) {
            held[static_cast<std::size_t>(k)].object = nullptr;  // None leaves an optional input out
            --present;
        }
    }
    if (present < signature.count - signature.optional || present > signature.count) {
        return present;
    }
    for (int k = 0; k < signature.count; ++k) {
        if ((held[static_cast<std::size_t>(k)].object == nullptr) == (k < present)) {
            return -1;
        }
    }
    return present;
}

bool countAccepted(const Signature& signature, int given)
{
    return given >= signature.count - signature.optional && given <= signature.count;
}

// The descriptions the layer checks: null when the count is wrong, so that
// the layer refuses on the counts alone, as for the MEX gateways.
const quenmir::InputDescription* describeArguments(const Signature& signature, int given,
                                                   std::vector<HeldInput>& held,
                                                   std::vector<quenmir::InputDescription>& described, int indexType)
{
    if (!countAccepted(signature, given)) {
        return nullptr;
    }
    described.resize(static_cast<std::size_t>(given));
    for (std::size_t k = 0; k < described.size(); ++k) {
        describe(held[k], signature.kinds[k], indexType);
        described[k] = held[k].described;
    }
    return described.data();
}

// After the layer accepted the call: the first shape that cannot be read.
void refuseShapes(const Signature& signature, const std::vector<HeldInput>& held)
{
    for (std::size_t k = 0; k < held.size(); ++k) {
        if (!held[k].shapeFault.empty()) {
            raise(PyExc_ValueError, badShapeIdentifier, static_cast<int>(k),
                  "input " + std::to_string(k) + " (" + signature.names[k] + ") " + held[k].shapeFault);
        }
    }
}

// quenmir's own count refusal keeps its exact text for Octave and MATLAB;
// Python says what evaluate takes and what came, and which input is missing
// when inputs were given by name.
[[noreturn]] void refuseEvaluateCount(const Signature& signature, const std::vector<HeldInput>& held,
                                      std::size_t passed, bool byName)
{
    std::string names;
    for (int k = 0; k < signature.count; ++k) {
        names += (k > 0 ? ", " : "") + std::string(signature.names[k]);
    }
    std::string message = "evaluate takes " + std::to_string(signature.count) + " inputs (" + names + "), got " +
                          std::to_string(passed);
    if (byName && passed < static_cast<std::size_t>(signature.count)) {
        for (int k = 0; k < signature.count; ++k) {
            if (held[static_cast<std::size_t>(k)].object == nullptr) {
                message += ", without input " + std::to_string(k) + " (" + signature.names[k] + ")";
                break;
            }
        }
    }
    raise(PyExc_TypeError, quenmir::argumentCountIdentifier, -1, message);
}

// One call checked whole, before any output exists: the arguments placed by
// name, described, judged by `check` of the argument layer (which fills the
// record it unpacks), then their shapes. `held` keeps the data the record
// points to alive, copies included, for as long as the caller keeps it.
// `check` is the layer's function, or one that calls it with what it needs
// of `held` besides the descriptions. A sparse input in compressed columns
// is read with indices of `indexType`.
template <typename Record>
using LayerCheck = quenmir::ArgumentCheck (*)(int, int, const quenmir::InputDescription*, Record&);

template <typename Record, typename Check = LayerCheck<Record>>
Record checkedCall(const Signature& signature, int nlhs, Check check, const py::args& args,
                   const py::kwargs& kwargs, std::vector<HeldInput>& held, int indexType = NPY_INT32)
{
    std::vector<quenmir::InputDescription> described;
    const int given = placeArguments(signature, args, kwargs, held);
    Record record{};
    const quenmir::ArgumentCheck verdict =
        check(nlhs, given, describeArguments(signature, given, held, described, indexType), record);
    if (!verdict.accepted) {
        if (std::strcmp(verdict.message, quenmir::quenmirArgumentCountMessage) == 0) {
            refuseEvaluateCount(signature, held, args.size() + kwargs.size(), kwargs.size() > 0);
        }
        quenmir::raiseArgumentCheck(verdict);
    }
    refuseShapes(signature, held);
    return record;
}

py::object newDoubles(npy_intp count, bool zeroed)
{
    PyObject* array = zeroed ? PyArray_ZEROS(1, &count, NPY_DOUBLE, 0) : PyArray_SimpleNew(1, &count, NPY_DOUBLE);
    if (array == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(array);
}

// Every count of the contract fits a 32-bit index (the layer refuses N beyond
// that), so ir and jc are int32, which SciPy keeps as they come.
using Index = std::int32_t;

py::object newIndices(npy_intp count)
{
    PyObject* array = PyArray_SimpleNew(1, &count, NPY_INT32);
    if (array == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(array);
}

template <typename T>
T* dataOf(const py::object& array)
{
    return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.ptr())));
}

// Compressed-column storage the core fills, and the csc_matrix built on it.
struct SparseOutput {
    py::object data, indices, starts;
    quenmir::SparseColumns<Index> columns() const
    {
        return {dataOf<double>(data), dataOf<Index>(indices), dataOf<Index>(starts)};
    }
};

SparseOutput newSparse(std::size_t columns, std::size_t capacity)
{
    return SparseOutput{newDoubles(static_cast<npy_intp>(capacity), false),
                        newIndices(static_cast<npy_intp>(capacity)), newIndices(static_cast<npy_intp>(columns + 1))};
}

// The matrix on the very arrays the core wrote: no copy, no pruning of the
// stored zeros, no sorting. The pattern's rows ascend in every column without
// repeats, so the canonical flag is set rather than computed.
//
// SciPy's constructor costs some 15 microseconds, most of a small call, to
// check what the core guarantees. Where the instance SciPy's constructor
// makes holds exactly the attributes listed here (checked once, at import,
// on a small matrix), the same instance is made directly; otherwise, on a
// SciPy that keeps other state, the constructor is called.
//
// The instance's attributes: the five that the constructor sets, then the two
// flags. Their names are made into Python strings once: building them on
// every call would cost a fifth of a small call.
constexpr int cscConstructedAttributes = 5;
constexpr const char* cscKeyNames[7] = {"_shape",  "maxprint", "indices", "indptr",
                                        "data", "_has_canonical_format", "_has_sorted_indices"};
PyObject* cscKeys[7] = {};
bool cscDirect = false;
PyObject* cscMaxprint = nullptr;

py::object cscOf(const SparseOutput& sparse, std::size_t rows, std::size_t columns)
{
    const py::tuple shape = py::make_tuple(rows, columns);
    if (!cscDirect) {
        py::object matrix = py::reinterpret_borrow<py::object>(cscMatrix)(
            py::make_tuple(sparse.data, sparse.indices, sparse.starts), py::arg("shape") = shape,
            py::arg("copy") = false);
        matrix.attr("has_canonical_format") = true;
        return matrix;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(cscMatrix);
    py::object matrix = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
    if (!matrix) {
        throw py::error_already_set();
    }
    py::dict attributes;
    PyObject* values[7] = {shape.ptr(),         cscMaxprint, sparse.indices.ptr(), sparse.starts.ptr(),
                           sparse.data.ptr(),   Py_True,     Py_True};
    for (int k = 0; k < 7; ++k) {
        if (PyDict_SetItem(attributes.ptr(), cscKeys[k], values[k]) != 0) {
            throw py::error_already_set();
        }
    }
    if (PyObject_GenericSetDict(matrix.ptr(), attributes.ptr(), nullptr) != 0) {
        throw py::error_already_set();
    }
    return matrix;
}

// Whether SciPy's constructor makes exactly the instance cscOf would make.
void decideCscConstruction()
{
    py::module_ numpy = py::module_::import("numpy");
    py::object sample = py::reinterpret_borrow<py::object>(cscMatrix)(
        py::make_tuple(numpy.attr("zeros")(1), numpy.attr("zeros")(1, "int32"), numpy.attr("array")(
                           py::make_tuple(0, 1), "int32")),
        py::arg("shape") = py::make_tuple(1, 1), py::arg("copy") = false);
    py::dict made = sample.attr("__dict__");
    bool same = py::len(made) == cscConstructedAttributes &&
                reinterpret_cast<PyTypeObject*>(cscMatrix)->tp_dictoffset != 0;
    for (int k = 0; k < cscConstructedAttributes; ++k) {
        same = same && made.contains(cscKeyNames[k]);
    }
    if (same) {
        cscMaxprint = py::object(made["maxprint"]).release().ptr();
        for (int k = 0; k < 7; ++k) {
            cscKeys[k] = PyUnicode_InternFromString(cscKeyNames[k]);
            if (cscKeys[k] == nullptr) {
                throw py::error_already_set();
            }
        }
    }
    cscDirect = same;
}

// The relative accuracy the other hosts report (mxGetEps), which the core's
// guards take.
constexpr double hostEpsilon() { return std::numeric_limits<double>::epsilon(); }

py::tuple evaluate(const py::args& args, const py::kwargs& kwargs)
{
    std::vector<HeldInput> held;
    quenmir::ChainInputs inputs =
        checkedCall<quenmir::ChainInputs>(chainSignature, 3, &quenmir::checkQuenmirArguments, args, kwargs, held);

    const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(inputs);
    py::object values = newDoubles(static_cast<npy_intp>(sizes.constraintCount), false);
    SparseOutput gradient = newSparse(sizes.gradientColumns, sizes.gradientCapacity);
    py::object contact = newDoubles(static_cast<npy_intp>(sizes.contactLength), true);
    const quenmir::ChainOutputs<Index> outputs{dataOf<double>(values), gradient.columns(), dataOf<double>(contact)};
    inputs.epsilon = hostEpsilon();
    {
        py::gil_scoped_release unlocked;
        quenmir::evaluateChain(inputs, outputs);
    }
    return py::make_tuple(values, cscOf(gradient, sizes.gradientRows, sizes.gradientColumns), contact);
}

py::object lagrangianHessian(const py::args& args, const py::kwargs& kwargs)
{
    std::vector<HeldInput> held;
    quenmir::HessianCall call =
        checkedCall<quenmir::HessianCall>(hessianSignature, 1, &quenmir::checkHessianArguments, args, kwargs, held);

    const quenmir::HessianOutputSizes sizes = quenmir::hessianOutputSizesFor(call.chain);
    SparseOutput hessian = newSparse(sizes.columns, sizes.capacity);
    const quenmir::SparseColumns<Index> columns = hessian.columns();
    call.chain.epsilon = hostEpsilon();
    {
        py::gil_scoped_release unlocked;
        quenmir::evaluateLagrangianHessian(call.chain, call.multipliers, call.energyWeight, columns);
    }
    return cscOf(hessian, sizes.rows, sizes.columns);
}

// Each moved array in the shape of the array it moves (3 x N, N x 3 or flat),
// all of them body after body in memory as the core writes them.
py::object movedLike(const HeldInput& input, std::size_t rows, std::size_t bodies)
{
    npy_intp shape[2] = {static_cast<npy_intp>(rows * bodies), 0};
    int axes = 1;
    bool fortran = false;
    if (PyArray_Check(input.object)) {
        auto* array = reinterpret_cast<PyArrayObject*>(input.object);
        if (PyArray_NDIM(array) == 2) {
            axes = 2;
            fortran = PyArray_DIM(array, 0) == static_cast<npy_intp>(rows);
            shape[0] = fortran ? static_cast<npy_intp>(rows) : static_cast<npy_intp>(bodies);
            shape[1] = fortran ? static_cast<npy_intp>(bodies) : static_cast<npy_intp>(rows);
        }
    }
    PyObject* array = PyArray_New(&PyArray_Type, axes, shape, NPY_DOUBLE, nullptr, nullptr, 0, fortran ? 1 : 0,
                                  nullptr);
    if (array == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(array);
}

py::tuple chainStep(const py::args& args, const py::kwargs& kwargs)
{
    std::vector<HeldInput> held;
    const quenmir::StepCall call = checkedCall<quenmir::StepCall>(stepSignature, quenmir::stepOutputCount,
                                                                  &quenmir::checkStepArguments, args, kwargs, held);

    const auto bodies = static_cast<std::size_t>(call.bodyCount);
    py::tuple moved(quenmir::stepOutputCount);
    double* data[quenmir::stepOutputCount];
    for (int k = 0; k < quenmir::stepOutputCount; ++k) {
        py::object array = movedLike(held[static_cast<std::size_t>(k) + 1], quenmir::stepOutputRows(k), bodies);
        data[k] = dataOf<double>(array);
        moved[static_cast<std::size_t>(k)] = array;
    }
    const quenmir::MovedChainBodies to{data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7]};
    {
        py::gil_scoped_release unlocked;
        quenmir::applyChainStep(call.bodyCount, call.bodies, call.step, to);
    }
    return moved;
}

// Workspace of the core in the host's memory, freed with the call. Fresh
// memory is faulted in page by page; in huge pages a large workspace costs
// far fewer faults (adviseHugePages, as in the MEX gateway).
struct HostStorage {
    void* memory = nullptr;
    HostStorage() = default;
    HostStorage(const HostStorage&) = delete;
    HostStorage& operator=(const HostStorage&) = delete;
    ~HostStorage() { std::free(memory); }

    template <typename T>
    T* take(std::size_t count)
    {
        const std::size_t bytes = (count > 0 ? count : 1) * sizeof(T);
        memory = std::malloc(bytes);
        quenmir::adviseHugePages(memory, bytes);
        return static_cast<T*>(memory);
    }
};

void refuseMemory(const void* memory)
{
    if (memory == nullptr) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
}

// The index type a call's W is read in: its own when it is int64, else int32
// (SciPy's two), so that its storage is read in place. Looked at before the
// call is checked, since the checked call is typed by it.
bool wideIndices(const py::args& args, const py::kwargs& kwargs)
{
    PyObject* w = args.size() > static_cast<std::size_t>(quenmir::kktHessianInput)
                      ? args[quenmir::kktHessianInput].ptr()
                  : kwargs.contains("W") ? py::object(kwargs["W"]).ptr()
                                         : nullptr;
    if (w == nullptr || w == Py_None || !isSparse(w) || !PyObject_HasAttrString(w, "indices")) {
        return false;
    }
    py::object indices = py::handle(w).attr("indices");
    return PyArray_Check(indices.ptr()) && PyArray_TYPE(reinterpret_cast<PyArrayObject*>(indices.ptr())) == NPY_INT64;
}

// A result of the rhs's dimensions: rows x columns in Fortran order for a
// matrix rhs, a vector for a vector rhs.
py::object columnsLike(const HeldInput& rhs, std::size_t rows, std::int64_t columns)
{
    const bool matrix = PyArray_Check(rhs.object) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(rhs.object)) == 2;
    npy_intp shape[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
    PyObject* array = PyArray_New(&PyArray_Type, matrix ? 2 : 1, shape, NPY_DOUBLE, nullptr, nullptr, 0, 1, nullptr);
    if (array == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(array);
}

py::dict reportOf(const quenmir::KktReport& report)
{
    const py::object values[quenmir::kktReportFieldCount] = {
        py::bool_(report.fallback), py::float_(report.minPivot), py::float_(report.maxGrowth),
        py::bool_(report.refined),  py::int_(report.merges),     py::float_(report.normK),
    };
    py::dict out;
    for (int k = 0; k < quenmir::kktReportFieldCount; ++k) {
        out[quenmir::kktReportFields[k]] = values[k];
    }
    return out;
}

template <typename Index>
py::tuple kktSolveIndexed(const py::args& args, const py::kwargs& kwargs)
{
    using quenmir::kktHessianInput;
    std::vector<HeldInput> held;
    auto check = [&held](int nlhs, int given, const quenmir::InputDescription* described,
                         quenmir::KktCall<Index>& call) {
        quenmir::SparseDescription<Index> w{};
        const bool withW = given == quenmir::kktInputCount;
        if (withW && held[kktHessianInput].columnStarts && held[kktHessianInput].sparseFault.empty()) {
            const HeldInput& h = held[kktHessianInput];
            w = quenmir::SparseDescription<Index>{true, h.sparseRows, h.sparseColumns, dataOf<double>(h.values),
                                                  dataOf<Index>(h.rowIndices), dataOf<Index>(h.columnStarts)};
        }
        const std::size_t rhsRows = described != nullptr ? held[quenmir::kktRhsInput].rows : 0;
        const quenmir::ArgumentCheck verdict = quenmir::checkKktArguments(nlhs, given, described, rhsRows, w, call);
        // A W of another format, or with storage that disagrees, is refused
        // where the layer refuses its class, in words of its own.
        if (!verdict.accepted && verdict.position == kktHessianInput && !held[kktHessianInput].sparseFault.empty()) {
            const HeldInput& h = held[kktHessianInput];
            const bool format = std::string(h.sparseFaultIdentifier) == quenmir::badTypeIdentifier;
            raise(format ? PyExc_TypeError : PyExc_ValueError, h.sparseFaultIdentifier, kktHessianInput,
                  "input " + std::to_string(kktHessianInput) + " (W) " + h.sparseFault);
        }
        return verdict;
    };
    quenmir::KktCall<Index> call =
        checkedCall<quenmir::KktCall<Index>>(kktSignature, quenmir::kktOutputCount, check, args, kwargs, held,
                                            sizeof(Index) == 8 ? NPY_INT64 : NPY_INT32);
    call.problem.chain.epsilon = hostEpsilon();
    const quenmir::KktProblem<Index> problem = quenmir::problemOf(call);
    const std::int32_t bodies = problem.chain.bodyCount;

    const HeldInput& rhs = held[quenmir::kktRhsInput];
    py::object dq = columnsLike(rhs, 6 * static_cast<std::size_t>(bodies), call.columns);
    py::object y = columnsLike(rhs, 3 * static_cast<std::size_t>(bodies) + 6, call.columns);
    py::object backwardError = newDoubles(static_cast<npy_intp>(call.columns), false);
    py::object inertia = newDoubles(3, false);

    const quenmir::KktStorage sizes = quenmir::kktWorkspaceSize(bodies);
    HostStorage doubles, indices, offsets, bandDoubles, bandIndices;
    const quenmir::KktWorkspace workspace{doubles.take<double>(sizes.doubles),
                                          indices.take<std::int32_t>(sizes.indices),
                                          offsets.take<std::int64_t>(sizes.offsets)};
    refuseMemory(workspace.doubles);
    refuseMemory(workspace.indices);
    refuseMemory(workspace.offsets);
    quenmir::KktWorkspace fallback{nullptr, nullptr, nullptr};
    quenmir::KktReport report{};
    {
        py::gil_scoped_release unlocked;
        report = quenmir::factorChainKkt(problem, workspace);
    }
    if (report.fallbackNeeded) {
        // The band LU's storage only when the monitor asks for it.
        const quenmir::KktStorage band = quenmir::kktFallbackSize(bodies);
        fallback = quenmir::KktWorkspace{bandDoubles.take<double>(band.doubles),
                                         bandIndices.take<std::int32_t>(band.indices), nullptr};
        refuseMemory(fallback.doubles);
        refuseMemory(fallback.indices);
    }
    {
        py::gil_scoped_release unlocked;
        if (report.fallbackNeeded) {
            quenmir::factorChainKktFallback(problem, workspace, fallback, report);
        }
        quenmir::solveChainKkt(problem, workspace, fallback, report, call.rhs, call.columns, dataOf<double>(dq),
                               dataOf<double>(y), dataOf<double>(backwardError));
    }
    quenmir::writeKktInertia(report, dataOf<double>(inertia));
    return py::make_tuple(dq, y, inertia, backwardError, reportOf(report));
}

py::tuple kktSolve(const py::args& args, const py::kwargs& kwargs)
{
    return wideIndices(args, kwargs) ? kktSolveIndexed<std::int64_t>(args, kwargs)
                                     : kktSolveIndexed<std::int32_t>(args, kwargs);
}

constexpr const char* evaluateHelp = R"(evaluate(bodyCount, constraintCount, linkStride, contactStrength, contactWidth,
         axisA, axisB, axisC, distalOffset, proximalOffset, contactSiteA, contactSiteB,
         bodyPose, restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections)
    -> (c, G, g)

The chain's 6N+3 residuals c (float64, shape (M,)), their gradient G by the
6N coordinates (scipy.sparse.csc_matrix 6N x M with the fixed pattern of
42N-9 stored entries, zeros kept, int32 indices) and the gradient g of the
contact energy (shape (6N,)). The counts are N, 6*N+3 and 6. Per-body
inputs are 3 x N (column b is body b), N x 3 (row b is body b) or flat (body
after body); bodyPose likewise 7 x N or N x 7; clampDirections 3 x 2, 2 x 3
or flat (g0, g1). A 3 x 3 (7 x 7) array is refused: it says neither way
round. Arrays already body after body in memory (Fortran 3 x N, C N x 3,
contiguous flat) are read in place. A malformed call raises TypeError or
ValueError naming the argument; the error's identifier and position say
which fault and which input. Inputs are never written.)";
constexpr const char* hessianHelp = R"(lagrangian_hessian(<evaluate's 18 inputs>, lambda, energyWeight) -> H

The Hessian of lambda . c + energyWeight * E along the chain's rigid motions:
a symmetric scipy.sparse.csc_matrix 6N x 6N with a fixed pattern (54N-18
entries for N <= 3, 126N-234 from N = 4), zeros kept. lambda holds exactly
6N+3 doubles, energyWeight exactly one.)";
constexpr const char* stepHelp = R"(chain_step(bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset,
           contactSiteA, contactSiteB, bodyPose, dq) -> 8 arrays

The eight per-body arrays moved by the step dq (6N: body b takes dq[6b:6b+3]
as the translation of its origin and dq[6b+3:6b+6] as a rotation vector about
it), each a new array in the shape of the one it moves. Every array must hold
exactly 3N doubles (bodyPose 7N, dq 6N).)";

constexpr const char* kktHelp = R"(kkt_solve(<evaluate's 18 inputs>, lambda, kappa, tau, delta, rhs, W=None)
    -> (dq, y, inertia, backwardError, report)

Solves K [dq; y] = rhs for the chain's KKT matrix
    K = [W + tau D + tauJ J, G_h; G_h', -delta I],  W = kappa G_bend G_bend' + H
(H = lagrangian_hessian(<18 inputs>, lambda, 1), G_bend and G_h the bend and
hard columns of G, D 1 on the rotation rows, J the joints' metric, sum over
links of |w_{i+1} - w_i|^2 on the rotation rows), N bodies, 6N coordinates and
3N+6 hard multipliers. lambda holds exactly 6N+3 doubles; kappa, delta one
finite number >= 0 each, tau one ([tau], tauJ = 0) or two ([tau, tauJ]); rhs is (9N+6, k) (read in place when Fortran
ordered) or a vector of 9N+6 for k = 1. W, when given, replaces the elastic
W: a symmetric scipy.sparse csc_matrix (or csc_array) 6N x 6N, rows sorted
in every column, coupling only bodies at most 3 apart; its storage is read
in place (int32 or int64 indices). dq is (6N, k) and y (3N+6, k) (vectors
for a vector rhs); inertia holds the float counts [positive, negative, zero]
of K's eigenvalues (NaN each when the band LU fallback solved);
backwardError the k values |K x - b|_inf / (|K|_inf |x|_inf + |b|_inf);
report a dict: fallback, minPivot, maxGrowth, refined, merges, normK. The
GIL is released while K is factored and solved.)";

int importNumpy()
{
    import_array1(-1);
    return 0;
}

}  // namespace

void registerToolkit(py::module_& module);  // toolkit_binding.cpp

PYBIND11_MODULE(_quenmir, module)
{
    if (importNumpy() < 0) {
        throw py::error_already_set();
    }
    py::module_ sparse = py::module_::import("scipy.sparse");
    sparseTest = py::object(sparse.attr("issparse")).release().ptr();
    cscMatrix = py::object(sparse.attr("csc_matrix")).release().ptr();
    decideCscConstruction();

    module.doc() = "The compiled functions of quenmir (see the package quenmir for their help).";
    module.attr("version") = QUENMIR_VERSION;
    module.attr("max_body_count") = quenmir::maxBodyCount;
    module.attr("max_hessian_body_count") = quenmir::maxHessianBodyCount;
    module.attr("csc_made_directly") = cscDirect;
    module.def("evaluate", &evaluate, evaluateHelp);
    module.def("lagrangian_hessian", &lagrangianHessian, hessianHelp);
    module.def("chain_step", &chainStep, stepHelp);
    module.def("kkt_solve", &kktSolve, kktHelp);
    quenmir::registerSolver(module);
    registerToolkit(module);
}
