// Class statements run from declarations: namespace from the metaclass's
// __prepare__, members in definition order, then the metaclass call.
#include "body.hpp"
#include <algorithm>
#include <string>
#include <vector>
#include "module.hpp"
#include "lookup.hpp"

namespace rt {

Ref module_global(Exec& x, const char* name) {
    Ref key(intern(name));
    if (!key) return Ref();
    return lookup_name(key.get(), nullptr, x.dict);
}

int class_bases(Exec& x, const char* base, const char* base2, Ref& bases, PyObject*& meta) {
    meta = reinterpret_cast<PyObject*>(&PyType_Type);
    if (!base) {
        bases = Ref(PyTuple_New(0));
        return bases ? 0 : -1;
    }
    Ref first = module_global(x, base);
    if (!first) return -1;
    meta = reinterpret_cast<PyObject*>(Py_TYPE(first.get()));
    if (base2) {
        Ref second = module_global(x, base2);
        if (!second) return -1;
        // The more derived of the two metaclasses, as the class statement picks it.
        PyObject* meta2 = reinterpret_cast<PyObject*>(Py_TYPE(second.get()));
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(meta2), reinterpret_cast<PyTypeObject*>(meta)))
            meta = meta2;
        bases = Ref(PyTuple_Pack(2, first.get(), second.get()));
    } else {
        bases = Ref(PyTuple_Pack(1, first.get()));
    }
    return bases ? 0 : -1;
}

bool stores_dunders_plainly(PyObject* ns) {
    if (PyDict_CheckExact(ns)) return true;
    // Any error on the way: the namespace's own __setitem__ then stores.
    Ref enum_module(PyImport_GetModule(id<"enum">()));
    PyObject *enum_dict = nullptr, *setitem = nullptr, *qualname = nullptr;
    bool plain = enum_module && PyObject_GetOptionalAttr(enum_module.get(), id<"EnumDict">(), &enum_dict) > 0 &&
                 reinterpret_cast<PyObject*>(Py_TYPE(ns)) == enum_dict &&
                 PyObject_GetOptionalAttr(enum_dict, id<"__setitem__">(), &setitem) > 0 && PyFunction_Check(setitem);
    if (plain) {
        // A def of the enum module itself, whose code (as it stands) is EnumDict's own.
        PyObject* code = PyFunction_GET_CODE(setitem);  // borrowed
        plain = PyModule_Check(enum_module.get()) &&
                PyFunction_GET_GLOBALS(setitem) == PyModule_GetDict(enum_module.get()) &&
                PyObject_GetOptionalAttr(code, id<"co_qualname">(), &qualname) > 0 && PyUnicode_Check(qualname) &&
                PyUnicode_EqualToUTF8(qualname, "EnumDict.__setitem__");
    }
    Py_XDECREF(qualname);
    Py_XDECREF(setitem);
    Py_XDECREF(enum_dict);
    if (PyErr_Occurred()) PyErr_Clear();
    return plain;
}

int store_dunder(PyObject* ns, PyObject* key, PyObject* value, bool plain) {
    return plain ? PyDict_SetItem(ns, key, value) : PyObject_SetItem(ns, key, value);
}

Ref prepare(PyObject* meta, PyObject* name, PyObject* bases, PyObject* module_name, PyObject* qualname,
            const char* doc, bool* plain_dunders) {
    Ref ns;
    if (meta == reinterpret_cast<PyObject*>(&PyType_Type) && PyTuple_GET_SIZE(bases) == 0) {
        ns = Ref(PyDict_New());
    } else {
        Ref prep(PyObject_GetAttr(meta, id<"__prepare__">()));
        if (!prep) return Ref();
        PyObject* args[] = {name, bases};
        ns = Ref(PyObject_Vectorcall(prep.get(), args, 2, nullptr));
    }
    if (!ns) return Ref();
    const bool plain = stores_dunders_plainly(ns.get());
    if (plain_dunders) *plain_dunders = plain;
    if (store_dunder(ns.get(), id<"__module__">(), module_name, plain) < 0) return Ref();
    if (store_dunder(ns.get(), id<"__qualname__">(), qualname, plain) < 0) return Ref();
    if (doc) {
        Ref d(code_text(doc));
        if (!d || store_dunder(ns.get(), id<"__doc__">(), d.get(), plain) < 0) return Ref();
    }
    return ns;
}

