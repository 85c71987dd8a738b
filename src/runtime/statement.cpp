// Imports at any level, enumerations with text values, and class statements
// with plain attributes, static methods and class methods.
#include "statement.hpp"
#include "body.hpp"

namespace rt {

namespace {

Ref text_list(const std::vector<const char*>& texts) {
    Ref list(PyList_New(0));
    if (!list) return Ref();
    for (const char* t : texts) {
        Ref s(intern(t));
        if (!s || PyList_Append(list.get(), s.get()) < 0) return Ref();
    }
    return list;
}

// `from <module> import <name>` as the host takes one name: the attribute, else
// the submodule registered under "<module>.<name>", else ImportError.
Ref import_from(PyObject* mod, PyObject* name) {
    PyObject* v = nullptr;
    if (PyObject_GetOptionalAttr(mod, name, &v) < 0) return Ref();
    if (v) return Ref(v);
    Ref pkgname;
    if (PyObject_GetOptionalAttr(mod, id<"__name__">(), &v) < 0) return Ref();
    pkgname = Ref(v);
    if (pkgname && PyUnicode_Check(pkgname.get())) {
        Ref full(PyUnicode_FromFormat("%U.%U", pkgname.get(), name));
        if (!full) return Ref();
        Ref sub(PyImport_GetModule(full.get()));
        if (sub) return sub;
        if (PyErr_Occurred()) return Ref();
    } else {
        pkgname = Ref(PyUnicode_FromString("<unknown module name>"));
        if (!pkgname) return Ref();
    }
    Ref path(PyModule_Check(mod) ? PyModule_GetFilenameObject(mod) : nullptr);
    if (!path) {
        PyErr_Clear();
        path = Ref(PyUnicode_FromString("unknown location"));
        if (!path) return Ref();
    }
    Ref msg(PyUnicode_FromFormat("cannot import name %R from %R (%U)", name, pkgname.get(), path.get()));
    if (!msg) return Ref();
    Ref args(PyTuple_Pack(1, msg.get()));
    Ref kwargs(Py_BuildValue("{sOsOsO}", "name", pkgname.get(), "path", path.get(), "name_from", name));
    if (!args || !kwargs) return Ref();
    Ref exc(PyObject_Call(PyExc_ImportError, args.get(), kwargs.get()));
    if (exc) PyErr_SetObject(PyExc_ImportError, exc.get());
    return Ref();
}

int run_import(Exec& x, const Import& imp) {
    Ref modname(PyUnicode_FromString(imp.module));
    if (!modname) return -1;
    Ref fromlist = imp.names.empty() ? Ref::borrow(Py_None) : text_list(imp.names);
    if (!fromlist) return -1;
    Ref mod(PyImport_ImportModuleLevelObject(modname.get(), x.dict, x.dict, fromlist.get(), imp.level));
    if (!mod) return -1;
    if (imp.names.empty()) {
        for (const char* attr : imp.path) {
            Ref key(intern(attr));
            if (!key) return -1;
            mod = import_from(mod.get(), key.get());
            if (!mod) return -1;
        }
        Ref key(intern(imp.bind_as ? imp.bind_as : imp.module));
        return key ? PyDict_SetItem(x.dict, key.get(), mod.get()) : -1;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fromlist.get()); ++i) {
        PyObject* name = PyList_GET_ITEM(fromlist.get(), i);
        Ref v = import_from(mod.get(), name);
        if (!v || PyDict_SetItem(x.dict, name, v.get()) < 0) return -1;
    }
    return 0;
}

// A namespace for a class named `name` of metaclass `meta`, with __module__,
// __qualname__ and __doc__ set.
Ref prepare(Exec& x, PyObject* meta, PyObject* name, PyObject* bases, const char* doc) {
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
    if (PyObject_SetItem(ns.get(), id<"__module__">(), x.name) < 0) return Ref();
    if (PyObject_SetItem(ns.get(), id<"__qualname__">(), name) < 0) return Ref();
    if (doc) {
        Ref d(PyUnicode_FromString(doc));
        if (!d || PyObject_SetItem(ns.get(), id<"__doc__">(), d.get()) < 0) return Ref();
    }
    return ns;
}

// The class's one base (or none) and its metaclass.
int bases_of(Exec& x, const char* base, Ref& bases, PyObject*& meta) {
    meta = reinterpret_cast<PyObject*>(&PyType_Type);
    if (!base) {
        bases = Ref(PyTuple_New(0));
        return bases ? 0 : -1;
    }
    Ref b = module_global(x, base);
    if (!b) return -1;
    meta = reinterpret_cast<PyObject*>(Py_TYPE(b.get()));
    bases = Ref(PyTuple_Pack(1, b.get()));
    return bases ? 0 : -1;
}

// Gives a function made for a method the first parameter a static or class
// method has: none, or `cls`.
int rebind_first(PyObject* fn, Bind bind) {
    Function* f = reinterpret_cast<Function*>(fn);
    Py_ssize_t n = PyTuple_GET_SIZE(f->varnames);
    Ref varnames;
    if (bind == Bind::Static) {
        varnames = Ref(PyTuple_GetSlice(f->varnames, 1, n));
        f->argcount -= 1;
    } else {
        varnames = Ref(PyTuple_New(n));
        if (!varnames) return -1;
        PyObject* cls = intern("cls");
        if (!cls) return -1;
        PyTuple_SET_ITEM(varnames.get(), 0, cls);
        for (Py_ssize_t i = 1; i < n; ++i)
            PyTuple_SET_ITEM(varnames.get(), i, Py_NewRef(PyTuple_GET_ITEM(f->varnames, i)));
    }
    if (!varnames) return -1;
    Ref replace(PyObject_GetAttr(f->code, id<"replace">()));
    if (!replace) return -1;
    Ref kw(Py_BuildValue("{s:n,s:n,s:O}", "co_argcount", f->argcount, "co_nlocals",
                         PyTuple_GET_SIZE(varnames.get()), "co_varnames", varnames.get()));
    Ref noargs(PyTuple_New(0));
    if (!kw || !noargs) return -1;
    Ref code(PyObject_Call(replace.get(), noargs.get(), kw.get()));
    if (!code) return -1;
    Py_SETREF(f->code, code.release());
    Py_SETREF(f->varnames, varnames.release());
    return 0;
}

}  // namespace

