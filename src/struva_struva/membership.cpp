// Reference checks: `value in self._nodes`, with the host's answer and the
// host's calls.
//
// The host's containment test compares each item in turn, by identity first
// and then by equality, and the equality of an item (or of the value) may be
// code of anyone's. There is no index beside the lists: a list can be changed
// from outside in any way (an item replaced in place, an item's `__class__`
// assigned, a class given an `__eq__`), and the host reports none of these, so
// nothing remembered about a list could be checked for less than reading it
// again. Instead the scan itself is made cheap where it provably runs no code:
// while the value and every item met so far belong to classes that keep the
// base object's comparison, comparing them is an identity test and nothing
// else; at the first item whose class compares otherwise the rest of the test
// is left to the host's own scan (the items before it compared without running
// anything, so starting the host's scan from the front calls nothing twice).
#include "creation.hpp"
#include "../runtime/handling.hpp"
#include "../runtime/lookup.hpp"

namespace struva_model {

namespace {

// `layers.values()`: for a dict its view, not a list of its values; the test
// walks the view, which refuses to go on once a comparison changed the dict's size.
PyObject* layers_values(PyObject* layers) { return PyObject_CallMethodNoArgs(layers, id<"values">()); }

// `v in l` for a list of the host's own class; 1, 0 or -1.
int list_contains(PyObject* l, PyObject* v) {
    const richcmpfunc plain = PyBaseObject_Type.tp_richcompare;
    if (!PyList_CheckExact(l) || Py_TYPE(v)->tp_richcompare != plain) return PySequence_Contains(l, v);
    // The host's comparison enters the recursion guard before it compares:
    // where that refuses, the host's scan raises as it would.
    if (Py_EnterRecursiveCall(" in comparison")) {
        PyErr_Clear();
        return PySequence_Contains(l, v);
    }
    PyTypeObject* known = Py_TYPE(v);  // a class seen to keep the base comparison
    int found = 0;
    bool plain_items = true;
    const Py_ssize_t n = PyList_GET_SIZE(l);
    PyObject* const* items = reinterpret_cast<PyListObject*>(l)->ob_item;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = items[i];
        if (item == v) {
            found = 1;
            break;
        }
        PyTypeObject* t = Py_TYPE(item);
        if (t != known) {
            if (t->tp_richcompare != plain) {
                plain_items = false;
                break;
            }
            known = t;
        }
    }
    Py_LeaveRecursiveCall();
    return plain_items ? found : PySequence_Contains(l, v);
}

}  // namespace

int member_of(PyObject* model, List which, PyObject* value) {
    Ref l(read_attr(model, list_attr(which)));
    if (!l) return -1;
    if (which == Layers) {
        Ref values(layers_values(l.get()));
        return values ? PySequence_Contains(values.get(), value) : -1;
    }
    return list_contains(l.get(), value);
}

int append_to(PyObject* model, List which, PyObject* obj) {
    Ref l(read_attr(model, list_attr(which)));
    return l ? append_to_list(model, which, l.get(), obj) : -1;
}

int append_to_list(PyObject*, List, PyObject* l, PyObject* obj) {
    if (!PyList_CheckExact(l)) {
        Ref r(PyObject_CallMethodOneArg(l, id<"append">(), obj));
        return r ? 0 : -1;
    }
    return PyList_Append(l, obj);
}

namespace {

// for i in range(len(objects) - 1, -1, -1): with `range` and `len` as the
// module reads them; 1 when found and deleted, 0 when not, -1 on error.
int remove_last_named(Call& c, PyObject* l, PyObject* obj) {
    Ref range = lookup_name(c, id<"range">());
    Ref len = range ? lookup_name(c, id<"len">()) : Ref();
    Ref n = len ? call_found(len.get(), {l}) : Ref();
    Ref one(n ? PyLong_FromLong(1) : nullptr), minus_one(one ? PyLong_FromLong(-1) : nullptr);
    Ref start(minus_one ? PyNumber_Subtract(n.get(), one.get()) : nullptr);
    Ref indices = start ? call_found(range.get(), {start.get(), minus_one.get(), minus_one.get()}) : Ref();
    Ref it(indices ? PyObject_GetIter(indices.get()) : nullptr);
    if (!it) return -1;
    while (PyObject* i = PyIter_Next(it.get())) {
        Ref index(i);
        Ref item(PyObject_GetItem(l, index.get()));
        if (!item) return -1;
        if (item.get() != obj) continue;
        return PyObject_DelItem(l, index.get()) < 0 ? -1 : 1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace

int refused_after_append(Call& c, PyObject* model, List which, PyObject* obj) {
    rt::Handling refusal;
    Ref l(read_attr(model, list_attr(which)));
    if (!l) return -1;
    if (!builtins_plain()) {
        if (remove_last_named(c, l.get(), obj) < 0) return -1;
        return refusal.reraise();
    }
    if (PyList_CheckExact(l.get())) {
        // An exact list's items are read and compared by identity without running code.
        for (Py_ssize_t i = PyList_GET_SIZE(l.get()) - 1; i >= 0; --i) {
            if (PyList_GET_ITEM(l.get(), i) != obj) continue;
            if (PyList_SetSlice(l.get(), i, i + 1, nullptr) < 0) return -1;
            break;
        }
        return refusal.reraise();
    }
    Py_ssize_t n = PyObject_Size(l.get());
    if (n < 0) return -1;
    for (Py_ssize_t i = n - 1; i >= 0; --i) {
        Ref index(PyLong_FromSsize_t(i));
        Ref item(index ? PyObject_GetItem(l.get(), index.get()) : nullptr);
        if (!item) return -1;
        if (item.get() != obj) continue;
        if (PyObject_DelItem(l.get(), index.get()) < 0) return -1;
        break;
    }
    return refusal.reraise();
}

}  // namespace struva_model
