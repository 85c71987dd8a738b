// Reference checks without scanning: `value in self._nodes` answered through
// an identity index beside each object list of a model.
//
// The lists stay the plain lists they are, and the answer stays the host's
// containment test (identity first, then equality). The index maps an object
// to the position where it was seen; a hit counts only when that position of
// the list still holds that very object, so a stale index can never give a
// wrong yes. The index follows the model's own appends; when the list was
// changed from outside (a different length, a different list object, a hit
// that is no longer confirmed) it is rebuilt from the list. A miss is decided
// by a plain scan unless the index was rebuilt during the same test, and any
// test in which an equality of its own could take part (the object's type, or
// the type of an item of the list, defines one) is left to the host's scan.
//
// The indexes are kept outside the model, so that its attributes are exactly
// those it always had, and are dropped when the model goes (weak reference).
#include "creation.hpp"
#include "identity_map.hpp"
#include "../runtime/lookup.hpp"
#include <unordered_map>

namespace struva_model {

namespace {

bool own_equality(PyObject* o) { return Py_TYPE(o)->tp_richcompare != PyBaseObject_Type.tp_richcompare; }

struct ListIndex {
    PyObject* list = nullptr;   // the list indexed; compared by identity, not held
    Py_ssize_t size = 0;        // items covered: positions 0 .. size-1
    Py_ssize_t own_eq = 0;      // covered items whose type has an equality of its own
    IdentityMap at;

    void rebuild(PyObject* l) {
        list = l;
        size = PyList_GET_SIZE(l);
        own_eq = 0;
        at.clear(size_t(size));
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* item = PyList_GET_ITEM(l, i);
            at.emplace(item, i);
            own_eq += own_equality(item);
        }
    }
    bool confirmed(PyObject* l, PyObject* v, Py_ssize_t i) const {
        return i < PyList_GET_SIZE(l) && PyList_GET_ITEM(l, i) == v;
    }
};

struct ModelIndex {
    PyObject* weakref = nullptr;  // to the model; its callback drops this index
    ListIndex lists[kLists];
};

// Never destroyed: entries may outlive the interpreter's finalisation.
auto& table = *new std::unordered_map<PyObject*, ModelIndex*>();
PyObject* last_model = nullptr;
ModelIndex* last_index = nullptr;

PyObject* drop_index(PyObject* key, PyObject*) {
    PyObject* model = static_cast<PyObject*>(PyLong_AsVoidPtr(key));
    auto it = table.find(model);
    if (it != table.end()) {
        ModelIndex* mi = it->second;
        table.erase(it);
        if (last_model == model) last_model = nullptr, last_index = nullptr;
        Py_XDECREF(mi->weakref);
        delete mi;
    }
    Py_RETURN_NONE;
}

PyMethodDef drop_def = {"drop_index", drop_index, METH_O, nullptr};

// The index of a model, made on first use; nullptr when the model cannot have
// one (no weak references), which leaves every test to the host.
ModelIndex* index_of(PyObject* model, bool make) {
    if (model == last_model) return last_index;
    auto it = table.find(model);
    if (it != table.end()) {
        last_model = model, last_index = it->second;
        return it->second;
    }
    if (!make) return nullptr;
    Ref key(PyLong_FromVoidPtr(model));
    Ref callback(key ? PyCFunction_New(&drop_def, key.get()) : nullptr);
    PyObject* wr = callback ? PyWeakref_NewRef(model, callback.get()) : nullptr;
    if (!wr) {
        PyErr_Clear();
        return nullptr;
    }
    auto* mi = new ModelIndex();
    mi->weakref = wr;
    table.emplace(model, mi);
    last_model = model, last_index = mi;
    return mi;
}

PyObject* layers_values(PyObject* layers) {
    return PyDict_CheckExact(layers) ? PyDict_Values(layers) : PyObject_CallMethod(layers, "values", nullptr);
}

int list_contains(PyObject* model, List which, PyObject* l, PyObject* v) {
    if (!PyList_CheckExact(l) || own_equality(v)) return PySequence_Contains(l, v);
    ModelIndex* mi = index_of(model, true);
    if (!mi) return PySequence_Contains(l, v);
    ListIndex& ix = mi->lists[which];
    bool fresh = false;
    if (ix.list != l || ix.size != PyList_GET_SIZE(l)) {
        ix.rebuild(l);
        fresh = true;
    }
    for (;;) {
        if (ix.own_eq) return PySequence_Contains(l, v);
        Py_ssize_t at = ix.at.find(v);
        if (at >= 0) {
            if (ix.confirmed(l, v, at)) return 1;
        } else if (fresh) {
            return 0;  // every item indexed just now, none with an equality of its own
        } else {
            // Changed in place from outside, or not there: the host's scan decides.
            int r = PySequence_Contains(l, v);
            if (r == 1) ix.rebuild(l);
            return r;
        }
        if (fresh) return PySequence_Contains(l, v);
        ix.rebuild(l);
        fresh = true;
    }
}

}  // namespace

int member_of(PyObject* model, List which, PyObject* value) {
    Ref l(read_attr(model, list_attr(which)));
    if (!l) return -1;
    if (which == Layers) {
        Ref values(layers_values(l.get()));
        return values ? PySequence_Contains(values.get(), value) : -1;
    }
    return list_contains(model, which, l.get(), value);
}

int append_to(PyObject* model, List which, PyObject* obj) {
    Ref l(read_attr(model, list_attr(which)));
    return l ? append_to_list(model, which, l.get(), obj) : -1;
}

int append_to_list(PyObject* model, List which, PyObject* l, PyObject* obj) {
    if (!PyList_CheckExact(l)) {
        Ref r(PyObject_CallMethodOneArg(l, id<"append">(), obj));
        return r ? 0 : -1;
    }
    if (PyList_Append(l, obj) < 0) return -1;
    if (ModelIndex* mi = index_of(model, false)) {
        ListIndex& ix = mi->lists[which];
        if (ix.list == l && ix.size == PyList_GET_SIZE(l) - 1) {
            ix.at.emplace(obj, ix.size++);
            ix.own_eq += own_equality(obj);
        }
    }
    return 0;
}

void undo_append(PyObject* model, List which, PyObject* obj) {
    PyObject* exc = PyErr_GetRaisedException();
    Ref l(read_attr(model, list_attr(which)));
    if (l && PyList_CheckExact(l.get())) {
        Py_ssize_t n = PyList_GET_SIZE(l.get());
        if (n && PyList_GET_ITEM(l.get(), n - 1) == obj) {
            if (ModelIndex* mi = index_of(model, false)) {
                ListIndex& ix = mi->lists[which];
                if (ix.list == l.get() && ix.size == n) {
                    if (ix.at.find(obj) == n - 1) ix.at.erase(obj);
                    ix.size--;
                    ix.own_eq -= own_equality(obj);
                }
            }
            if (PyList_SetSlice(l.get(), n - 1, n, nullptr) < 0) PyErr_Clear();
        }
    }
    PyErr_SetRaisedException(exc);
}

}  // namespace struva_model
