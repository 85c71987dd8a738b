// The function objects of declared defs: their type and its slots, making a
// function for a declaration, and its defaults. Calling is in
// function_call.cpp, the attributes in function_attributes.cpp and
// function_annotate.cpp, code objects and host getters in function_code.cpp.
#include "function_parts.hpp"
#include "body.hpp"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace rt {

PyTypeObject* g_function_type = nullptr;

// ----- texts -------------------------------------------------------------------

// Declarations name the same texts many times: each is interned once and
// remembered by its address (in a table of fixed size, without allocations),
// checked against the text before it is reused.
PyObject* intern(const char* text) noexcept {
    struct Entry {
        const char* text;
        PyObject* held;
    };
    static constexpr size_t kSize = 1024;  // a power of two: 16 KB, few pages to touch
    static Entry known[kSize];
    static size_t filled = 0;
    size_t at = (reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 54;
    for (;; at = (at + 1) & (kSize - 1)) {
        Entry& e = known[at];
        if (!e.text) break;
        if (e.text != text) continue;
        Py_ssize_t size;
        const char* utf8 = PyUnicode_AsUTF8AndSize(e.held, &size);
        if (utf8 && std::strcmp(utf8, text) == 0) return Py_NewRef(e.held);
        if (!utf8) PyErr_Clear();
        PyObject* s = PyUnicode_InternFromString(text);
        if (s) Py_XSETREF(e.held, Py_NewRef(s));
        return s;
    }
    PyObject* s = PyUnicode_InternFromString(text);
    if (s && filled < kSize / 4 * 3) {
        known[at] = {text, Py_NewRef(s)};
        ++filled;
    }
    return s;
}

PyObject* dotted_name(const char* outer, const char* name) noexcept {
    const size_t lo = std::strlen(outer), ln = std::strlen(name);
    char small[128];
    std::string large;
    char* buf = small;
    if (lo + ln + 1 > sizeof small) {
        try {
            large.resize(lo + ln + 1);
        } catch (...) {
            PyErr_NoMemory();
            return nullptr;
        }
        buf = large.data();
    }
    std::memcpy(buf, outer, lo);
    buf[lo] = '.';
    std::memcpy(buf + lo + 1, name, ln);
    return PyUnicode_FromStringAndSize(buf, Py_ssize_t(lo + ln + 1));
}

PyObject* code_text(const char* text) noexcept {
    bool name_chars = true;
    for (const char* p = text; *p && name_chars; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        name_chars = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
    }
    return name_chars ? PyUnicode_InternFromString(text) : PyUnicode_FromString(text);
}

// ----- defaults ----------------------------------------------------------------

PyObject* default_constant(const Default& d) {
    switch (d.tag) {
        case Default::None: return Py_NewRef(Py_None);
        case Default::Int: return PyLong_FromLongLong(d.i);
        case Default::Float: return PyFloat_FromDouble(d.d);
        case Default::Text: return code_text(d.expr);
        case Default::Bool: return PyBool_FromLong(long(d.i));
        default: PyErr_SetString(PyExc_SystemError, "no constant for this default"); return nullptr;
    }
}

// Builds the defaults of a constructor whose defaults were computed at import:
// the recorded values in parameter order, the constants of the def around them.
int build_computed_defaults(Function* f) {
    const Def& d = *f->def;
    Py_ssize_t npos = 0, nkw = 0;
    for (const Param& p : d.params) {
        if (p.def.tag == Default::Required) continue;
        (p.kind == Pos ? npos : nkw)++;
    }
    // No defaults of a kind: nullptr, as for a def without computed defaults.
    Ref defaults(npos ? PyTuple_New(npos) : nullptr);
    Ref kwdefaults(nkw ? PyDict_New() : nullptr);
    if ((npos && !defaults) || (nkw && !kwdefaults)) return -1;
    Py_ssize_t irec = 0, ipos = 0;
    for (const Param& p : d.params) {
        if (p.def.tag == Default::Required) continue;
        Ref v;
        if (p.def.tag == Default::Computed) {
            v = Ref::borrow(PyTuple_GET_ITEM(f->computed, irec++));
        } else {
            v = Ref(default_constant(p.def));
            if (!v) return -1;
        }
        if (p.kind == Pos) {
            PyTuple_SET_ITEM(defaults.get(), ipos++, v.release());
        } else {
            Ref key(intern(p.name));
            if (!key || PyDict_SetItem(kwdefaults.get(), key.get(), v.get()) < 0) return -1;
        }
    }
    Py_XSETREF(f->defaults, defaults.release());
    Py_XSETREF(f->kwdefaults, kwdefaults.release());
    Py_CLEAR(f->computed);
    return 0;
}

namespace {

// Evaluates a computed default: a dotted name, optionally called with an integer.
PyObject* eval_default(const char* expr, PyObject* ns, PyObject* globals) {
    const char* paren = std::strchr(expr, '(');
    std::string path(expr, paren ? size_t(paren - expr) : std::strlen(expr));
    size_t dot = path.find('.');
    Ref first(PyUnicode_FromString(path.substr(0, dot).c_str()));
    if (!first) return nullptr;
    Ref obj = lookup_name(first.get(), ns, globals);
    if (!obj) return nullptr;
    while (dot != std::string::npos) {
        size_t next = path.find('.', dot + 1);
        std::string part = path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
        obj = Ref(PyObject_GetAttrString(obj.get(), part.c_str()));
        if (!obj) return nullptr;
        dot = next;
    }
    if (paren) {
        Ref arg(PyLong_FromLongLong(std::strtoll(paren + 1, nullptr, 10)));
        if (!arg) return nullptr;
        PyObject* a[] = {arg.get()};
        obj = Ref(PyObject_Vectorcall(obj.get(), a, 1, nullptr));
    }
    return obj.release();
}

// The tuple of constant positional defaults. As the compiler folds equal
// constants of one module into one object, functions of a module whose
// defaults are the same constants share one tuple, made the first time. The
// module is told by its source file, not its dict: a set-up that fails and is
// run again finds the tuples it made before (they hold constants alone).
PyObject* shared_defaults(const Def& d, const char* source, Py_ssize_t npos) {
    // The key: the source, then each constant as its tag and its value's bits
    // (a text with its length first, so that no text runs into the next part).
    std::string key = source;
    key += '\n';
    for (const Param& p : d.params) {
        if (p.kind != Pos || p.def.tag == Default::Required) continue;
        key += char('0' + int(p.def.tag));
        if (p.def.tag == Default::Int || p.def.tag == Default::Bool) {
            key.append(reinterpret_cast<const char*>(&p.def.i), sizeof p.def.i);
        } else if (p.def.tag == Default::Float) {
            key.append(reinterpret_cast<const char*>(&p.def.d), sizeof p.def.d);
        } else if (p.def.tag == Default::Text) {
            const size_t n = std::strlen(p.def.expr);
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            key.append(p.def.expr, n);
        }
    }
    static std::unordered_map<std::string, PyObject*> made;  // kept for the life of the process
    if (auto it = made.find(key); it != made.end()) return Py_NewRef(it->second);
    Ref t(PyTuple_New(npos));
    if (!t) return nullptr;
    Py_ssize_t i = 0;
    for (const Param& p : d.params) {
        if (p.kind != Pos || p.def.tag == Default::Required) continue;
        PyObject* v = default_constant(p.def);
        if (!v) return nullptr;
        PyTuple_SET_ITEM(t.get(), i++, v);
    }
    made.emplace(std::move(key), Py_NewRef(t.get()));
    return t.release();
}

// ----- the type ----------------------------------------------------------------

int fn_traverse(PyObject* self, visitproc visit, void* arg) {
    Function* f = as_fn(self);
    Py_VISIT(f->name); Py_VISIT(f->qualname); Py_VISIT(f->module); Py_VISIT(f->doc);
    Py_VISIT(f->annotations); Py_VISIT(f->annotate); Py_VISIT(f->defaults); Py_VISIT(f->kwdefaults);
    Py_VISIT(f->code); Py_VISIT(f->globals); Py_VISIT(f->builtins); Py_VISIT(f->dict); Py_VISIT(f->defining_class);
    Py_VISIT(f->computed); Py_VISIT(f->varnames); Py_VISIT(f->consts); Py_VISIT(f->type_params);
    Py_VISIT(f->code_qualname);
    return 0;
}

int fn_clear(PyObject* self) {
    Function* f = as_fn(self);
    Py_CLEAR(f->name); Py_CLEAR(f->qualname); Py_CLEAR(f->module); Py_CLEAR(f->doc);
    Py_CLEAR(f->annotations); Py_CLEAR(f->annotate); Py_CLEAR(f->defaults); Py_CLEAR(f->kwdefaults);
    Py_CLEAR(f->code); Py_CLEAR(f->globals); Py_CLEAR(f->builtins); Py_CLEAR(f->dict); Py_CLEAR(f->defining_class);
    Py_CLEAR(f->computed); Py_CLEAR(f->varnames); Py_CLEAR(f->consts); Py_CLEAR(f->type_params);
    Py_CLEAR(f->code_qualname);
    return 0;
}

void fn_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    if (as_fn(self)->weakreflist) PyObject_ClearWeakRefs(self);
    fn_clear(self);
    Py_TYPE(self)->tp_free(self);
}

PyObject* fn_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_fn(self)->qualname, self);
}

PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// The type of every function object, a static type as the host's own
// `function` is: its `__module__` is 'builtins' and its name 'function'.
PyTypeObject g_type_object = {PyVarObject_HEAD_INIT(nullptr, 0)};

bool ready_type_object() {
    PyTypeObject& t = g_type_object;
    t.tp_name = "function";
    t.tp_basicsize = sizeof(Function);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_HAVE_VECTORCALL |
                 Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    t.tp_dealloc = fn_dealloc;
    t.tp_traverse = fn_traverse;
    t.tp_clear = fn_clear;
    t.tp_repr = fn_repr;
    t.tp_call = PyVectorcall_Call;
    t.tp_descr_get = fn_descr_get;
    t.tp_getset = fn_getset;
    t.tp_methods = fn_methods;
    t.tp_vectorcall_offset = offsetof(Function, vectorcall);
    t.tp_dictoffset = offsetof(Function, dict);
    t.tp_weaklistoffset = offsetof(Function, weakreflist);
    return PyType_Ready(&t) == 0;
}

}  // namespace

bool function_type_ready(PyObject*) {
    if (g_function_type) return true;
    if (!ready_type_object()) return false;
    g_function_type = &g_type_object;
    return true;
}


// ----- making a function ---------------------------------------------------------

int complete_function(Function* f) {
    if (f->consts) return 0;
    const Def& d = *f->def;
    if (!f->varnames) {
        const Py_ssize_t first = d.deco == Deco::StaticMethod ? 0 : 1;
        Ref varnames(PyTuple_New(Py_ssize_t(d.params.size()) + first));
        if (!varnames) return -1;
        if (first) {
            PyObject* s = intern(d.deco == Deco::ClassMethod ? "cls" : "self");
            if (!s) return -1;
            PyTuple_SET_ITEM(varnames.get(), 0, s);
        }
        Py_ssize_t ipos = first, ikw = f->argcount;
        for (const Param& p : d.params) {
            PyObject* s = intern(p.name);
            if (!s) return -1;
            PyTuple_SET_ITEM(varnames.get(), p.kind == Pos ? ipos++ : ikw++, s);
        }
        f->varnames = varnames.release();
    }
    if (!f->consts && !(f->consts = body_consts(d))) return -1;
    return 0;
}

