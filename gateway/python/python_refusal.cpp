#include "gateway/python/python_refusal.h"

#include <pybind11/pybind11.h>

#include <cstring>

namespace quenmir {

void raiseRefusal(PyObject* type, const char* identifier, const int* position, const std::string& message)
{
    PyObject* error = PyObject_CallFunction(type, "s", message.c_str());
    if (error != nullptr) {
        PyObject* id = PyUnicode_FromString(identifier);
        PyObject* at = position != nullptr ? PyLong_FromLong(*position) : nullptr;
        if (id != nullptr && (position == nullptr || at != nullptr)) {
            PyObject_SetAttrString(error, "identifier", id);
            if (at != nullptr) {
                PyObject_SetAttrString(error, "position", at);
            }
        }
        Py_XDECREF(id);
        Py_XDECREF(at);
        PyErr_SetObject(type, error);
        Py_DECREF(error);
    }
    throw pybind11::error_already_set();
}

void raiseArgumentCheck(const ArgumentCheck& check)
{
    const bool typeFault = std::strcmp(check.identifier, badTypeIdentifier) == 0 ||
                           std::strcmp(check.identifier, argumentCountIdentifier) == 0;
    raiseRefusal(typeFault ? PyExc_TypeError : PyExc_ValueError, check.identifier, &check.position, check.message);
}

}  // namespace quenmir
