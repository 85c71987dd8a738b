// Class statements run from declarations: namespace from the metaclass's
// __prepare__, members in definition order, then the metaclass call.
#include "body.hpp"
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include "module.hpp"
#include "lookup.hpp"

namespace rt {

Ref module_global(Exec& x, const char* name) {
    Ref key(intern(name));
    if (!key) return Ref();
    return lookup_name(key.get(), nullptr, x.dict, x.builtins);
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

namespace {

// Whether `text` is the text of `obj` (an exact str).
bool text_is(PyObject* obj, const char* text) {
    return obj && PyUnicode_CheckExact(obj) && PyUnicode_EqualToUTF8(obj, text);
}

// Whether every key of `dict` is an exact str: looking one up runs no code.
bool str_keys(PyObject* dict) {
    if (!PyDict_Check(dict)) return false;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

// A dict stored into directly: str keys alone, and no watcher (of any
// extension) to run code when it changes.
bool plain_keys(PyObject* dict) {
    return str_keys(dict) && !(reinterpret_cast<PyDictObject*>(dict)->_ma_watcher_tag & 0xFF);
}

// What EnumDict.__setitem__ reads of the enum module, found to be the
// module's own (its helper defs, EnumDict's own __setitem__, its member,
// nonmember and auto classes of metaclass type, and no global or built-in
// shadowing a built-in it calls), remembered while the module dict and its
// built-ins send no event, the class keeps its tag and the defs their code.
constexpr const char* kHelperDefs[] = {"_is_private", "_is_sunder", "_is_dunder", "_is_descriptor",
                                       "_is_internal_class"};
constexpr const char* kHelperClasses[] = {"member", "nonmember", "auto"};
// The built-ins the remembered defs call, each with the object the host gives it.
struct Builtin {
    const char* name;
    PyTypeObject* type;  // nullptr: a function of the builtins module
};
const Builtin kBuiltins[] = {{"isinstance", nullptr}, {"hasattr", nullptr},   {"getattr", nullptr},
                             {"setattr", nullptr},    {"len", nullptr},       {"any", nullptr},
                             {"type", &PyType_Type},  {"tuple", &PyTuple_Type}, {"super", &PySuper_Type},
                             {"set", &PySet_Type},    {"list", &PyList_Type}, {"str", &PyUnicode_Type},
                             {"staticmethod", &PyStaticMethod_Type},          {"object", &PyBaseObject_Type}};
// What EnumType.__prepare__ runs for `class X(Enum)`: its own classmethods,
// then EnumDict.__init__.
constexpr const char* kPrepareDefs[] = {"EnumType.__prepare__", "EnumType._check_for_existing_members_",
                                        "EnumType._get_mixins_", "EnumType._find_data_type_"};
constexpr int kPrepare = 4;
PyObject* prepare_key(int i) {
    switch (i) {
        case 0: return id<"__prepare__">();
        case 1: return id<"_check_for_existing_members_">();
        case 2: return id<"_get_mixins_">();
        default: return id<"_find_data_type_">();
    }
}
struct EnumModule {
    PyObject* globals = nullptr;  // each held
    PyObject* builtins = nullptr;
    PyObject* enum_dict = nullptr;
    unsigned int version = 0;
    PyObject* defs[6] = {};       // the helper defs, then __setitem__
    PyObject* codes[6] = {};
    PyObject* classes[3] = {};
    bool unchanged = false;       // cleared by any event on the module dict or its built-ins
    // For the namespace of `class X(Enum)`, when `prepares` (see enum_namespace).
    bool prepares = false;
    PyObject* enum_type = nullptr;
    PyObject* enum_cls = nullptr;
    unsigned int enum_type_version = 0, enum_cls_version = 0;
    PyObject* prepare_defs[kPrepare + 1] = {};  // kPrepareDefs, then EnumDict.__init__
    PyObject* prepare_codes[kPrepare + 1] = {};
};
EnumModule g_enum;

int on_enum_module_changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    if (dict == g_enum.globals || dict == g_enum.builtins) g_enum.unchanged = false;
    return 0;
}

bool own_def(PyObject* f, PyObject* globals, const char* qualname) {
    if (!f || !PyFunction_Check(f) || PyFunction_GET_GLOBALS(f) != globals) return false;
    Ref q(PyObject_GetAttr(PyFunction_GET_CODE(f), id<"co_qualname">()));
    if (!q) PyErr_Clear();
    return text_is(q.get(), qualname);
}

// The built-ins `def` runs with, when each of kBuiltins is the host's own
// there and no global of its module shadows one; else nullptr. No code runs.
PyObject* plain_builtins(PyObject* globals, PyObject* def) {
    PyObject* b = reinterpret_cast<PyFunctionObject*>(def)->func_builtins;
    if (!b || !PyDict_CheckExact(b) || !str_keys(b)) return nullptr;
    for (const Builtin& x : kBuiltins) {
        PyObject* v = PyDict_GetItemString(b, x.name);
        if (!v || PyDict_GetItemString(globals, x.name) ||
            (x.type ? v != reinterpret_cast<PyObject*>(x.type) : !is_c_function(v, "builtins", x.name)))
            return nullptr;
    }
    return b;
}

// The function a classmethod or staticmethod object `m` of exactly that type
// wraps (new reference), or nullptr (no exception set).
Ref wrapped(PyObject* m, PyTypeObject* type) {
    if (!m || Py_TYPE(m) != type) return Ref();
    Ref f(PyObject_GetAttr(m, id<"__func__">()));
    if (!f) PyErr_Clear();
    return f;
}

// Whether the `super()` of `f` (a def of a class body) names `cls`.
bool super_of(PyObject* f, PyObject* cls) {
    PyObject* closure = PyFunction_GET_CLOSURE(f);
    if (!closure || !PyTuple_CheckExact(closure) || PyTuple_GET_SIZE(closure) != 1) return false;
    PyObject* cell = PyTuple_GET_ITEM(closure, 0);
    return PyCell_Check(cell) && PyCell_GET(cell) == cls;
}

// What EnumType.__prepare__ reads and runs for `class X(Enum)` (see
// enum_namespace), read into `m` when it is all the module's own; else
// m.prepares stays false. Look-ups first (they may run code), on held classes.
void read_enum_prepare(EnumModule& m, PyObject* globals, PyObject* builtins) {
    Ref enum_type = Ref::borrow(PyDict_GetItemString(globals, "EnumType"));
    Ref enum_cls = Ref::borrow(PyDict_GetItemString(globals, "Enum"));
    if (!enum_type || !enum_cls || Py_TYPE(enum_type.get()) != &PyType_Type ||
        Py_TYPE(enum_cls.get()) != reinterpret_cast<PyTypeObject*>(enum_type.get()))
        return;
    auto* meta = reinterpret_cast<PyTypeObject*>(enum_type.get());
    auto* cls = reinterpret_cast<PyTypeObject*>(enum_cls.get());
    auto* dict_type = reinterpret_cast<PyTypeObject*>(m.enum_dict);
    const unsigned int meta_version = meta->tp_version_tag, cls_version = cls->tp_version_tag;
    // With str keys alone in the dicts of both MROs, the look-ups run no code.
    const auto mro_is = [](PyTypeObject* tp, PyObject* second) {
        PyObject* mro = tp->tp_mro;
        return mro && PyTuple_CheckExact(mro) && PyTuple_GET_SIZE(mro) == 3 &&
               PyTuple_GET_ITEM(mro, 0) == reinterpret_cast<PyObject*>(tp) && PyTuple_GET_ITEM(mro, 1) == second &&
               PyTuple_GET_ITEM(mro, 2) == reinterpret_cast<PyObject*>(&PyBaseObject_Type) && tp->tp_dict &&
               str_keys(tp->tp_dict);
    };
    if (!mro_is(meta, reinterpret_cast<PyObject*>(&PyType_Type)) ||
        !mro_is(dict_type, reinterpret_cast<PyObject*>(&PyDict_Type)))
        return;
    Ref defs[kPrepare + 1];
    for (int i = 0; i < kPrepare; ++i) defs[i] = wrapped(type_lookup(meta, prepare_key(i)).get(), &PyClassMethod_Type);
    defs[kPrepare] = type_lookup(dict_type, id<"__init__">());
    // What __prepare__ reads of Enum are entries of its own dict.
    Ref mro_getter = type_lookup(&PyType_Type, id<"__mro__">());
    bool plain_reads = type_lookup(meta, id<"__mro__">()).get() == mro_getter.get();
    for (PyObject* name : {id<"_member_names_">(), id<"_member_type_">(), id<"_generate_next_value_">()})
        plain_reads = plain_reads && !type_lookup(meta, name);
    if (!plain_reads) return;
    PyObject* mro = cls->tp_mro;
    if (!meta_version || !cls_version || meta->tp_version_tag != meta_version || cls->tp_version_tag != cls_version ||
        !PyType_HasFeature(meta, Py_TPFLAGS_HEAPTYPE) || meta->tp_getattro != PyType_Type.tp_getattro ||
        cls->tp_dict == nullptr || !str_keys(cls->tp_dict) || !mro || PyTuple_GET_SIZE(mro) != 2 ||
        PyTuple_GET_ITEM(mro, 0) != enum_cls.get() || PyTuple_GET_ITEM(mro, 1) != reinterpret_cast<PyObject*>(&PyBaseObject_Type) ||
        Py_TYPE(m.enum_dict) != &PyType_Type || dict_type->tp_new != PyDict_Type.tp_new ||
        dict_type->tp_setattro != PyObject_GenericSetAttr || !super_of(defs[kPrepare].get(), m.enum_dict))
        return;
    for (int i = 0; i < kPrepare; ++i)
        if (!own_def(defs[i].get(), globals, kPrepareDefs[i])) return;
    if (!own_def(defs[kPrepare].get(), globals, "EnumDict.__init__")) return;
    for (const Ref& d : defs)
        if (reinterpret_cast<PyFunctionObject*>(d.get())->func_builtins != builtins) return;
    if (PyDict_GetItemString(globals, "EnumType") != enum_type.get() ||
        PyDict_GetItemString(globals, "Enum") != enum_cls.get())
        return;
    m.enum_type = enum_type.release();
    m.enum_cls = enum_cls.release();
    m.enum_type_version = meta_version;
    m.enum_cls_version = cls_version;
    for (int i = 0; i <= kPrepare; ++i) {
        m.prepare_codes[i] = Py_NewRef(PyFunction_GET_CODE(defs[i].get()));
        m.prepare_defs[i] = defs[i].release();
    }
    m.prepares = true;
}

// Reads the enum module afresh. EnumDict is held and its look-ups come first
// (a key of its dicts may run code); the module dict is read after them, with
// str keys alone (no code runs), and the class must have kept its tag.
bool read_enum_module(PyObject* globals) {
    EnumModule& m = g_enum;
    m.unchanged = false;
    if (!str_keys(globals)) return false;
    Ref enum_dict = Ref::borrow(PyDict_GetItemString(globals, "EnumDict"));
    if (!enum_dict || !PyType_Check(enum_dict.get())) return false;
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(enum_dict.get());
    const unsigned int version = tp->tp_version_tag;
    Ref setitem = type_lookup(tp, id<"__setitem__">());
    if (!version || tp->tp_getattro != PyObject_GenericGetAttr || tp->tp_base != &PyDict_Type ||
        !own_def(setitem.get(), globals, "EnumDict.__setitem__") || !super_of(setitem.get(), enum_dict.get()))
        return false;
    // What it reads of the namespace are attributes of its own.
    for (PyObject* name : {id<"_cls_name">(), id<"_member_names">(), id<"_last_values">(), id<"_ignore">()})
        if (type_lookup(tp, name)) return false;
    if (!str_keys(globals) || PyDict_GetItemString(globals, "EnumDict") != enum_dict.get()) return false;
    PyObject* defs[6];
    for (int i = 0; i < 5; ++i)
        if (!own_def(defs[i] = PyDict_GetItemString(globals, kHelperDefs[i]), globals, kHelperDefs[i])) return false;
    defs[5] = setitem.get();
    PyObject* builtins = plain_builtins(globals, defs[5]);
    if (!builtins) return false;
    for (PyObject* d : defs)
        if (reinterpret_cast<PyFunctionObject*>(d)->func_builtins != builtins) return false;
    PyObject* classes[3];
    for (int i = 0; i < 3; ++i) {
        PyObject* c = classes[i] = PyDict_GetItemString(globals, kHelperClasses[i]);
        if (!c || Py_TYPE(c) != &PyType_Type || !PyType_HasFeature(reinterpret_cast<PyTypeObject*>(c), Py_TPFLAGS_HEAPTYPE) ||
            !text_is(reinterpret_cast<PyHeapTypeObject*>(c)->ht_qualname, kHelperClasses[i]))
            return false;
    }
    if (tp->tp_version_tag != version || !watch_dict(globals, on_enum_module_changed) ||
        !watch_dict(builtins, on_enum_module_changed))
        return false;
    // Kept: everything released last, as releasing may run code.
    EnumModule old = m;
    m = EnumModule();
    m.globals = Py_NewRef(globals);
    m.builtins = Py_NewRef(builtins);
    m.enum_dict = enum_dict.release();
    m.version = version;
    for (int i = 0; i < 6; ++i) {
        m.defs[i] = Py_NewRef(defs[i]);
        m.codes[i] = Py_NewRef(PyFunction_GET_CODE(defs[i]));
    }
    for (int i = 0; i < 3; ++i) m.classes[i] = Py_NewRef(classes[i]);
    m.unchanged = true;
    read_enum_prepare(m, globals, builtins);
    Py_XDECREF(old.globals);
    Py_XDECREF(old.builtins);
    Py_XDECREF(old.enum_dict);
    for (int i = 0; i < 6; ++i) Py_XDECREF(old.defs[i]), Py_XDECREF(old.codes[i]);
    for (int i = 0; i < 3; ++i) Py_XDECREF(old.classes[i]);
    Py_XDECREF(old.enum_type);
    Py_XDECREF(old.enum_cls);
    for (int i = 0; i <= kPrepare; ++i) Py_XDECREF(old.prepare_defs[i]), Py_XDECREF(old.prepare_codes[i]);
    return m.unchanged;
}

// Whether `tp` is EnumDict of the enum module `globals`, as read above.
bool enum_module_own(PyObject* globals, PyTypeObject* tp) {
    EnumModule& m = g_enum;
    if (!(m.unchanged && m.globals == globals) && !read_enum_module(globals)) return false;
    if (reinterpret_cast<PyObject*>(tp) != m.enum_dict || tp->tp_version_tag != m.version) return false;
    for (int i = 0; i < 6; ++i)
        if (PyFunction_GET_CODE(m.defs[i]) != m.codes[i]) return false;
    for (PyObject* c : m.classes)
        if (Py_TYPE(c) != &PyType_Type) return false;
    return super_of(m.defs[5], m.enum_dict);
}

// The globals of the enum module in sys.modules, or nullptr (no exception set).
PyObject* enum_globals() {
    PyObject* module = PyImport_GetModule(id<"enum">());
    if (!module) return PyErr_Clear(), nullptr;
    // (sys.modules holds it; a module of exact type keeps its dict.)
    PyObject* globals = PyModule_CheckExact(module) ? PyModule_GetDict(module) : nullptr;
    Py_DECREF(module);
    return globals;
}

// The namespace EnumType.__prepare__ gives `class <name>(Enum)`, made here
// while everything it runs and reads is the enum module's own, as it was
// read: an EnumDict whose __init__ has run, holding Enum's
// _generate_next_value_ (stored as its __setitem__ stores that name). No code
// runs. nullptr without an exception: the metaclass's own road.
Ref enum_namespace(PyObject* meta, PyObject* name, PyObject* bases) {
    EnumModule& m = g_enum;
    if (PyTuple_GET_SIZE(bases) != 1 || !PyUnicode_CheckExact(name)) return Ref();
    // The module whose EnumType `meta` is, as read before; else the one imported now.
    PyObject* globals = m.unchanged && meta == m.enum_type ? m.globals : enum_globals();
    if (!globals || !((m.unchanged && m.globals == globals) || read_enum_module(globals)) ||
        !enum_module_own(globals, reinterpret_cast<PyTypeObject*>(m.enum_dict)))
        return Ref();
    auto* meta_type = reinterpret_cast<PyTypeObject*>(m.enum_type);
    auto* cls = reinterpret_cast<PyTypeObject*>(m.enum_cls);
    if (!m.prepares || meta != m.enum_type || PyTuple_GET_ITEM(bases, 0) != m.enum_cls ||
        meta_type->tp_version_tag != m.enum_type_version || cls->tp_version_tag != m.enum_cls_version ||
        Py_TYPE(m.enum_cls) != meta_type || Py_TYPE(m.enum_type) != &PyType_Type)
        return Ref();
    for (int i = 0; i <= kPrepare; ++i)
        if (PyFunction_GET_CODE(m.prepare_defs[i]) != m.prepare_codes[i]) return Ref();
    if (!super_of(m.prepare_defs[kPrepare], m.enum_dict)) return Ref();
    // The classmethods may have been given other functions, and Enum's
    // entries other values, without a new tag.
    for (int i = 0; i < kPrepare; ++i) {
        PyObject* cm = PyDict_GetItemWithError(meta_type->tp_dict, prepare_key(i));
        if (wrapped(cm, &PyClassMethod_Type).get() != m.prepare_defs[i]) return PyErr_Clear(), Ref();
    }
    // (Enum's dict has str keys alone, and its tag: these reads run no code.)
    PyObject* members = PyDict_GetItemWithError(cls->tp_dict, id<"_member_names_">());
    PyObject* member_type = PyDict_GetItemWithError(cls->tp_dict, id<"_member_type_">());
    PyObject* gnv_method = PyDict_GetItemWithError(cls->tp_dict, id<"_generate_next_value_">());
    if (!members || !PyList_CheckExact(members) || PyList_GET_SIZE(members) != 0 ||
        member_type != reinterpret_cast<PyObject*>(&PyBaseObject_Type) || !gnv_method ||
        Py_TYPE(gnv_method) != &PyStaticMethod_Type)
        return PyErr_Clear(), Ref();
    Ref gnv = wrapped(gnv_method, &PyStaticMethod_Type);
    // (A wrapped staticmethod would be unwrapped once more by __setitem__.)
    if (!gnv || PyObject_TypeCheck(gnv.get(), &PyStaticMethod_Type)) return Ref();
    auto* dict_type = reinterpret_cast<PyTypeObject*>(m.enum_dict);
    Ref args(PyTuple_Pack(1, name));
    Ref ns(args ? dict_type->tp_new(dict_type, args.get(), nullptr) : nullptr);
    if (!ns) return Ref();
    Ref member_names(PyDict_New()), last_values(PyList_New(0)), ignore(PyList_New(0));
    if (!member_names || !last_values || !ignore) return Ref();
    const std::pair<PyObject*, PyObject*> attrs[] = {
        {id<"_member_names">(), member_names.get()}, {id<"_last_values">(), last_values.get()},
        {id<"_ignore">(), ignore.get()},             {id<"_auto_called">(), Py_False},
        {id<"_cls_name">(), name},                   {id<"_generate_next_value">(), gnv.get()}};
    for (const auto& [key, value] : attrs)
        if (PyObject_GenericSetAttr(ns.get(), key, value) < 0) return Ref();
    if (PyDict_SetItem(ns.get(), id<"_generate_next_value_">(), gnv.get()) < 0) return Ref();
    return ns;
}

}  // namespace

bool stores_dunders_plainly(PyObject* ns) {
    if (PyDict_CheckExact(ns)) return true;
    // Enum's own EnumDict, read while nothing its __setitem__ reads can run code
    // or has been replaced. Any error on the way: the namespace's own __setitem__.
    Ref enum_module(PyImport_GetModule(id<"enum">()));
    if (!enum_module || !PyModule_CheckExact(enum_module.get())) return PyErr_Clear(), false;
    PyObject* globals = PyModule_GetDict(enum_module.get());
    PyTypeObject* tp = Py_TYPE(ns);
    if (!enum_module_own(globals, tp)) return false;
    Ref attrs(PyObject_GenericGetDict(ns, nullptr));
    if (!attrs) return PyErr_Clear(), false;
    PyObject* cls_name = PyDict_GetItemWithError(attrs.get(), id<"_cls_name">());
    return str_keys(attrs.get()) && plain_keys(ns) &&
           (cls_name == Py_None || (cls_name && PyUnicode_CheckExact(cls_name)));
}

int store_dunder(PyObject* ns, PyObject* key, PyObject* value, bool plain) {
    return plain ? PyDict_SetItem(ns, key, value) : PyObject_SetItem(ns, key, value);
}

// Whether the `__prepare__` the class statement finds on `meta` is type's own,
// which gives a new empty dict whatever it is given.
static bool prepares_plain_dict(PyObject* meta) {
    if (meta == reinterpret_cast<PyObject*>(&PyType_Type)) return true;
    if (Py_TYPE(meta) != &PyType_Type) return false;
    Ref own = type_lookup(reinterpret_cast<PyTypeObject*>(meta), id<"__prepare__">());
    Ref types = type_lookup(&PyType_Type, id<"__prepare__">());
    return own && own.get() == types.get();
}

Ref prepare(PyObject* meta, PyObject* name, PyObject* bases, PyObject* module_name, PyObject* qualname, int line,
            const char* doc, bool* plain_dunders) {
    Ref ns;
    bool made_here = false;
    if (prepares_plain_dict(meta)) {
        ns = Ref(PyDict_New());
    } else if ((ns = enum_namespace(meta, name, bases))) {
        made_here = true;
    } else {
        if (PyErr_Occurred()) return Ref();
        Ref prep(PyObject_GetAttr(meta, id<"__prepare__">()));
        if (!prep) return Ref();
        PyObject* args[] = {name, bases};
        ns = Ref(PyObject_Vectorcall(prep.get(), args, 2, nullptr));
    }
    if (!ns) return Ref();
    // (One made here was made as stores_dunders_plainly accepts it.)
    const bool plain = made_here || stores_dunders_plainly(ns.get());
    if (plain_dunders) *plain_dunders = plain;
    if (store_dunder(ns.get(), id<"__module__">(), module_name, plain) < 0) return Ref();
    if (store_dunder(ns.get(), id<"__qualname__">(), qualname, plain) < 0) return Ref();
    Ref first_line(PyLong_FromLong(line));
    if (!first_line || store_dunder(ns.get(), id<"__firstlineno__">(), first_line.get(), plain) < 0) return Ref();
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
    Ref f(make_function(d, class_name, x.name, x.dict, ns, x.decl->source, line, x.builtins));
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
    Ref hold_defining = Ref::borrow(defining);  // the cell may be emptied by code run below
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
    c.ns = prepare(c.meta, c.name.get(), c.bases.get(), x.name, c.name.get(), line, doc);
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
    // Decided again after every store through __setitem__: code ran.
    if (plain && !state.read) {
        state.read = true;
        state.usable = false;
        // (A plain dict is stored into through its own __setitem__ as well.)
        const bool decided = state.decided;
        state.decided = false;
        if (PyDict_CheckExact(ns) || !(decided || stores_dunders_plainly(ns))) goto slow;
        Ref attrs(PyObject_GenericGetDict(ns, nullptr));
        if (!attrs) return -1;
        // (The attribute dict has str keys alone: these reads run no code.)
        state.names = Ref::borrow(PyDict_GetItemWithError(attrs.get(), id<"_member_names">()));
        state.last = Ref::borrow(PyDict_GetItemWithError(attrs.get(), id<"_last_values">()));
        state.ignore = Ref::borrow(PyDict_GetItemWithError(attrs.get(), id<"_ignore">()));
        if (PyErr_Occurred()) return -1;
        // `in` on the namespace: dict's own __contains__, found through the class.
        Ref own = type_lookup(Py_TYPE(ns), id<"__contains__">());
        Ref dicts = type_lookup(&PyDict_Type, id<"__contains__">());
        state.usable = own && own.get() == dicts.get() && state.names && plain_keys(state.names.get()) &&
                       state.last && PyList_CheckExact(state.last.get()) && state.ignore &&
                       PyList_CheckExact(state.ignore.get()) && PyList_GET_SIZE(state.ignore.get()) == 0;
    }
    if (plain && state.usable && (PyLong_CheckExact(value) || PyUnicode_CheckExact(value)) && PyUnicode_CheckExact(key) &&
        PyUnicode_GET_LENGTH(key) > 0 && PyUnicode_READ_CHAR(key, 0) != '_') {
        // Only exact strs are keys of both dicts and nothing watches them: no code runs here.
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
slow:
    state.read = false;
    return PyObject_SetItem(ns, key, value);
}

// ----- the end of an annotated enumeration's body ------------------------------

namespace {

// The parts of a class `__annotate__` as the build wrote them (precompile.py).
struct ClassAnnotateCode {
    int names;
    const unsigned char* code;
    size_t code_size;
    const unsigned char* lines;
    size_t lines_size;
    const unsigned char* exceptions;
    size_t exceptions_size;
    const long* consts;  // a placeholder `_annotation_<i>_` as -1 - i, an integer as itself
    size_t nconsts;
    int argcount, posonly, kwonly, nlocals, stacksize, flags;
};
#include "precompiled_class_annotate.inc"

// The `__annotate__` code the compiler makes for a class body that annotates
// `n` names with one text, compiled now; the names and the text stand as
// placeholders `_annotation_<i>_` (the text 0) among its constants.
Ref compiled_class_annotate(Py_ssize_t n) {
    std::string text = "class _:\n";
    for (Py_ssize_t i = 1; i <= n; ++i) text += "    _annotation_" + std::to_string(i) + "_: '_annotation_0_'\n";
    Ref body = compiled_code(text.c_str(), "<class annotate>");
    if (!body) return Ref();
    // The body's own constants hold its __annotate__.
    PyObject* consts = reinterpret_cast<PyCodeObject*>(body.get())->co_consts;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts); ++i) {
        PyObject* c = PyTuple_GET_ITEM(consts, i);
        if (PyCode_Check(c) && PyUnicode_EqualToUTF8(reinterpret_cast<PyCodeObject*>(c)->co_name, "__annotate__"))
            return Ref::borrow(c);
    }
    PyErr_SetString(PyExc_SystemError, "<class annotate>: no __annotate__ in the class body");
    return Ref();
}

// The number of placeholder `_annotation_<i>_`, or -1 for any other constant.
Py_ssize_t placeholder_number(PyObject* c) {
    if (!PyUnicode_CheckExact(c)) return -1;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(c, &size);
    if (!text) return PyErr_Clear(), -1;
    constexpr std::string_view prefix = "_annotation_";
    std::string_view t(text, size_t(size));
    if (t.size() < prefix.size() + 2 || t.substr(0, prefix.size()) != prefix || t.back() != '_') return -1;
    Py_ssize_t n = 0;
    for (char ch : t.substr(prefix.size(), t.size() - prefix.size() - 1)) {
        if (ch < '0' || ch > '9' || n > 100000) return -1;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// A class `__annotate__` of some number of names, in the parts each
// enumeration's code is made of, and where the placeholders lie among its
// constants (whose other entries the template holds).
struct ClassAnnotateShape {
    PyObject* consts = nullptr;  // each held for the life of the process
    PyObject* bytecode = nullptr;
    PyObject* names = nullptr;
    PyObject* varnames = nullptr;
    PyObject* freevars = nullptr;
    PyObject* cellvars = nullptr;
    PyObject* linetable = nullptr;
    PyObject* exceptiontable = nullptr;
    int argcount = 0, posonly = 0, kwonly = 0, nlocals = 0, stacksize = 0, flags = 0;
    Py_ssize_t text_at = -1;
    std::vector<Py_ssize_t> name_at;  // the constant of each name, in annotation order
};

// Notes placeholder `k` at constant `i`; false when it is out of range.
bool place(ClassAnnotateShape& shape, Py_ssize_t k, Py_ssize_t i) {
    if (k == 0) shape.text_at = i;
    else if (k > 0 && size_t(k) <= shape.name_at.size()) shape.name_at[size_t(k - 1)] = i;
    else return false;
    return true;
}

// The shape of the compiled code `code` of `n` names.
ClassAnnotateShape* shape_of_code(Py_ssize_t n, PyObject* code) {
    auto* co = reinterpret_cast<PyCodeObject*>(code);
    ClassAnnotateShape shape;
    shape.name_at.assign(size_t(n), -1);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(co->co_consts); ++i) {
        const Py_ssize_t k = placeholder_number(PyTuple_GET_ITEM(co->co_consts, i));
        if (k >= 0) place(shape, k, i);
    }
    shape.consts = Py_NewRef(co->co_consts);
    shape.bytecode = PyCode_GetCode(co);
    shape.names = Py_NewRef(co->co_names);
    shape.varnames = PyCode_GetVarnames(co);
    shape.freevars = PyCode_GetFreevars(co);
    shape.cellvars = PyCode_GetCellvars(co);
    shape.linetable = Py_NewRef(co->co_linetable);
    shape.exceptiontable = Py_NewRef(co->co_exceptiontable);
    shape.argcount = co->co_argcount;
    shape.posonly = co->co_posonlyargcount;
    shape.kwonly = co->co_kwonlyargcount;
    shape.nlocals = co->co_nlocals;
    shape.stacksize = co->co_stacksize;
    shape.flags = co->co_flags;
    return new ClassAnnotateShape(std::move(shape));
}

// The shape the build wrote for `c.names` names.
ClassAnnotateShape* shape_of_parts(const ClassAnnotateCode& c) {
    ClassAnnotateShape shape;
    shape.name_at.assign(size_t(c.names), -1);
    // (A part not made is left empty: the caller checks them all.)
    shape.consts = PyTuple_New(Py_ssize_t(c.nconsts));
    for (size_t i = 0; shape.consts && i < c.nconsts; ++i) {
        PyObject* v = c.consts[i] >= 0 ? PyLong_FromLong(c.consts[i]) : Py_NewRef(Py_None);
        if (!v) {
            Py_CLEAR(shape.consts);
            break;
        }
        PyTuple_SET_ITEM(shape.consts, Py_ssize_t(i), v);
        if (c.consts[i] < 0) place(shape, -1 - c.consts[i], Py_ssize_t(i));
    }
    shape.bytecode = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(c.code), Py_ssize_t(c.code_size));
    shape.linetable = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(c.lines), Py_ssize_t(c.lines_size));
    shape.exceptiontable =
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(c.exceptions), Py_ssize_t(c.exceptions_size));
    shape.names = PyTuple_New(0);
    shape.cellvars = PyTuple_New(0);
    shape.varnames = PyTuple_Pack(1, id<"format">());
    shape.freevars = PyTuple_Pack(1, id<"__classdict__">());
    shape.argcount = c.argcount;
    shape.posonly = c.posonly;
    shape.kwonly = c.kwonly;
    shape.nlocals = c.nlocals;
    shape.stacksize = c.stacksize;
    shape.flags = c.flags;
    return new ClassAnnotateShape(std::move(shape));
}

