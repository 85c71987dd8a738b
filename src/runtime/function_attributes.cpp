// The attributes a def has, on the function objects: names, docstring,
// module, defaults, code, type parameters, the attribute dict, and the
// read-only ones; each set or deleted as a def's is, with the host's texts.
// (__annotations__ and __annotate__ are in function_annotate.cpp.)
#include "function_parts.hpp"

namespace rt {

namespace {

// New reference to the stored name, which holds a text from the time the function is made.
PyObject* get_name(PyObject* s, void*) { return Py_NewRef(as_fn(s)->name); }
// Deletion (v null) is refused with the same text as a wrong type; str subclasses pass, since the
// check is not exact.
int set_name(PyObject* s, PyObject* v, void*) {
    if (!v || !PyUnicode_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__name__ must be set to a string object");
        return -1;
    }
    // Py_XSETREF stores the new value first and only then releases the old one, so code run by
    // that release sees a valid name.
    Py_XSETREF(as_fn(s)->name, Py_NewRef(v));
    return 0;
}
PyObject* get_qualname(PyObject* s, void*) { return Py_NewRef(as_fn(s)->qualname); }
int set_qualname(PyObject* s, PyObject* v, void*) {
    if (!v || !PyUnicode_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
        return -1;
    }
    Py_XSETREF(as_fn(s)->qualname, Py_NewRef(v));
    return 0;
}
// The docstring is built from the declaration on first read; doc_pending is cleared only on
// success, so a failed build is tried again at the next read.
PyObject* get_doc(PyObject* s, void*) {
    Function* f = as_fn(s);
    if (f->doc_pending) {
        if (!(f->doc = code_text(f->def->doc))) return nullptr;
        f->doc_pending = false;
    }
    return or_none(f->doc);
}
// Deleting stores None rather than failing, and clearing doc_pending keeps the declared docstring
// from being built over the value set here.
int set_doc(PyObject* s, PyObject* v, void*) {
    as_fn(s)->doc_pending = false;
    Py_XSETREF(as_fn(s)->doc, Py_NewRef(v ? v : Py_None));
    return 0;
}
PyObject* get_module(PyObject* s, void*) { return or_none(as_fn(s)->module); }
// Deletion stores None, as for assignment of None.
int set_module(PyObject* s, PyObject* v, void*) {
    Py_XSETREF(as_fn(s)->module, Py_NewRef(v ? v : Py_None));
    return 0;
}
// The computed defaults are built before the read, since the field stays null until they are.
PyObject* get_defaults(PyObject* s, void*) {
    if (ensure_defaults(as_fn(s)) < 0) return nullptr;
    return or_none(as_fn(s)->defaults);
}
// None and deletion both clear the defaults; any tuple subclass is accepted.
int set_defaults(PyObject* s, PyObject* v, void*) {
    if (v == Py_None) v = nullptr;
    if (v && !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Function* f = as_fn(s);
    // Built before being replaced, as for a read, so a pending build cannot later overwrite the
    // value stored here.
    if (ensure_defaults(f) < 0) return -1;
    Py_XSETREF(f->defaults, Py_XNewRef(v));
    return 0;
}
PyObject* get_kwdefaults(PyObject* s, void*) {
    if (ensure_defaults(as_fn(s)) < 0) return nullptr;
    PyObject* kw = as_fn(s)->kwdefaults;
    return or_none(kw);
}
// Same rules as set_defaults, with a dict in place of a tuple.
int set_kwdefaults(PyObject* s, PyObject* v, void*) {
    if (v == Py_None) v = nullptr;
    if (v && !PyDict_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    Function* f = as_fn(s);
    if (ensure_defaults(f) < 0) return -1;
    Py_XSETREF(f->kwdefaults, Py_XNewRef(v));
    return 0;
}

// The code object is made on first use.
PyObject* get_code(PyObject* s, void*) { return code_of(as_fn(s)); }
PyObject* get_globals(PyObject* s, void*) { return Py_NewRef(as_fn(s)->globals); }
// The function has no cells, so this is always None.
PyObject* get_closure(PyObject*, void*) { Py_RETURN_NONE; }
// A new empty tuple on each read until a tuple is assigned.
PyObject* get_type_params(PyObject* s, void*) {
    PyObject* t = as_fn(s)->type_params;
    return t ? Py_NewRef(t) : PyTuple_New(0);
}
// Unlike __defaults__, None and deletion are refused.
int set_type_params(PyObject* s, PyObject* v, void*) {
    if (!v || !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__type_params__ must be set to a tuple");
        return -1;
    }
    Py_XSETREF(as_fn(s)->type_params, Py_NewRef(v));
    return 0;
}
PyObject* get_builtins(PyObject* s, void*) { return Py_NewRef(as_fn(s)->builtins); }
// __globals__, __builtins__ and __closure__ refuse to be set or deleted with
// the text of a def's, which are read-only members.
int set_readonly(PyObject*, PyObject*, void*) {
    PyErr_SetString(PyExc_AttributeError, "readonly attribute");
    return -1;
}

}  // namespace

// __code__ has no setter, so assigning or deleting it fails with the host's generic error for a
// getter-only attribute.
PyGetSetDef fn_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__module__", get_module, set_module, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__annotate__", get_annotate, set_annotate, nullptr, nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__globals__", get_globals, set_readonly, nullptr, nullptr},
    {"__builtins__", get_builtins, set_readonly, nullptr, nullptr},
    {"__closure__", get_closure, set_readonly, nullptr, nullptr},
    {"__type_params__", get_type_params, set_type_params, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// pickle treats a text returned by __reduce__ as a global's name, so the function is pickled by
// reference to its qualified name.
PyObject* fn_reduce(PyObject* self, PyObject*) { return Py_NewRef(as_fn(self)->qualname); }

}  // namespace

PyMethodDef fn_methods[] = {
    {"__reduce__", fn_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace rt
