// Recording helpers shared by the model-side interfaces.
#include "bodies.hpp"

namespace pelvor {

static Ref xyz(PyObject* x, PyObject* y, PyObject* z) {
    return mapping({{id<"x">(), x}, {id<"y">(), y}, {id<"z">(), z}});
}

Ref int_zero_point() {
    PyObject* zero = PyLong_FromLong(0);  // the interpreter's own small integer
    Ref record = xyz(zero, zero, zero);
    Py_XDECREF(zero);
    return record;
}

Ref point_of(Call& c, PyObject* p) { return point_record(c, p); }

Ref ids_of(PyObject* iterable) {
    Ref out(PyList_New(0));
    if (!out) return Ref();
    Ref it(PyObject_GetIter(iterable));
    if (!it) return Ref();
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        Ref v = id_of(item);
        if (!v || PyList_Append(out.get(), v.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    return out;
}

Ref value_of(PyObject* o) { return Ref(PyObject_GetAttr(o, id<"value">())); }

Ref unique_name(Call& c, PyObject* name, PyObject* new_id, const char* taken) {
    int t = truth(name);
    if (t < 0) return Ref();
    Ref chosen(t ? Py_NewRef(name) : PyObject_Str(new_id));
    if (!chosen) return Ref();
    // The names of the objects made so far, in creation order, then membership.
    Ref objects(PyObject_GetAttr(c.self(), id<"_objects">()));
    if (!objects) return Ref();
    Ref names(PyList_New(0));
    if (!names) return Ref();
    Ref it(PyObject_GetIter(objects.get()));
    if (!it) return Ref();
    while (PyObject* o = PyIter_Next(it.get())) {
        Ref hold(o);
        Ref n(PyObject_GetAttr(o, id<"name">()));
        if (!n || PyList_Append(names.get(), n.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    int in = PySequence_Contains(names.get(), chosen.get());
    if (in < 0) return Ref();
    if (in) {
        Ref shown(PyObject_Format(chosen.get(), nullptr));
        if (shown) model_error(c, Ref(PyUnicode_FromFormat("%s%U' already exists", taken, shown.get())).get());
        return Ref();
    }
    return chosen;
}

int add_function(PyObject* instructions, PyObject* name, PyObject* parameters) {
    PyObject* a[] = {instructions, name, parameters};
    Ref r(PyObject_VectorcallMethod(id<"add_function">(), a, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    return r ? 0 : -1;
}

PyObject* make_and_adopt(Call& c, const char* cls, std::initializer_list<PyObject*> args) {
    return adopt(c, make(c, cls, args));
}

}  // namespace pelvor