Ref make_class(PyObject* meta, PyObject* name, PyObject* bases, PyObject* ns) {
    PyObject* args[] = {name, bases, ns};
    return Ref(PyObject_Vectorcall(meta, args, 3, nullptr));
}

Ref make_method(Exec& x, const Def& d, const char* class_name, int line, PyObject* ns, PyObject* cells) {
    Ref abstract;
    if (d.deco == Deco::Abstract || d.deco == Deco::AbstractProperty) {
        abstract = module_global(x, "abstractmethod");
        if (!abstract) return Ref();
    }
    Ref f(make_function(d, class_name, x.name, x.dict, ns, x.decl->source, line));
    if (!f) return Ref();
    if (d.calls_super && PyList_Append(cells, f.get()) < 0) return Ref();
    if (abstract) {
        PyObject* a[] = {f.get()};
        f = Ref(PyObject_Vectorcall(abstract.get(), a, 1, nullptr));
        if (!f) return Ref();
    }
    if (d.deco == Deco::Property || d.deco == Deco::AbstractProperty) {
        PyObject* a[] = {f.get()};
        f = Ref(PyObject_Vectorcall(x.property, a, 1, nullptr));
    } else if (d.deco == Deco::ClassMethod) {
        f = Ref(PyClassMethod_New(f.get()));
    } else if (d.deco == Deco::StaticMethod) {
        f = Ref(PyStaticMethod_New(f.get()));
    }
    return f;
}

bool made_as_asked(PyObject* made, PyObject* meta, PyObject* name, PyObject* bases) {
    if (!PyType_Check(made) || !PyType_HasFeature(reinterpret_cast<PyTypeObject*>(made), Py_TPFLAGS_HEAPTYPE) ||
        !PyType_IsSubtype(Py_TYPE(made), reinterpret_cast<PyTypeObject*>(meta)))
        return false;
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(made);
    PyObject* own = tp->tp_bases;
    if (!own || !PyTuple_Check(own)) return false;
    if (PyTuple_GET_SIZE(bases) == 0) {
        // A statement without bases makes a class of base (object,).
        if (PyTuple_GET_SIZE(own) != 1 || PyTuple_GET_ITEM(own, 0) != reinterpret_cast<PyObject*>(&PyBaseObject_Type))
            return false;
    } else {
        if (PyTuple_GET_SIZE(own) != PyTuple_GET_SIZE(bases)) return false;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(bases); ++i)
            if (PyTuple_GET_ITEM(own, i) != PyTuple_GET_ITEM(bases, i)) return false;
    }
    PyObject* own_name = reinterpret_cast<PyHeapTypeObject*>(made)->ht_name;
    return own_name && PyUnicode_Check(own_name) && PyUnicode_Compare(own_name, name) == 0;
}

static int finish_class(Exec& x, OpenClass& c, PyObject* cls) {
    PyObject* name = c.name.get();
    // The constructors that call their base constructor find it through the
    // class type.__new__ put into the statement's cell, as the methods of a
    // plain class do, and the same checks guard the class handed back.
    PyObject* defining = c.cell ? PyCell_GET(c.cell.get()) : nullptr;
    if (c.cell && PyType_Check(cls)) {
        if (!defining) {
            PyErr_Format(PyExc_RuntimeError,
                         "__class__ not set defining %.200R as %.200R. Was __classcell__ propagated to type.__new__?",
                         name, cls);
            return -1;
        }
        if (defining != cls) {
            PyErr_Format(PyExc_TypeError, "__class__ set to %.200R defining %.200R as %.200R", defining, name, cls);
            return -1;
        }
    }
    if (defining) {
        // The list is reachable (through the collector) while user code runs:
        // only our own functions in it are given their class.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(c.cells.get()); ++i) {
            PyObject* item = PyList_GET_ITEM(c.cells.get(), i);
            if (!is_function(item)) continue;
            Function* f = reinterpret_cast<Function*>(item);
            Py_XSETREF(f->defining_class, Py_NewRef(defining));
        }
    }
    // Only a class made for this statement is called directly; whatever else a
    // metaclass hands back (any object, a built-in type) is bound as it is.
    if (made_as_asked(cls, c.meta, name, c.bases.get()) && (!c.cell || defining == cls)) install_class_call(cls);
    return PyDict_SetItem(x.dict, name, cls);
}

