/*
 * Helpers for the generated bodies: calling a method by vectorcall, raising a new exception,
 * testing isinstance against a module global named by a static text (with one remembered read per
 * name), and the test of an except clause.
 */
#include "road.hpp"
#include "../runtime/lookup.hpp"

namespace struva::road {

using rt::Ref;

Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args, PyObject* kwnames) {
    PyObject* stack[8];
    size_t n = 0;
    stack[n++] = obj;
    for (PyObject* a : args) stack[n++] = a;
    // Self counts as positional: obj with two args and a one-name kwnames gives n=3 and npos=2, so
    // the last arg goes by keyword.
    size_t npos = n - (kwnames ? size_t(PyTuple_GET_SIZE(kwnames)) : 0);
    return Ref(PyObject_VectorcallMethod(name, stack, npos | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

int raise_new(PyObject* cls, PyObject* text) {
    // A null text, such as one from a failed call that built it, passes straight through as -1.
    if (!text) return -1;
    Ref exc(PyObject_CallOneArg(cls, text));
    return exc ? rt::raise_value(exc.get()) : -1;  // as `raise cls(text)`, chained to what is being handled
}

namespace {
// One remembered read per class name given to isinstance_of (texts of static
// storage); nullptr when every slot is taken by another name.
struct ClassSlot {
    const char* text = nullptr;
    PyObject* name = nullptr;  // held
    rt::InstanceTest remembered;
};
ClassSlot* class_slot(const char* global) {
    static ClassSlot slots[8];
    for (ClassSlot& slot : slots) {
        // Slots match by pointer identity, not by text, so equal strings at different addresses
        // take separate slots.
        if (slot.text == global) return &slot;
        if (!slot.text) {
            slot.name = PyUnicode_InternFromString(global);
            // The error is cleared so that isinstance_of falls back to interning the name itself
            // on each call.
            if (!slot.name) return PyErr_Clear(), nullptr;
            slot.text = global;
            return &slot;
        }
    }
    return nullptr;
}
}  // namespace

int isinstance_of(rt::Call& c, PyObject* obj, const char* global) {
    if (ClassSlot* slot = class_slot(global)) return rt::isinstance_named(c, slot->remembered, obj, slot->name);
    rt::InstanceTest once;  // every slot taken: read at each call
    Ref name(PyUnicode_InternFromString(global));
    return name ? rt::isinstance_named(c, once, obj, name.get()) : -1;
}

int except_matches(PyObject* caught, PyObject* cls) {
    bool valid = PyTuple_Check(cls) ? true : PyExceptionClass_Check(cls);
    // Each tuple item must be an exception class; an empty tuple passes this check and matches
    // nothing.
    if (PyTuple_Check(cls))
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(cls) && valid; ++i)
            valid = PyExceptionClass_Check(PyTuple_GET_ITEM(cls, i));
    if (!valid) {
        PyErr_SetString(PyExc_TypeError, "catching classes that do not inherit from BaseException is not allowed");
        return -1;
    }
    return PyErr_GivenExceptionMatches(caught, cls);
}

Ref second_of_pair(PyObject* pair) {
    Ref first, second;
    // The first item is released when it goes out of scope.
    if (rt::unpack_pair(pair, first, second) < 0) return Ref();
    return second;
}

}  // namespace struva::road
