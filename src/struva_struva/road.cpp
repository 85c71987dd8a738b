#include "road.hpp"

namespace struva::road {

using rt::Ref;

Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args, PyObject* kwnames) {
    PyObject* stack[8];
    size_t n = 0;
    stack[n++] = obj;
    for (PyObject* a : args) stack[n++] = a;
    size_t npos = n - (kwnames ? size_t(PyTuple_GET_SIZE(kwnames)) : 0);
    return Ref(PyObject_VectorcallMethod(name, stack, npos | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

int raise_new(PyObject* cls, PyObject* text) {
    if (!text) return -1;
    Ref exc(PyObject_CallOneArg(cls, text));
    if (!exc) return -1;
    if (!PyExceptionInstance_Check(exc.get())) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        return -1;
    }
    PyErr_SetRaisedException(exc.release());
    return -1;
}

int isinstance_of(rt::Call& c, PyObject* obj, const char* global) {
    Ref cls = rt::global(c, {global});
    return cls ? PyObject_IsInstance(obj, cls.get()) : -1;
}

Ref second_of_pair(PyObject* pair) {
    if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2) return Ref::borrow(PyTuple_GET_ITEM(pair, 1));
    Ref seq(PySequence_Tuple(pair));
    if (!seq) return Ref();
    Py_ssize_t n = PyTuple_GET_SIZE(seq.get());
    if (n != 2) {
        if (n < 2)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", n);
        else
            PyErr_Format(PyExc_ValueError, "too many values to unpack (expected 2, got %zd)", n);
        return Ref();
    }
    return Ref::borrow(PyTuple_GET_ITEM(seq.get(), 1));
}

}  // namespace struva::road