// The shape for `n` names, made once per number; nullptr with an exception set.
const ClassAnnotateShape* class_annotate_shape(Py_ssize_t n) {
    static std::vector<ClassAnnotateShape*> shapes;
    if (Py_ssize_t(shapes.size()) > n && shapes[n]) return shapes[n];
    static const long magic = [] {
        long m = PyImport_GetMagicNumber();
        if (m == -1) PyErr_Clear();
        return m;
    }();
    ClassAnnotateShape* shape = nullptr;
    for (const ClassAnnotateCode& c : kClassAnnotate)
        if (magic == kClassAnnotateMagic && c.names == n) shape = shape_of_parts(c);
    if (!shape) {
        Ref code = compiled_class_annotate(n);
        if (code) shape = shape_of_code(n, code.get());
    }
    if (!shape) return nullptr;
    // Every part made and every placeholder found, or the shape is not used.
    bool complete = shape->consts && shape->bytecode && shape->names && shape->varnames && shape->freevars &&
                    shape->cellvars && shape->linetable && shape->exceptiontable && shape->text_at >= 0 &&
                    !std::count(shape->name_at.begin(), shape->name_at.end(), -1);
    if (!complete) {
        for (PyObject* o : {shape->consts, shape->bytecode, shape->names, shape->varnames, shape->freevars,
                            shape->cellvars, shape->linetable, shape->exceptiontable})
            Py_XDECREF(o);
        delete shape;
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_SystemError, "<class annotate>: a placeholder is missing from the constants");
        return nullptr;
    }
    if (Py_ssize_t(shapes.size()) <= n) shapes.resize(size_t(n) + 1, nullptr);
    return shapes[n] = shape;
}