int open_class(Exec& x, int line, const char* base, const char* base2, const char* name, const char* doc,
               OpenClass& c) {
    x.line = line;
    if (class_bases(x, base, base2, c.bases, c.meta) < 0) return -1;
    // Held for the statement: user code on the way may give the bases another metaclass.
    c.hold_meta = Ref::borrow(c.meta);
    c.name = Ref(intern(name));
    if (!c.name) return -1;
    c.ns = prepare(c.meta, c.name.get(), c.bases.get(), x.name, c.name.get(), doc);
    if (!c.ns) return -1;
    c.cells = Ref(PyList_New(0));
    return c.cells ? 0 : -1;
}

Ref close_class(Exec& x, OpenClass& c) {
    // As the body of a class whose methods use super() ends: the namespace gets
    // the cell that type.__new__ fills with the class it makes.
    if (PyList_GET_SIZE(c.cells.get())) {
        c.cell = Ref(PyCell_New(nullptr));
        if (!c.cell || PyObject_SetItem(c.ns.get(), id<"__classcell__">(), c.cell.get()) < 0) return Ref();
    }
    Ref made = make_class(c.meta, c.name.get(), c.bases.get(), c.ns.get());
    if (!made || finish_class(x, c, made.get()) < 0) return Ref();
    return made;
}

int store_member(PyObject* ns, PyObject* key, PyObject* value, bool plain, MemberState& state) {
    if (plain && !state.read) {
        state.read = true;
        PyObject *names = nullptr, *last = nullptr, *ignore = nullptr;
        int ok = PyObject_GetOptionalAttr(ns, id<"_member_names">(), &names);
        if (ok > 0) ok = PyObject_GetOptionalAttr(ns, id<"_last_values">(), &last);
        if (ok > 0) ok = PyObject_GetOptionalAttr(ns, id<"_ignore">(), &ignore);
        state.names = Ref(names);
        state.last = Ref(last);
        state.ignore = Ref(ignore);
        if (ok < 0) return -1;
        // `in` on the namespace: dict's own __contains__, found through the class.
        Ref own(ok > 0 ? PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(ns)), id<"__contains__">()) : nullptr);
        Ref dicts(own ? PyObject_GetAttr(reinterpret_cast<PyObject*>(&PyDict_Type), id<"__contains__">()) : nullptr);
        if (ok > 0 && !dicts) return -1;
        state.usable = ok > 0 && own.get() == dicts.get() && PyDict_CheckExact(names) && PyList_CheckExact(last) &&
                       PyList_CheckExact(ignore) && PyList_GET_SIZE(ignore) == 0;
    }
    if (plain && state.usable && (PyLong_CheckExact(value) || PyUnicode_CheckExact(value)) && PyUnicode_CheckExact(key) &&
        PyUnicode_GET_LENGTH(key) > 0 && PyUnicode_READ_CHAR(key, 0) != '_') {
        int known = PyDict_Contains(state.names.get(), key);
        if (known < 0) return -1;
        int there = known ? 1 : PyDict_Contains(ns, key);
        if (there < 0) return -1;
        if (!there) {
            if (PyDict_SetItem(state.names.get(), key, Py_None) < 0) return -1;
            if (PyList_Append(state.last.get(), value) < 0) return -1;
            return PyDict_SetItem(ns, key, value);
        }
    }
    return PyObject_SetItem(ns, key, value);
}


