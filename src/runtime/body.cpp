#include "body.hpp"
#include <string_view>
#include <unordered_map>

namespace rt {

namespace {
enum Slot { kStores, kSuper, kKeys, kAttr, kSuperNames, kSlots };
PyObject* slot(Call& c, Slot s) { return PyTuple_GET_ITEM(c.f->consts, s); }
}  // namespace

PyObject* body_consts(const Def& d) {
    // Stores, aligned with the parameters as the code object orders them.
    const Py_ssize_t n = Py_ssize_t(d.params.size()) + 1;
    Ref stores(PyTuple_New(n));
    if (!stores) return nullptr;
    PyTuple_SET_ITEM(stores.get(), 0, Py_NewRef(Py_None));
    Py_ssize_t npos = 1;
    for (const Param& p : d.params) npos += p.kind == Pos;
    Py_ssize_t ipos = 1, ikw = npos;
    for (const Param& p : d.params) {
        PyObject* v = p.store ? intern(p.store) : Py_NewRef(Py_None);
        if (!v) return nullptr;
        PyTuple_SET_ITEM(stores.get(), p.kind == Pos ? ipos++ : ikw++, v);
    }
    // Positions of the base-constructor arguments.
    Ref supers(PyTuple_New(Py_ssize_t(d.super_args.size())));
    if (!supers) return nullptr;
    Py_ssize_t k = 0;
    for (const char* name : d.super_args) {
        Py_ssize_t pos = -1, ip = 1, ik = npos;
        for (const Param& p : d.params) {
            Py_ssize_t here = p.kind == Pos ? ip++ : ik++;
            if (std::string_view(p.name) == name) pos = here;
        }
        if (pos < 0 && d.calls_super && d.body == store_init) {
            PyErr_Format(PyExc_SystemError, "%s: no parameter %s for the base constructor", d.name, name);
            return nullptr;
        }
        PyObject* v = PyLong_FromSsize_t(pos);
        if (!v) return nullptr;
        PyTuple_SET_ITEM(supers.get(), k++, v);
    }
    // Writer keys: (key, attr, test) each.
    Ref keys(PyTuple_New(Py_ssize_t(d.keys.size())));
    if (!keys) return nullptr;
    k = 0;
    for (const Key& key : d.keys) {
        PyObject* t = Py_BuildValue("(NNN)", intern(key.key), intern(key.attr),
                                    key.test ? intern(key.test) : Py_NewRef(Py_None));
        if (!t) return nullptr;
        PyTuple_SET_ITEM(keys.get(), k++, t);
    }
    PyObject* attr = d.attr ? intern(d.attr) : Py_NewRef(Py_None);
    if (!attr) return nullptr;
    PyObject* super_names = Py_NewRef(Py_None);
    if (d.super_by_keyword) {
        Py_SETREF(super_names, PyTuple_New(Py_ssize_t(d.super_args.size())));
        if (!super_names) return nullptr;
        for (size_t i = 0; i < d.super_args.size(); ++i) {
            PyObject* n = intern(d.super_args[i]);
            if (!n) { Py_DECREF(super_names); return nullptr; }
            PyTuple_SET_ITEM(super_names, Py_ssize_t(i), n);
        }
    }
    return Py_BuildValue("(NNNNN)", stores.release(), supers.release(), keys.release(), attr, super_names);
}

Ref lookup_name(PyObject* name, PyObject* ns, PyObject* globals) {
    PyObject* v = nullptr;
    if (ns) {
        if (PyMapping_GetOptionalItem(ns, name, &v) < 0) return Ref();
        if (v) return Ref(v);
    }
    if (PyDict_GetItemRef(globals, name, &v) < 0) return Ref();
    if (v) return Ref(v);
    if (PyDict_GetItemRef(PyEval_GetBuiltins(), name, &v) < 0) return Ref();
    if (v) return Ref(v);
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    return Ref();
}

// ----- base constructor ------------------------------------------------------

int super_init(Call& c, PyObject* const* args, Py_ssize_t n, PyObject* kwnames) {
    const Py_ssize_t npos = n - (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    if (n > kMaxParams) {
        PyErr_SetString(PyExc_SystemError, "too many arguments for the base constructor");
        return -1;
    }
    PyObject* cls = c.f->defining_class;
    if (!cls) {
        PyErr_SetString(PyExc_RuntimeError, "super(): __class__ cell not found");
        return -1;
    }
    PyObject* self = c.self();
    // Fast path: the next __init__ along type(self).__mro__ is one of ours.
    PyObject* mro = Py_TYPE(self)->tp_mro;
    if (mro && PyTuple_Check(mro)) {
        Py_ssize_t i = 0, len = PyTuple_GET_SIZE(mro);
        while (i < len && PyTuple_GET_ITEM(mro, i) != cls) ++i;
        for (++i; i < len; ++i) {
            PyObject* dict = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))->tp_dict;
            PyObject* init = nullptr;
            if (PyDict_GetItemRef(dict, id<"__init__">(), &init) < 0) return -1;
            if (!init) continue;
            Ref hold(init);
            if (!is_function(init)) break;
            PyObject* stack[kMaxParams + 1];
            stack[0] = self;
            for (Py_ssize_t j = 0; j < n; ++j) stack[j + 1] = args[j];
            Ref r(PyObject_Vectorcall(init, stack, size_t(npos + 1), kwnames));
            return r ? 0 : -1;
        }
    }
    // The general road, as super() itself takes it.
    PyObject* sargs[] = {cls, self};
    Ref sup(PyObject_Vectorcall(reinterpret_cast<PyObject*>(&PySuper_Type), sargs, 2, nullptr));
    if (!sup) return -1;
    PyObject* stack[kMaxParams + 1];
    stack[0] = sup.get();
    for (Py_ssize_t j = 0; j < n; ++j) stack[j + 1] = args[j];
    Ref r(PyObject_VectorcallMethod(id<"__init__">(), stack, size_t(npos + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                    kwnames));
    return r ? 0 : -1;
}

int call_super_args(Call& c) {
    PyObject* supers = slot(c, kSuper);
    Py_ssize_t n = PyTuple_GET_SIZE(supers);
    PyObject* args[kMaxParams];
    for (Py_ssize_t i = 0; i < n && i < kMaxParams; ++i)
        args[i] = c.a[PyLong_AsSsize_t(PyTuple_GET_ITEM(supers, i))];
    PyObject* names = slot(c, kSuperNames);
    return super_init(c, args, n, names == Py_None ? nullptr : names);
}

int store_params(Call& c) {
    PyObject* stores = slot(c, kStores);
    Py_ssize_t n = PyTuple_GET_SIZE(stores);
    for (Py_ssize_t i = 1; i < n; ++i) {
        PyObject* name = PyTuple_GET_ITEM(stores, i);
        if (name != Py_None && PyObject_SetAttr(c.self(), name, c.a[i]) < 0) return -1;
    }
    return 0;
}

// ----- common bodies ---------------------------------------------------------

PyObject* store_init(Call& c) {
    const Def& d = *c.f->def;
    if (d.before && d.before(c) < 0) return nullptr;
    if (d.calls_super && call_super_args(c) < 0) return nullptr;
    if (d.after && d.after(c) < 0) return nullptr;
    if (store_params(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* get_attr(Call& c) { return PyObject_GetAttr(c.self(), slot(c, kAttr)); }

PyObject* get_list_copy(Call& c) {
    Ref v(PyObject_GetAttr(c.self(), slot(c, kAttr)));
    return v ? PySequence_List(v.get()) : nullptr;
}

PyObject* not_implemented(Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

static PyObject* written(PyObject* v, As as) {
    switch (as) {
        case Plain: return Py_NewRef(v);
        case Value: return PyObject_GetAttr(v, id<"value">());
        case Id: return PyObject_GetAttr(v, id<"object_id">());
        case ListCopy: return PySequence_List(v);
        case Ids: {
            Ref out(PyList_New(0));
            Ref it(PyObject_GetIter(v));
            if (!out || !it) return nullptr;
            while (PyObject* item = PyIter_Next(it.get())) {
                Ref hold(item);
                Ref oid(PyObject_GetAttr(item, id<"object_id">()));
                if (!oid || PyList_Append(out.get(), oid.get()) < 0) return nullptr;
            }
            if (PyErr_Occurred()) return nullptr;
            return out.release();
        }
    }
    return nullptr;
}

PyObject* write_keys(Call& c) {
    const Def& d = *c.f->def;
    PyObject* keys = slot(c, kKeys);
    Ref out(PyDict_New());
    if (!out) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keys); ++i) {
        PyObject* k = PyTuple_GET_ITEM(keys, i);
        const Key& rule = d.keys[size_t(i)];
        Ref v(PyObject_GetAttr(c.self(), PyTuple_GET_ITEM(k, 1)));
        if (!v) return nullptr;
        if (rule.when != Always) {
            Ref tested = rule.test ? Ref(PyObject_GetAttr(c.self(), PyTuple_GET_ITEM(k, 2))) : Ref::borrow(v.get());
            if (!tested) return nullptr;
            int skip;
            if (rule.when == IfNotNone) {
                skip = tested.get() == Py_None;
            } else {
                int t = PyObject_IsTrue(tested.get());
                if (t < 0) return nullptr;
                skip = !t;
            }
            if (skip) continue;
        }
        Ref w(written(v.get(), rule.as));
        if (!w || PyDict_SetItem(out.get(), PyTuple_GET_ITEM(k, 0), w.get()) < 0) return nullptr;
    }
    return out.release();
}

// ----- helpers ----------------------------------------------------------------

// Interned text of a string with static storage, looked up by its address.
static PyObject* static_name(const char* text) {
    static std::unordered_map<const char*, PyObject*> names;
    auto it = names.find(text);
    if (it != names.end()) return it->second;
    PyObject* s = intern(text);
    if (s) names.emplace(text, s);
    return s;
}

Ref global(Call& c, std::initializer_list<const char*> path) {
    auto it = path.begin();
    PyObject* first = static_name(*it);
    if (!first) return Ref();
    Ref obj = lookup_name(first, nullptr, c.f->globals);
    for (++it; obj && it != path.end(); ++it) {
        PyObject* attr = static_name(*it);
        obj = attr ? Ref(PyObject_GetAttr(obj.get(), attr)) : Ref();
    }
    return obj;
}

int equals(PyObject* a, PyObject* b) {
    Ref r(PyObject_RichCompare(a, b, Py_EQ));
    return r ? PyObject_IsTrue(r.get()) : -1;
}

int contains(PyObject* container, PyObject* value) { return PySequence_Contains(container, value); }

int set_attr(Call& c, PyObject* name, PyObject* value) {
    return name ? PyObject_SetAttr(c.self(), name, value) : -1;
}

int value_error(const char* text) {
    PyErr_SetString(PyExc_ValueError, text);
    return -1;
}

int value_error_with(const char* text, PyObject* value, const char* tail) {
    Ref s(PyObject_Format(value, nullptr));
    if (!s) return -1;
    PyErr_Format(PyExc_ValueError, "%s%U%s", text, s.get(), tail);
    return -1;
}

int set_attrs(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_value) {
    for (auto [attr, value] : attr_value)
        if (!attr || !value || PyObject_SetAttr(c.self(), attr, value) < 0) return -1;
    return 0;
}

int store_in_order(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_param) {
    for (auto [attr, param] : attr_param) {
        PyObject* v = c.arg(param);
        if (!attr || !v || PyObject_SetAttr(c.self(), attr, v) < 0) return -1;
    }
    return 0;
}

}  // namespace rt