// The class body's `__annotate__` for `names` (a tuple of texts) annotated
// with `text`: the shape's code with the names, the text, the class's
// qualified name and line, as a function of the module closing over `cell`.
Ref class_annotate(Exec& x, PyObject* qualname, PyObject* names, PyObject* text, int line, PyObject* cell) {
    const Py_ssize_t n = PyTuple_GET_SIZE(names);
    const ClassAnnotateShape* shape = class_annotate_shape(n);
    if (!shape) return Ref();
    const Py_ssize_t nconsts = PyTuple_GET_SIZE(shape->consts);
    Ref consts(PyTuple_New(nconsts));
    if (!consts) return Ref();
    for (Py_ssize_t i = 0; i < nconsts; ++i)
        PyTuple_SET_ITEM(consts.get(), i, Py_NewRef(PyTuple_GET_ITEM(shape->consts, i)));
    Py_SETREF(PyTuple_GET_ITEM(consts.get(), shape->text_at), Py_NewRef(text));
    for (Py_ssize_t k = 0; k < n; ++k)
        Py_SETREF(PyTuple_GET_ITEM(consts.get(), shape->name_at[size_t(k)]), Py_NewRef(PyTuple_GET_ITEM(names, k)));
    Ref code_qualname(PyUnicode_Concat(qualname, id<".__annotate__">()));
    Ref filename(code_qualname ? interned_source(x.decl->source) : nullptr);
    if (!filename) return Ref();
    Ref code(reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        shape->argcount, shape->posonly, shape->kwonly, shape->nlocals, shape->stacksize, shape->flags,
        shape->bytecode, consts.get(), shape->names, shape->varnames, shape->freevars, shape->cellvars, filename.get(),
        id<"__annotate__">(), code_qualname.get(), line, shape->linetable, shape->exceptiontable)));
    if (!code) return Ref();
    Ref f(PyFunction_New(code.get(), x.dict));
    Ref closure(f ? PyTuple_Pack(1, cell) : nullptr);
    if (!closure || PyFunction_SetClosure(f.get(), closure.get()) < 0) return Ref();
    return f;
}

}  // namespace

