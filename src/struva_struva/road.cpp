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
    return exc ? rt::raise_value(exc.get()) : -1;  // as `raise cls(text)`, chained to what is being handled
}

int isinstance_of(rt::Call& c, PyObject* obj, const char* global) {
    Ref cls = rt::global(c, {global});
    return cls ? PyObject_IsInstance(obj, cls.get()) : -1;
}

Ref second_of_pair(PyObject* pair) {
    Ref first, second;
    if (rt::unpack_pair(pair, first, second) < 0) return Ref();
    return second;
}

}  // namespace struva::road