int run_imports(Exec& x, const std::vector<Import>& imports) {
    for (const Import& imp : imports)
        if (run_import(x, imp) < 0) return -1;
    return 0;
}

int create_text_enum(Exec& x, const TextEnum& e) {
    x.line = e.line;
    Ref bases;
    PyObject* meta;
    if (bases_of(x, "Enum", bases, meta) < 0) return -1;
    Ref name(intern(e.name));
    if (!name) return -1;
    Ref ns = prepare(x, meta, name.get(), bases.get(), e.doc);
    if (!ns) return -1;
    Ref ann(PyDict_New());
    Ref text(PyUnicode_FromFormat("'%s'", e.name));
    if (!ann || !text) return -1;
    if (PyObject_SetItem(ns.get(), id<"__annotations__">(), ann.get()) < 0) return -1;
    for (const TextMember& m : e.members) {
        Ref key(intern(m.name));
        Ref v(PyUnicode_FromString(m.value));
        if (!key || !v || PyDict_SetItem(ann.get(), key.get(), text.get()) < 0 ||
            PyObject_SetItem(ns.get(), key.get(), v.get()) < 0)
            return -1;
    }
    PyObject* args[] = {name.get(), bases.get(), ns.get()};
    Ref cls(PyObject_Vectorcall(meta, args, 3, nullptr));
    return cls ? PyDict_SetItem(x.dict, name.get(), cls.get()) : -1;
}

int run_class_statement(Exec& x, const ClassStatement& cls, Ref* made) {
    x.line = cls.line;
    Ref bases;
    PyObject* meta;
    if (bases_of(x, cls.base, bases, meta) < 0) return -1;
    Ref name(intern(cls.name));
    if (!name) return -1;
    Ref ns = prepare(x, meta, name.get(), bases.get(), cls.doc);
    if (!ns) return -1;
    Ref cells(PyList_New(0));
    if (!cells) return -1;
    for (const Item& item : cls.items) {
        Ref key, value;
        if (const Attr* a = std::get_if<Attr>(&item)) {
            key = Ref(intern(a->name));
            value = Ref(a->make());
        } else {
            const Method& m = std::get<Method>(item);
            key = Ref(intern(m.def.name));
            value = Ref(make_function(m.def, cls.name, x.name, x.dict, ns.get(), x.decl->source, cls.line));
            if (value && m.def.calls_super && PyList_Append(cells.get(), value.get()) < 0) return -1;
            if (value && m.bind != Bind::Method) {
                if (rebind_first(value.get(), m.bind) < 0) return -1;
                PyObject* wrapper = m.bind == Bind::Static ? reinterpret_cast<PyObject*>(&PyStaticMethod_Type)
                                                           : reinterpret_cast<PyObject*>(&PyClassMethod_Type);
                PyObject* a[] = {value.get()};
                value = Ref(PyObject_Vectorcall(wrapper, a, 1, nullptr));
            }
        }
        if (!key || !value || PyObject_SetItem(ns.get(), key.get(), value.get()) < 0) return -1;
    }
    PyObject* args[] = {name.get(), bases.get(), ns.get()};
    Ref out(PyObject_Vectorcall(meta, args, 3, nullptr));
    if (!out) return -1;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(cells.get()); ++i) {
        Function* f = reinterpret_cast<Function*>(PyList_GET_ITEM(cells.get(), i));
        Py_XSETREF(f->defining_class, Py_NewRef(out.get()));
    }
    install_class_call(out.get());
    if (PyDict_SetItem(x.dict, name.get(), out.get()) < 0) return -1;
    if (made) *made = std::move(out);
    return 0;
}

}  // namespace rt