int end_enum_body(Exec& x, PyObject* ns, PyObject* qualname, PyObject* names, PyObject* text, int line,
                  MemberAnnotations written_as, bool plain, const MemberState& state) {
    // Whether the dunders still go straight in: code ran since it was decided
    // when a member went through __setitem__ and was not decided again after.
    if (plain && !(state.read && state.usable)) plain = stores_dunders_plainly(ns);
    if (written_as == MemberAnnotations::Dict) {
        // No annotation syntax: no __annotate__ and no __classdict__ cell.
        Ref none(PyTuple_New(0));
        return none ? store_dunder(ns, id<"__static_attributes__">(), none.get(), plain) : -1;
    }
    // The cell holds the namespace while the body runs, as the body's own does.
    Ref cell(PyCell_New(ns));
    if (!cell) return -1;
    Ref annotate = class_annotate(x, qualname, names, text, line, cell.get());
    if (!annotate || store_dunder(ns, id<"__annotate_func__">(), annotate.get(), plain) < 0) return -1;
    Ref none(PyTuple_New(0));
    if (!none || store_dunder(ns, id<"__static_attributes__">(), none.get(), plain) < 0) return -1;
    return store_dunder(ns, id<"__classdictcell__">(), cell.get(), plain);
}

namespace {

// 'text', as the compiler writes a postponed annotation naming a class.
Ref quoted(PyObject* text) {
    Ref quote(PyUnicode_FromOrdinal('\''));
    Ref open(quote ? PyUnicode_Concat(quote.get(), text) : nullptr);
    return open ? Ref(PyUnicode_Concat(open.get(), quote.get())) : Ref();
}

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
    Ref ns = prepare(meta, name.get(), bases.get(), x.name, qualname.get(), e.line, e.doc, &plain);
    if (!ns) return -1;
    Ref text = e.annotation ? Ref(code_text(e.annotation)) : quoted(qualname.get());
    Ref keys(PyTuple_New(Py_ssize_t(e.members.size())));
    if (!text || !keys) return -1;
    Py_ssize_t i = 0;
    for (const EnumMember& m : e.members) {
        PyObject* key = intern(m.name);
        if (!key) return -1;
        PyTuple_SET_ITEM(keys.get(), i++, key);
    }
    // A body that binds `__annotations__` as a dict does so first; one that annotates
    // its members leaves them to the `__annotate__` it ends with (the class then
    // caches what it returns when `__annotations__` is first read).
    if (e.written_as == MemberAnnotations::Dict) {
        Ref ann(PyDict_New());
        if (!ann) return -1;
        for (Py_ssize_t k = 0; k < i; ++k)
            if (PyDict_SetItem(ann.get(), PyTuple_GET_ITEM(keys.get(), k), text.get()) < 0) return -1;
        if (store_dunder(ns.get(), id<"__annotations__">(), ann.get(), plain) < 0) return -1;
    }
    i = 0;
    MemberState state;
    // Only the namespace's dict stores ran since `plain` was decided.
    state.decided = plain;
    for (const EnumMember& m : e.members) {
        Ref v(PyLong_FromLongLong(m.value));
        if (!v || store_member(ns.get(), PyTuple_GET_ITEM(keys.get(), i++), v.get(), plain, state) < 0) return -1;
    }
    if (end_enum_body(x, ns.get(), qualname.get(), keys.get(), text.get(), e.line, e.written_as, plain, state) < 0)
        return -1;
    Ref cls = make_class(meta, name.get(), bases.get(), ns.get());
    if (!cls) return -1;
    if (made_as_asked(cls.get(), meta, name.get(), bases.get()) && note_own_enum(cls.get(), x.dict) < 0) return -1;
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
    Ref v = lookup_name(first.get(), ns, x.dict, x.builtins);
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

void add_stores(const Def& d, std::vector<const char*>& names) {
    for (const Param& p : d.params)
        if (p.store) names.push_back(p.store);
}

int set_static_attributes(PyObject* ns, std::vector<const char*> names) {
    // Sorted as the host sorts texts (by code point: these are ASCII), each once.
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end(), [](const char* a, const char* b) { return !std::strcmp(a, b); }),
                names.end());
    Ref t(PyTuple_New(Py_ssize_t(names.size())));
    if (!t) return -1;
    for (size_t i = 0; i < names.size(); ++i) {
        PyObject* name = intern(names[i]);
        if (!name) return -1;
        PyTuple_SET_ITEM(t.get(), Py_ssize_t(i), name);
    }
    return PyObject_SetItem(ns, id<"__static_attributes__">(), t.get());
}

int create_class(Exec& x, const ClassDecl& cls) {
    OpenClass c;
    if (open_class(x, cls.line, cls.base, cls.base2, cls.name, cls.doc, c) < 0) return -1;
    for (const Member& m : cls.members) {
        int rc = std::holds_alternative<EnumDecl>(m)  ? create_enum(x, cls.name, std::get<EnumDecl>(m), c.ns.get())
                 : std::holds_alternative<ClassAttr>(m) ? bind_attr(x, std::get<ClassAttr>(m), c.ns.get())
                                                        : bind_def(x, cls, std::get<Def>(m), c.ns.get(), c.cells.get());
        if (rc < 0) return -1;
    }
    std::vector<const char*> stored = cls.static_attributes;
    for (const Member& m : cls.members)
        if (const Def* d = std::get_if<Def>(&m)) add_stores(*d, stored);
    if (set_static_attributes(c.ns.get(), std::move(stored)) < 0) return -1;
    return close_class(x, c) ? 0 : -1;
}

}  // namespace rt