PyObject* make_function(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals, PyObject* ns,
                        const char* source, int line, PyObject* builtins) {
    if (d.deco == Deco::Property && d.body == get_attr && d.params.empty() && d.attr)
        return make_getter(d, class_name, module_name, globals, source, line);
    if (d.deco == Deco::Property && d.python && d.params.empty())
        return make_python_getter(d, class_name, module_name, globals, source, line);
    // The implicit first parameter: `self`, `cls` for a class method, none for a static one.
    const Py_ssize_t first = d.deco == Deco::StaticMethod ? 0 : 1;
    const Py_ssize_t nparams = Py_ssize_t(d.params.size()) + first;
    if (nparams > kMaxParams) {
        PyErr_Format(PyExc_SystemError, "%s.%s has too many parameters", class_name, d.name);
        return nullptr;
    }
    Py_ssize_t argc = first, kwc = 0;
    for (const Param& p : d.params) (p.kind == Pos ? argc : kwc)++;

    Ref name(intern(d.name));
    Ref qualname(dotted_name(class_name, d.name));
    if (!name || !qualname) return nullptr;

    Ref f(PyType_GenericAlloc(g_function_type, 0));
    if (!f) return nullptr;
    Function* fn = as_fn(f.get());
    vectorcallfunc entry = entry_for(d);
    fn->vectorcall = entry ? entry : function_vectorcall;
    fn->def = &d;
    fn->argcount = argc;
    fn->kwonlycount = kwc;
    fn->nsuper = 0;
    for (const char* arg : d.super_args) {
        if (fn->nsuper == kMaxParams) break;
        Py_ssize_t at = -1, ip = first, ik = argc;
        for (const Param& p : d.params) {
            Py_ssize_t here = p.kind == Pos ? ip++ : ik++;
            if (p.name[0] == arg[0] && std::strcmp(p.name, arg) == 0) at = here;
        }
        fn->super_at[fn->nsuper++] = static_cast<signed char>(at);
    }
    fn->name = name.release();
    fn->code_qualname = Py_NewRef(qualname.get());
    fn->qualname = qualname.release();
    fn->module = Py_NewRef(module_name);
    fn->globals = Py_NewRef(globals);
    fn->builtins = builtins ? Py_NewRef(builtins) : builtins_of(globals);
    if (!fn->builtins) return nullptr;
    fn->source = source;
    fn->line = line;
    fn->annotate = Py_NewRef(Py_None);
    fn->annotate_pending = true;  // made on first read
    fn->doc_pending = d.doc != nullptr;  // made on first read

    // Defaults: computed ones are recorded now and built on first use.
    bool has_computed = false;
    for (const Param& p : d.params) has_computed |= p.def.tag == Default::Computed;
    if (has_computed) {
        Ref record(PyList_New(0));
        if (!record) return nullptr;
        for (const Param& p : d.params) {
            if (p.def.tag != Default::Computed) continue;
            Ref v(eval_default(p.def.expr, ns, globals));
            if (!v || PyList_Append(record.get(), v.get()) < 0) return nullptr;
        }
        if (!(fn->computed = PyList_AsTuple(record.get()))) return nullptr;
    } else {
        Py_ssize_t npos = 0, nkw = 0;
        for (const Param& p : d.params)
            if (p.def.tag != Default::Required) (p.kind == Pos ? npos : nkw)++;
        if (npos && !(fn->defaults = shared_defaults(d, source, npos))) return nullptr;
        if (nkw) {
            Ref kwd(PyDict_New());
            if (!kwd) return nullptr;
            for (const Param& p : d.params) {
                if (p.kind != KwOnly || p.def.tag == Default::Required) continue;
                Ref k(intern(p.name));
                Ref v(default_constant(p.def));
                if (!k || !v || PyDict_SetItem(kwd.get(), k.get(), v.get()) < 0) return nullptr;
            }
            fn->kwdefaults = kwd.release();
        }
    }

    fn->annotations_pending = true;  // built on first read
    return f.release();
}

}  // namespace rt
