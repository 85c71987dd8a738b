// Class statements run from declarations: namespace from the metaclass's
// __prepare__, members in definition order, then the metaclass call.
#include "body.hpp"
#include "module.hpp"

namespace rt {

Ref module_global(Exec& x, const char* name) {
    Ref key(intern(name));
    if (!key) return Ref();
    return lookup_name(key.get(), nullptr, x.dict);
}

namespace {

// Namespace for a class of metaclass `meta`: __prepare__(name, bases), or a
// new dict for a plain class; with __module__, __qualname__ and __doc__ set.
Ref prepare(PyObject* meta, PyObject* name, PyObject* bases, PyObject* module_name, PyObject* qualname,
            const char* doc) {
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
    if (PyObject_SetItem(ns.get(), id<"__module__">(), module_name) < 0) return Ref();
    if (PyObject_SetItem(ns.get(), id<"__qualname__">(), qualname) < 0) return Ref();
    if (doc) {
        Ref d(PyUnicode_FromString(doc));
        if (!d || PyObject_SetItem(ns.get(), id<"__doc__">(), d.get()) < 0) return Ref();
    }
    return ns;
}

Ref make_class(PyObject* meta, PyObject* name, PyObject* bases, PyObject* ns) {
    PyObject* args[] = {name, bases, ns};
    return Ref(PyObject_Vectorcall(meta, args, 3, nullptr));
}

int create_enum(Exec& x, const char* outer, const EnumDecl& e, PyObject* outer_ns) {
    Ref base = module_global(x, "Enum");
    if (!base) return -1;
    Ref bases(PyTuple_Pack(1, base.get()));
    if (!bases) return -1;
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(base.get()));
    Ref name(intern(e.name));
    Ref qualname(PyUnicode_FromFormat("%s.%s", outer, e.name));
    if (!name || !qualname) return -1;
    Ref ns = prepare(meta, name.get(), bases.get(), x.name, qualname.get(), e.doc);
    if (!ns) return -1;
    Ref ann(PyDict_New());
    if (!ann) return -1;
    for (const EnumMember& m : e.members) {
        Ref text(e.annotation ? PyUnicode_FromString(e.annotation) : PyUnicode_FromFormat("'%U'", qualname.get()));
        if (!text || PyDict_SetItemString(ann.get(), m.name, text.get()) < 0) return -1;
    }
    if (PyObject_SetItem(ns.get(), id<"__annotations__">(), ann.get()) < 0) return -1;
    for (const EnumMember& m : e.members) {
        Ref key(intern(m.name));
        Ref v(PyLong_FromLongLong(m.value));
        if (!key || !v || PyObject_SetItem(ns.get(), key.get(), v.get()) < 0) return -1;
    }
    Ref cls = make_class(meta, name.get(), bases.get(), ns.get());
    if (!cls) return -1;
    return PyObject_SetItem(outer_ns, name.get(), cls.get());
}

// Binds one def into the namespace; `cells` collects the constructors that
// call their base constructor.
int bind_def(Exec& x, const ClassDecl& cls, const Def& d, PyObject* ns, PyObject* cells) {
    Ref abstract;
    if (d.deco == Deco::Abstract || d.deco == Deco::AbstractProperty) {
        abstract = module_global(x, "abstractmethod");
        if (!abstract) return -1;
    }
    Ref f(make_function(d, cls.name, x.name, x.dict, ns, x.decl->source, cls.line));
    if (!f) return -1;
    if (d.calls_super && PyList_Append(cells, f.get()) < 0) return -1;
    if (abstract) {
        PyObject* a[] = {f.get()};
        f = Ref(PyObject_Vectorcall(abstract.get(), a, 1, nullptr));
        if (!f) return -1;
    }
    if (d.deco == Deco::Property || d.deco == Deco::AbstractProperty) {
        PyObject* a[] = {f.get()};
        f = Ref(PyObject_Vectorcall(x.property, a, 1, nullptr));
        if (!f) return -1;
    }
    if (d.deco == Deco::ClassMethod) {
        f = Ref(PyClassMethod_New(f.get()));
        if (!f) return -1;
    }
    Ref key(intern(d.name));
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

}  // namespace

int create_class(Exec& x, const ClassDecl& cls) {
    x.line = cls.line;
    Ref bases;
    PyObject* meta = reinterpret_cast<PyObject*>(&PyType_Type);
    if (cls.base) {
        Ref base = module_global(x, cls.base);
        if (!base) return -1;
        meta = reinterpret_cast<PyObject*>(Py_TYPE(base.get()));
        if (cls.base2) {
            Ref base2 = module_global(x, cls.base2);
            if (!base2) return -1;
            // The more derived of the two metaclasses, as the class statement picks it.
            PyObject* meta2 = reinterpret_cast<PyObject*>(Py_TYPE(base2.get()));
            if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(meta2), reinterpret_cast<PyTypeObject*>(meta)))
                meta = meta2;
            bases = Ref(PyTuple_Pack(2, base.get(), base2.get()));
        } else {
            bases = Ref(PyTuple_Pack(1, base.get()));
        }
    } else {
        bases = Ref(PyTuple_New(0));
    }
    if (!bases) return -1;
    Ref name(intern(cls.name));
    if (!name) return -1;
    Ref ns = prepare(meta, name.get(), bases.get(), x.name, name.get(), cls.doc);
    if (!ns) return -1;
    Ref cells(PyList_New(0));
    if (!cells) return -1;
    for (const Member& m : cls.members) {
        int rc = std::holds_alternative<EnumDecl>(m)  ? create_enum(x, cls.name, std::get<EnumDecl>(m), ns.get())
                 : std::holds_alternative<ClassAttr>(m) ? bind_attr(x, std::get<ClassAttr>(m), ns.get())
                                                        : bind_def(x, cls, std::get<Def>(m), ns.get(), cells.get());
        if (rc < 0) return -1;
    }
    Ref made = make_class(meta, name.get(), bases.get(), ns.get());
    if (!made) return -1;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(cells.get()); ++i) {
        Function* f = reinterpret_cast<Function*>(PyList_GET_ITEM(cells.get(), i));
        Py_XSETREF(f->defining_class, Py_NewRef(made.get()));
    }
    install_class_call(made.get());
    return PyDict_SetItem(x.dict, name.get(), made.get());
}

}  // namespace rt