namespace {

int create_enum(Exec& x, const char* outer, const EnumDecl& e, PyObject* outer_ns) {
    Ref base = module_global(x, "Enum");
    if (!base) return -1;
    Ref bases(PyTuple_Pack(1, base.get()));
    if (!bases) return -1;
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(base.get()));
    Ref hold_meta = Ref::borrow(meta);
    Ref name(intern(e.name));
    Ref qualname(dotted_name(outer, e.name));
    if (!name || !qualname) return -1;
    bool plain = false;
    Ref ns = prepare(meta, name.get(), bases.get(), x.name, qualname.get(), e.doc, &plain);
    if (!ns) return -1;
    Ref ann(PyDict_New());
    Ref text(e.annotation ? code_text(e.annotation) : PyUnicode_FromFormat("'%U'", qualname.get()));
    Ref keys(PyTuple_New(Py_ssize_t(e.members.size())));
    if (!ann || !text || !keys) return -1;
    Py_ssize_t i = 0;
    for (const EnumMember& m : e.members) {
        PyObject* key = intern(m.name);
        if (!key) return -1;
        PyTuple_SET_ITEM(keys.get(), i++, key);
        if (PyDict_SetItem(ann.get(), key, text.get()) < 0) return -1;
    }
    if (store_dunder(ns.get(), id<"__annotations__">(), ann.get(), plain) < 0) return -1;
    i = 0;
    MemberState state;
    for (const EnumMember& m : e.members) {
        Ref v(PyLong_FromLongLong(m.value));
        if (!v || store_member(ns.get(), PyTuple_GET_ITEM(keys.get(), i++), v.get(), plain, state) < 0) return -1;
    }
    Ref cls = make_class(meta, name.get(), bases.get(), ns.get());
    if (!cls) return -1;
    if (made_as_asked(cls.get(), meta, name.get(), bases.get()) && note_own_enum(cls.get()) < 0) return -1;
    return PyObject_SetItem(outer_ns, name.get(), cls.get());
}

// Binds one def into the namespace; `cells` collects the constructors that
// call their base constructor.
int bind_def(Exec& x, const ClassDecl& cls, const Def& d, PyObject* ns, PyObject* cells) {
    Ref f = make_method(x, d, cls.name, cls.line, ns, cells);
    Ref key(f ? intern(d.name) : nullptr);
    if (!key) return -1;
    return PyObject_SetItem(ns, key.get(), f.get());
}

// Binds a class attribute: a dotted name looked up in the namespace under
// construction first, then in the module.
int bind_attr(Exec& x, const ClassAttr& a, PyObject* ns) {
    const char* dot = strchr(a.expr, '.');
    Ref first(dot ? PyUnicode_FromStringAndSize(a.expr, dot - a.expr) : PyUnicode_FromString(a.expr));
    if (!first) return -1;
    Ref v = lookup_name(first.get(), ns, x.dict);
    while (v && dot) {
        const char* next = strchr(dot + 1, '.');
        Ref part(next ? PyUnicode_FromStringAndSize(dot + 1, next - dot - 1) : PyUnicode_FromString(dot + 1));
        v = part ? Ref(PyObject_GetAttr(v.get(), part.get())) : Ref();
        dot = next;
    }
    Ref key(intern(a.name));
    if (!v || !key) return -1;
    return PyObject_SetItem(ns, key.get(), v.get());
}

// `__static_attributes__` as the compiler sets it at the end of a class body: the
// names in sorted order, each once.
int set_static_attributes(const ClassDecl& cls, PyObject* ns) {
    std::vector<std::string> names(cls.static_attributes.begin(), cls.static_attributes.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    Ref t(PyTuple_New(Py_ssize_t(names.size())));
    if (!t) return -1;
    for (size_t i = 0; i < names.size(); ++i) {
        PyObject* name = intern(names[i].c_str());
        if (!name) return -1;
        PyTuple_SET_ITEM(t.get(), Py_ssize_t(i), name);
    }
    return PyObject_SetItem(ns, id<"__static_attributes__">(), t.get());
}

}  // namespace

int create_class(Exec& x, const ClassDecl& cls) {
    OpenClass c;
    if (open_class(x, cls.line, cls.base, cls.base2, cls.name, cls.doc, c) < 0) return -1;
    for (const Member& m : cls.members) {
        int rc = std::holds_alternative<EnumDecl>(m)  ? create_enum(x, cls.name, std::get<EnumDecl>(m), c.ns.get())
                 : std::holds_alternative<ClassAttr>(m) ? bind_attr(x, std::get<ClassAttr>(m), c.ns.get())
                                                        : bind_def(x, cls, std::get<Def>(m), c.ns.get(), c.cells.get());
        if (rc < 0) return -1;
    }
    if (!cls.static_attributes.empty() && set_static_attributes(cls, c.ns.get()) < 0) return -1;
    return close_class(x, c) ? 0 : -1;
}

}  // namespace rt
