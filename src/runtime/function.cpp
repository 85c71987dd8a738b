// Function objects of declared defs: attributes, introspection, method binding
// and argument binding with the host's own error texts.
#include "function.hpp"
#include "body.hpp"
#include "lookup.hpp"
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <structmember.h>
#include <marshal.h>

namespace rt {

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

namespace {

PyTypeObject* g_type = nullptr;

Function* as_fn(PyObject* o) { return reinterpret_cast<Function*>(o); }

// ----- defaults ------------------------------------------------------------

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

inline int ensure_defaults(Function* f) { return f->computed ? build_computed_defaults(f) : 0; }

// ----- argument binding ----------------------------------------------------

PyObject* repr_join_missing(Function* f, PyObject** bound, Py_ssize_t start, Py_ssize_t end) {
    Ref names(PyList_New(0));
    if (!names) return nullptr;
    for (Py_ssize_t i = start; i < end; ++i) {
        if (bound[i]) continue;
        Ref r(PyObject_Repr(PyTuple_GET_ITEM(f->varnames, i)));
        if (!r || PyList_Append(names.get(), r.get()) < 0) return nullptr;
    }
    return names.release();
}

void missing_arguments(Function* f, PyObject** bound, Py_ssize_t start, Py_ssize_t end, const char* kind) {
    Ref names(repr_join_missing(f, bound, start, end));
    if (!names) return;
    Py_ssize_t len = PyList_GET_SIZE(names.get());
    Ref text;
    if (len == 1) {
        text = Ref::borrow(PyList_GET_ITEM(names.get(), 0));
    } else if (len == 2) {
        text = Ref(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names.get(), 0), PyList_GET_ITEM(names.get(), 1)));
    } else {
        Ref tail(PyUnicode_FromFormat(", %U, and %U", PyList_GET_ITEM(names.get(), len - 2),
                                      PyList_GET_ITEM(names.get(), len - 1)));
        if (!tail || PyList_SetSlice(names.get(), len - 2, len, nullptr) < 0) return;
        Ref comma(PyUnicode_FromString(", "));
        if (!comma) return;
        Ref head(PyUnicode_Join(comma.get(), names.get()));
        if (!head) return;
        text = Ref(PyUnicode_Concat(head.get(), tail.get()));
    }
    if (!text) return;
    PyErr_Format(PyExc_TypeError, "%U() missing %i required %s argument%s: %U", f->qualname, (int)len, kind,
                 len == 1 ? "" : "s", text.get());
}

PyObject* suggestion_for(Function* f, PyObject* keyword) {
    static PyObject* generate = nullptr;
    if (!generate) {
        Ref mod(PyImport_ImportModule("_suggestions"));
        if (mod) generate = PyObject_GetAttrString(mod.get(), "_generate_suggestions");
        if (!generate) { PyErr_Clear(); return nullptr; }
    }
    Py_ssize_t total = f->argcount + f->kwonlycount;
    Ref candidates(PyList_New(total));
    if (!candidates) { PyErr_Clear(); return nullptr; }
    for (Py_ssize_t i = 0; i < total; ++i)
        PyList_SET_ITEM(candidates.get(), i, Py_NewRef(PyTuple_GET_ITEM(f->varnames, i)));
    PyObject* args[] = {candidates.get(), keyword};
    Ref s(PyObject_Vectorcall(generate, args, 2, nullptr));
    if (!s) { PyErr_Clear(); return nullptr; }
    if (!PyUnicode_Check(s.get())) return nullptr;
    return s.release();
}

Py_ssize_t find_keyword(Function* f, PyObject* keyword) {
    Py_ssize_t total = f->argcount + f->kwonlycount;
    PyObject** names = &PyTuple_GET_ITEM(f->varnames, 0);
    for (Py_ssize_t j = 0; j < total; ++j)
        if (names[j] == keyword) return j;
    for (Py_ssize_t j = 0; j < total; ++j) {
        int cmp = PyObject_RichCompareBool(keyword, names[j], Py_EQ);
        if (cmp > 0) return j;
        if (cmp < 0) return -2;
    }
    return -1;
}

// Binds a call to the parameters, as the host binds a call of a Python def.
// Arguments stay borrowed from the caller, defaults from the defaults tuple
// (held for the whole call: a body may run code that rebinds it); only the
// keyword-only defaults, read from a mapping, are owned.
PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Function* f = as_fn(callable);
    if (!f->consts && complete_function(f) < 0) return nullptr;
    // The body reads the function (its names, constants, defaults) after it
    // has run code that may drop every other reference to it: hold it.
    Ref hold_function = Ref::borrow(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t argc = f->argcount;
    // Fast path: exactly the positional parameters, by position.
    if (!kwnames && nargs == argc && f->kwonlycount == 0) {
        Call c{f, args};
        return f->def->body(c);
    }
    // The same when every keyword-only parameter is given by keyword, in parameter
    // order (names compared by identity: the interned names call sites pass): the
    // arguments then already lie as binding would lay them out.
    if (kwnames && nargs == argc && PyTuple_GET_SIZE(kwnames) == f->kwonlycount) {
        PyObject** names = &PyTuple_GET_ITEM(f->varnames, argc);
        bool in_order = true;
        for (Py_ssize_t i = 0; in_order && i < f->kwonlycount; ++i) in_order = PyTuple_GET_ITEM(kwnames, i) == names[i];
        if (in_order) {
            Call c{f, args};
            return f->def->body(c);
        }
    }
    if (ensure_defaults(f) < 0) return nullptr;
    // Positional arguments only, the parameters after them all with defaults: the
    // arguments, then the tail of the defaults tuple (held for the call, as below).
    if (!kwnames && f->kwonlycount == 0 && nargs < argc && f->defaults && PyTuple_CheckExact(f->defaults) &&
        nargs >= argc - PyTuple_GET_SIZE(f->defaults)) {
        Ref defaults = Ref::borrow(f->defaults);
        const Py_ssize_t m = argc - PyTuple_GET_SIZE(defaults.get());
        PyObject* bound[kMaxParams];
        for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
        for (Py_ssize_t i = nargs; i < argc; ++i) bound[i] = PyTuple_GET_ITEM(defaults.get(), i - m);
        Call c{f, bound};
        return f->def->body(c);
    }
    const Py_ssize_t total = argc + f->kwonlycount;
    PyObject* bound[kMaxParams];
    std::memset(bound, 0, sizeof(PyObject*) * size_t(total));
    uint64_t owned = 0;
    PyObject* result = nullptr;
    Ref defaults = Ref::borrow(f->defaults);
    Ref kwdefaults = Ref::borrow(f->kwdefaults);
    const Py_ssize_t n = nargs < argc ? nargs : argc;
    for (Py_ssize_t i = 0; i < n; ++i) bound[i] = args[i];

    if (kwnames) {
        Py_ssize_t kwcount = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < kwcount; ++i) {
            PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
            if (!PyUnicode_Check(keyword)) {
                PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", f->qualname);
                goto done;
            }
            Py_ssize_t j = find_keyword(f, keyword);
            if (j == -2) goto done;
            if (j < 0) {
                Ref s(suggestion_for(f, keyword));
                if (s)
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'. Did you mean '%S'?",
                                 f->qualname, keyword, s.get());
                else
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", f->qualname,
                                 keyword);
                goto done;
            }
            if (bound[j]) {
                PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", f->qualname, keyword);
                goto done;
            }
            bound[j] = args[nargs + i];
        }
    }

    if (nargs > argc) {
        Py_ssize_t kwonly_given = 0;
        for (Py_ssize_t i = argc; i < total; ++i) kwonly_given += bound[i] != nullptr;
        too_many_positional(f, nargs, kwonly_given, defaults.get());
        goto done;
    }

    if (nargs < argc) {
        const Py_ssize_t defcount = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
        const Py_ssize_t m = argc - defcount;
        for (Py_ssize_t i = nargs; i < m; ++i) {
            if (!bound[i]) { missing_arguments(f, bound, 0, m, "positional"); goto done; }
        }
        for (Py_ssize_t i = (m > n ? m : n); i < argc; ++i)
            if (!bound[i]) bound[i] = PyTuple_GET_ITEM(defaults.get(), i - m);
    }

    if (f->kwonlycount) {
        bool missing = false;
        // One pass over the keyword defaults, matching keys to parameter names by identity
        // (the usual mapping holds the interned names, in parameter order); what this leaves
        // unbound is looked up below.
        if (kwdefaults && PyDict_CheckExact(kwdefaults.get())) {
            Py_ssize_t pos = 0, next = argc;
            PyObject *key, *value;
            while (PyDict_Next(kwdefaults.get(), &pos, &key, &value)) {
                Py_ssize_t j = next < total && PyTuple_GET_ITEM(f->varnames, next) == key ? next : -1;
                for (Py_ssize_t k = argc; j < 0 && k < total; ++k)
                    if (PyTuple_GET_ITEM(f->varnames, k) == key) j = k;
                if (j < 0) continue;
                next = j + 1;
                if (!bound[j]) {
                    bound[j] = Py_NewRef(value);
                    owned |= uint64_t(1) << j;
                }
            }
        }
        for (Py_ssize_t i = argc; i < total; ++i) {
            if (bound[i]) continue;
            if (kwdefaults) {
                if (PyDict_GetItemRef(kwdefaults.get(), PyTuple_GET_ITEM(f->varnames, i), &bound[i]) < 0) goto done;
                if (bound[i]) { owned |= uint64_t(1) << i; continue; }
            }
            missing = true;
        }
        if (missing) { missing_arguments(f, bound, argc, total, "keyword-only"); goto done; }
    }

    {
        Call c{f, bound};
        result = f->def->body(c);
    }
done:
    for (Py_ssize_t i = argc; owned && i < total; ++i)
        if (owned & (uint64_t(1) << i)) Py_DECREF(bound[i]);
    return result;
}

// ----- type slots -----------------------------------------------------------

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

PyObject* or_none(PyObject* o) { return Py_NewRef(o ? o : Py_None); }

PyObject* get_name(PyObject* s, void*) { return Py_NewRef(as_fn(s)->name); }
int set_name(PyObject* s, PyObject* v, void*) {
    if (!v || !PyUnicode_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__name__ must be set to a string object");
        return -1;
    }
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
PyObject* get_doc(PyObject* s, void*) {
    Function* f = as_fn(s);
    if (f->doc_pending) {
        if (!(f->doc = code_text(f->def->doc))) return nullptr;
        f->doc_pending = false;
    }
    return or_none(f->doc);
}
int set_doc(PyObject* s, PyObject* v, void*) {
    as_fn(s)->doc_pending = false;
    Py_XSETREF(as_fn(s)->doc, Py_NewRef(v ? v : Py_None));
    return 0;
}
PyObject* get_module(PyObject* s, void*) { return or_none(as_fn(s)->module); }
int set_module(PyObject* s, PyObject* v, void*) {
    Py_XSETREF(as_fn(s)->module, Py_NewRef(v ? v : Py_None));
    return 0;
}
PyObject* get_defaults(PyObject* s, void*) {
    if (ensure_defaults(as_fn(s)) < 0) return nullptr;
    return or_none(as_fn(s)->defaults);
}
int set_defaults(PyObject* s, PyObject* v, void*) {
    if (v == Py_None) v = nullptr;
    if (v && !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Function* f = as_fn(s);
    if (ensure_defaults(f) < 0) return -1;
    Py_XSETREF(f->defaults, Py_XNewRef(v));
    return 0;
}
PyObject* get_kwdefaults(PyObject* s, void*) {
    if (ensure_defaults(as_fn(s)) < 0) return nullptr;
    PyObject* kw = as_fn(s)->kwdefaults;
    return or_none(kw);
}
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
// The annotations of the declaration: one text per parameter, then the return annotation.
PyObject* declared_annotations(const Def& d) {
    Ref ann(new_dict(Py_ssize_t(d.params.size()) + 1));
    if (!ann) return nullptr;
    for (const Param& p : d.params) {
        Ref key(intern(p.name));
        Ref v(code_text(p.annotation));
        if (!key || !v || PyDict_SetItem(ann.get(), key.get(), v.get()) < 0) return nullptr;
    }
    if (d.returns) {
        Ref v(code_text(d.returns));
        if (!v || PyDict_SetItem(ann.get(), id<"return">(), v.get()) < 0) return nullptr;
    }
    return ann.release();
}

PyObject* get_annotations(PyObject* s, void*) {
    Function* f = as_fn(s);
    if (f->annotations_pending) {
        PyObject* ann = declared_annotations(*f->def);
        if (!ann) return nullptr;
        Py_XSETREF(f->annotations, ann);
        f->annotations_pending = false;
    }
    if (!f->annotations) {
        if (f->annotate && f->annotate != Py_None) {
            // The call may run any code, rebinding __annotate__ or storing
            // __annotations__ on the way: what it returns is kept, and what
            // was stored meanwhile is released.
            Ref annotate = Ref::borrow(f->annotate);
            Ref one(PyLong_FromLong(1));
            if (!one) return nullptr;
            PyObject* a[] = {one.get()};
            Ref r(PyObject_Vectorcall(annotate.get(), a, 1, nullptr));
            if (!r) return nullptr;
            if (!PyDict_Check(r.get())) {
                PyErr_Format(PyExc_TypeError, "__annotate__ returned non-dict of type '%.100s'", Py_TYPE(r.get())->tp_name);
                return nullptr;
            }
            Py_XSETREF(f->annotations, r.release());
            f->annotations_pending = false;
        } else {
            f->annotations = PyDict_New();
            if (!f->annotations) return nullptr;
        }
    }
    return Py_NewRef(f->annotations);
}
int set_annotations(PyObject* s, PyObject* v, void*) {
    if (v == Py_None) v = nullptr;
    if (v && !PyDict_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Function* f = as_fn(s);
    Py_XSETREF(f->annotations, Py_XNewRef(v));
    f->annotations_pending = false;
    f->annotate_pending = false;
    Py_XSETREF(f->annotate, Py_NewRef(Py_None));
    return 0;
}
}  // namespace

// ----- __annotate__ ------------------------------------------------------------

static Ref annotate_shape(const char* text);

namespace {
// A compiled `__annotate__` and where its texts lie among its constants.
struct AnnotateShape {
    PyObject* consts = nullptr;  // each held for the life of the process
    PyObject* bytecode = nullptr;
    PyObject* names = nullptr;
    PyObject* varnames = nullptr;
    PyObject* linetable = nullptr;
    PyObject* exceptiontable = nullptr;
    int stacksize = 0, flags = 0;
    std::vector<std::pair<Py_ssize_t, size_t>> holes;  // (constant, text): the text's placeholder
};

std::string placeholder(size_t i) { return "_annotation_" + std::to_string(i) + "_"; }

PyObject* annotate_from_shape(const AnnotateShape& shape, PyObject* const* texts, PyObject* qualname,
                              PyObject* globals, PyObject* filename, int line);

// The shape compiled from `text` (all or nothing); nullptr with an exception set.
AnnotateShape* read_annotate_shape(const char* text, size_t ntexts) {
    Ref code = annotate_shape(text);
    if (!code) return nullptr;
    auto* co = reinterpret_cast<PyCodeObject*>(code.get());
    Ref bytecode(PyCode_GetCode(co));
    Ref varnames(PyCode_GetVarnames(co));
    if (!bytecode || !varnames) return nullptr;
    auto* shape = new AnnotateShape;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(co->co_consts); ++i) {
        PyObject* c = PyTuple_GET_ITEM(co->co_consts, i);
        for (size_t t = 0; t < ntexts && PyUnicode_CheckExact(c); ++t)
            if (PyUnicode_CompareWithASCIIString(c, placeholder(t).c_str()) == 0) shape->holes.push_back({i, t});
    }
    shape->consts = Py_NewRef(co->co_consts);
    shape->names = Py_NewRef(co->co_names);
    shape->linetable = Py_NewRef(co->co_linetable);
    shape->exceptiontable = Py_NewRef(co->co_exceptiontable);
    shape->stacksize = co->co_stacksize;
    shape->flags = co->co_flags;
    shape->bytecode = bytecode.release();
    shape->varnames = varnames.release();
    return shape;
}
}  // namespace

// The `__annotate__` function the compiler makes for a def with the annotations
// `ann` (texts, as under postponed evaluation, which the modules are written
// with), named after the def (`qualname`) and placed at its line in `filename`.
// Its code is the compiler's own for a def with the same parameter names and
// one placeholder per distinct text, compiled (or read from the build) once per
// shape; each function's code is that code with its own texts, name and line.
PyObject* annotate_function(PyObject* ann, PyObject* qualname, PyObject* globals, PyObject* filename, int line) {
    if (PyDict_GET_SIZE(ann) == 0) return Py_NewRef(Py_None);
    // The shape of a def annotated with its return alone (every getter) is found at once.
    static AnnotateShape* returns_only = nullptr;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    if (returns_only && PyDict_GET_SIZE(ann) == 1 && PyDict_Next(ann, &pos, &key, &value) && key == id<"return">() &&
        PyUnicode_CheckExact(value))
        return annotate_from_shape(*returns_only, &value, qualname, globals, filename, line);
    pos = 0;
    std::vector<PyObject*> texts;  // distinct texts, in first-seen order (borrowed from `ann`)
    std::string params, returns;
    while (PyDict_Next(ann, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key) || !PyUnicode_CheckExact(value)) {
            PyErr_SetString(PyExc_SystemError, "annotations of a declaration must be texts");
            return nullptr;
        }
        size_t i = 0;
        while (i < texts.size() && PyUnicode_Compare(texts[i], value) != 0) ++i;
        if (i == texts.size()) texts.push_back(value);
        if (key == id<"return">() || PyUnicode_CompareWithASCIIString(key, "return") == 0) {
            returns = " -> " + placeholder(i);
        } else {
            const char* k = PyUnicode_AsUTF8(key);
            if (!k) return nullptr;
            params.append(params.empty() ? "" : ", ").append(k).append(": ").append(placeholder(i));
        }
    }
    static std::unordered_map<std::string, AnnotateShape*> shapes;
    const std::string src = "def _(" + params + ")" + returns + ": pass\n";
    AnnotateShape*& shape = shapes[src];
    if (!shape && !(shape = read_annotate_shape(src.c_str(), texts.size()))) return shapes.erase(src), nullptr;
    if (params.empty() && texts.size() == 1 && PyDict_GET_SIZE(ann) == 1) returns_only = shape;
    return annotate_from_shape(*shape, texts.data(), qualname, globals, filename, line);
}

namespace {
// The function of `shape` with `texts` in place of its placeholders.
PyObject* annotate_from_shape(const AnnotateShape& shape, PyObject* const* texts, PyObject* qualname,
                              PyObject* globals, PyObject* filename, int line) {
    const Py_ssize_t n = PyTuple_GET_SIZE(shape.consts);
    Ref consts(PyTuple_New(n));
    if (!consts) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(consts.get(), i, Py_NewRef(PyTuple_GET_ITEM(shape.consts, i)));
    for (const auto& [at, t] : shape.holes) Py_SETREF(PyTuple_GET_ITEM(consts.get(), at), Py_NewRef(texts[t]));
    Ref name(PyUnicode_Concat(qualname, id<".__annotate__">()));
    Ref empty(PyTuple_New(0));
    if (!name || !empty) return nullptr;
    Ref code(reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        1, 1, 0, int(PyTuple_GET_SIZE(shape.varnames)), shape.stacksize, shape.flags, shape.bytecode, consts.get(),
        shape.names, shape.varnames, empty.get(), empty.get(), filename, id<"__annotate__">(), name.get(), line,
        shape.linetable, shape.exceptiontable)));
    return code ? PyFunction_New(code.get(), globals) : nullptr;
}
}  // namespace

namespace {

PyObject* make_annotate(Function* f) {
    Ref ann(declared_annotations(*f->def));
    Ref filename(ann ? PyUnicode_InternFromString(f->source) : nullptr);
    return filename ? annotate_function(ann.get(), f->code_qualname, f->globals, filename.get(), f->line) : nullptr;
}

PyObject* get_annotate(PyObject* s, void*) {
    Function* f = as_fn(s);
    if (f->annotate_pending) {
        PyObject* annotate = make_annotate(f);
        if (!annotate) return nullptr;
        Py_XSETREF(f->annotate, annotate);
        f->annotate_pending = false;
    }
    return or_none(f->annotate);
}
int set_annotate(PyObject* s, PyObject* v, void*) {
    if (!v) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ cannot be deleted");
        return -1;
    }
    Function* f = as_fn(s);
    if (v == Py_None) {
        f->annotate_pending = false;
        Py_XSETREF(f->annotate, Py_NewRef(v));
        return 0;
    }
    if (!PyCallable_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ must be callable or None");
        return -1;
    }
    f->annotate_pending = false;
    Py_XSETREF(f->annotate, Py_NewRef(v));
    Py_CLEAR(f->annotations);
    f->annotations_pending = false;
    return 0;
}
PyObject* make_code(const Def& d, PyObject* varnames, PyObject* qualname, Py_ssize_t argc, Py_ssize_t kwc,
                    const char* source, int line);

PyObject* get_code(PyObject* s, void*) {
    Function* f = as_fn(s);
    if (!f->code) {
        if (complete_function(f) < 0) return nullptr;
        f->code = make_code(*f->def, f->varnames, f->code_qualname, f->argcount, f->kwonlycount, f->source, f->line);
        if (!f->code) return nullptr;
    }
    return Py_NewRef(f->code);
}
PyObject* get_globals(PyObject* s, void*) { return Py_NewRef(as_fn(s)->globals); }
PyObject* get_closure(PyObject*, void*) { Py_RETURN_NONE; }
PyObject* get_type_params(PyObject* s, void*) {
    PyObject* t = as_fn(s)->type_params;
    return t ? Py_NewRef(t) : PyTuple_New(0);
}
int set_type_params(PyObject* s, PyObject* v, void*) {
    if (!v || !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__type_params__ must be set to a tuple");
        return -1;
    }
    Py_XSETREF(as_fn(s)->type_params, Py_NewRef(v));
    return 0;
}
PyObject* get_builtins(PyObject* s, void*) { return Py_NewRef(as_fn(s)->builtins); }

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
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__builtins__", get_builtins, nullptr, nullptr, nullptr},
    {"__closure__", get_closure, nullptr, nullptr, nullptr},
    {"__type_params__", get_type_params, set_type_params, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* fn_reduce(PyObject* self, PyObject*) { return Py_NewRef(as_fn(self)->qualname); }

PyMethodDef fn_methods[] = {
    {"__reduce__", fn_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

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

// ----- code objects ----------------------------------------------------------

// The bytecode, line table and constants of a code object, taken once and
// shared by the code objects made from them.
struct CodeParts {
    PyObject* bytecode = nullptr;
    PyObject* consts = nullptr;
    PyObject* names = nullptr;
    PyObject* linetable = nullptr;
    PyObject* exceptiontable = nullptr;
    int stacksize = 0;
    int flags = 0;
};

// Fills `parts` from `code` (all or nothing); false with an exception set.
bool read_code_parts(PyObject* code, CodeParts& parts) {
    Ref bytecode(PyCode_GetCode(reinterpret_cast<PyCodeObject*>(code)));
    Ref consts(PyObject_GetAttrString(code, "co_consts"));
    Ref names(PyObject_GetAttrString(code, "co_names"));
    Ref linetable(PyObject_GetAttrString(code, "co_linetable"));
    Ref exceptiontable(PyObject_GetAttrString(code, "co_exceptiontable"));
    Ref stacksize(PyObject_GetAttrString(code, "co_stacksize"));
    Ref flags(PyObject_GetAttrString(code, "co_flags"));
    if (!bytecode || !consts || !names || !linetable || !exceptiontable || !stacksize || !flags) return false;
    int depth = PyLong_AsInt(stacksize.get());
    if (depth < 0 && PyErr_Occurred()) return false;
    int fl = PyLong_AsInt(flags.get());
    if (fl == -1 && PyErr_Occurred()) return false;
    parts.stacksize = depth;
    parts.flags = fl;
    parts.consts = consts.release();
    parts.names = names.release();
    parts.linetable = linetable.release();
    parts.exceptiontable = exceptiontable.release();
    parts.bytecode = bytecode.release();
    return true;
}

// The parts of an empty code object: the functions that carry them never run it.
const CodeParts* code_parts(const char* source) {
    static CodeParts parts;
    if (parts.bytecode) return &parts;
    Ref empty(reinterpret_cast<PyObject*>(PyCode_NewEmpty(source, "f", 1)));
    if (!empty || !read_code_parts(empty.get(), parts)) return nullptr;
    return &parts;
}

PyObject* make_code(const Def& d, PyObject* varnames, PyObject* qualname, Py_ssize_t argc, Py_ssize_t kwc,
                    const char* source, int line) {
    const CodeParts* parts = code_parts(source);
    if (!parts) return nullptr;
    Ref name(intern(d.name));
    Ref filename(PyUnicode_InternFromString(source));
    Ref none(PyTuple_New(0));
    if (!name || !filename || !none) return nullptr;
    return reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        int(argc), 0, int(kwc), int(argc + kwc), parts->stacksize, CO_OPTIMIZED | CO_NEWLOCALS, parts->bytecode,
        parts->consts, parts->names, varnames, none.get(), none.get(), filename.get(), name.get(), qualname, line,
        parts->linetable, parts->exceptiontable));
}

}  // namespace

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

// ----- class calls -------------------------------------------------------------

namespace {

// The arguments of a vectorcall as a tuple and a mapping (nullptr when no keywords).
int as_tuple_and_dict(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Ref& tuple, Ref& kwargs) {
    tuple = Ref(PyTuple_New(nargs));
    if (!tuple) return -1;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple.get(), i, Py_NewRef(args[i]));
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (!nkw) return 0;
    kwargs = Ref(PyDict_New());
    if (!kwargs) return -1;
    for (Py_ssize_t i = 0; i < nkw; ++i)
        if (PyDict_SetItem(kwargs.get(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) return -1;
    return 0;
}

}  // namespace

// Calls a class the way type.__call__ does (__new__ of object, then __init__),
// handing the arguments straight to our __init__ without a tuple or a dict.
// Any other set-up (a replaced __new__, an __init__ that is not ours, a
// metaclass with its own __call__) takes the host's road.
static PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Ref init;
    if (Py_TYPE(callable)->tp_call == PyType_Type.tp_call && tp->tp_new == PyBaseObject_Type.tp_new &&
        nargs + nkw < kMaxParams)
        init = type_lookup(tp, id<"__init__">());
    if (!init || !is_function(init.get())) {
        // The host's road: type.__call__ with a tuple and a mapping.
        Ref tuple, kwargs;
        if (as_tuple_and_dict(args, nargs, kwnames, tuple, kwargs) < 0) return nullptr;
        return Py_TYPE(callable)->tp_call(callable, tuple.get(), kwargs.get());
    }
    const unsigned int version = tp->tp_version_tag;
    Ref self;
    if (tp->tp_flags & Py_TPFLAGS_IS_ABSTRACT) {
        // object.__new__ refuses it with its own text, before any instance is made.
        Ref empty(PyTuple_New(0));
        if (!empty) return nullptr;
        self = Ref(tp->tp_new(tp, empty.get(), nullptr));
    } else {
        self = Ref(tp->tp_alloc(tp, 0));
    }
    if (!self) return nullptr;
    if (tp->tp_version_tag != version || !version) {
        // Code ran while the object was made (the collector) and changed the
        // class: __init__ is found now, as type.__call__ finds it after __new__.
        init = type_lookup(tp, id<"__init__">());
        if (!init || !is_function(init.get())) {
            Ref tuple, kwargs;
            if (as_tuple_and_dict(args, nargs, kwnames, tuple, kwargs) < 0) return nullptr;
            if (tp->tp_init && tp->tp_init(self.get(), tuple.get(), kwargs.get()) < 0) return nullptr;
            return self.release();
        }
    }
    PyObject* stack[kMaxParams + 1];
    stack[0] = self.get();
    for (Py_ssize_t i = 0; i < nargs + nkw; ++i) stack[i + 1] = args[i];
    Ref r(function_vectorcall(init.get(), stack, size_t(nargs + 1), kwnames));
    if (!r) return nullptr;
    if (r.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(r.get())->tp_name);
        return nullptr;
    }
    return self.release();
}

PyObject* call_function(PyObject* f, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    return function_vectorcall(f, args, nargsf, kwnames);
}

void install_class_call(PyObject* cls) {
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(cls);
    if (PyType_HasFeature(Py_TYPE(cls), Py_TPFLAGS_HAVE_VECTORCALL) && Py_TYPE(cls)->tp_call == PyType_Type.tp_call &&
        !tp->tp_vectorcall)
        tp->tp_vectorcall = class_vectorcall;
}

bool function_type_ready(PyObject*) {
    if (g_type) return true;
    if (!ready_type_object()) return false;
    g_type = &g_type_object;
    return true;
}

bool is_function(PyObject* o) { return g_type && Py_IS_TYPE(o, g_type); }

// The getters made as host functions, each held for the life of the process
// (as their classes hold them), so that an address here is never another's.
static std::unordered_set<PyObject*>& made_getters() {
    static std::unordered_set<PyObject*> made;
    return made;
}

bool is_made_getter(PyObject* o, PyObject* globals) {
    return PyFunction_Check(o) && made_getters().count(o) && PyFunction_GET_GLOBALS(o) == globals;
}

Py_ssize_t Call::index_of(PyObject* name) const {
    Py_ssize_t total = f->argcount + f->kwonlycount;
    PyObject** names = &PyTuple_GET_ITEM(f->varnames, 0);
    for (Py_ssize_t i = 0; i < total; ++i)
        if (names[i] == name) return i;
    for (Py_ssize_t i = 0; i < total; ++i)
        if (PyUnicode_Compare(names[i], name) == 0) return i;
    return -1;
}

PyObject* Call::arg(PyObject* name) const {
    if (!name) return nullptr;
    Py_ssize_t i = index_of(name);
    if (i >= 0) return a[i];
    PyErr_Format(PyExc_SystemError, "%U() has no parameter %R", f->qualname, name);
    return nullptr;
}

void too_many_positional(Function* f, Py_ssize_t given, Py_ssize_t kwonly_given, PyObject* defaults) {
    const Py_ssize_t argc = f->argcount;
    const Py_ssize_t defcount = defaults && PyTuple_Check(defaults) ? PyTuple_GET_SIZE(defaults) : 0;
    bool plural;
    Ref sig;
    if (defcount) {
        plural = true;
        sig = Ref(PyUnicode_FromFormat("from %zd to %zd", argc - defcount, argc));
    } else {
        plural = argc != 1;
        sig = Ref(PyUnicode_FromFormat("%zd", argc));
    }
    if (!sig) return;
    Ref kwonly_sig;
    if (kwonly_given)
        kwonly_sig = Ref(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                              given != 1 ? "s" : "", kwonly_given, kwonly_given != 1 ? "s" : ""));
    else
        kwonly_sig = Ref(PyUnicode_FromString(""));
    if (!kwonly_sig) return;
    PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", f->qualname, sig.get(),
                 plural ? "s" : "", given, kwonly_sig.get(), given == 1 && !kwonly_given ? "was" : "were");
}

// Evaluates a computed default: a dotted name, optionally called with an integer.
static PyObject* eval_default(const char* expr, PyObject* ns, PyObject* globals) {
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
// defaults are the same constants share one tuple, made the first time.
static PyObject* shared_defaults(const Def& d, PyObject* globals, Py_ssize_t npos) {
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(globals));
    for (const Param& p : d.params) {
        if (p.kind != Pos || p.def.tag == Default::Required) continue;
        char part[64];
        if (p.def.tag == Default::Int) std::snprintf(part, sizeof part, ",i%lld", p.def.i);
        else if (p.def.tag == Default::Float) std::snprintf(part, sizeof part, ",f%a", p.def.d);
        else if (p.def.tag == Default::Bool) std::snprintf(part, sizeof part, ",b%lld", p.def.i);
        else std::snprintf(part, sizeof part, ",t%d", int(p.def.tag));
        key += part;
        if (p.def.tag == Default::Text) {
            // The text itself, with its length first so that no text runs into the next part.
            key += std::to_string(std::strlen(p.def.expr)) + ":";
            key += p.def.expr;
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

// The parts of a compiled `def f(self): return self.x`, taken once: every
// property that only returns a stored attribute becomes such a function of the
// host, with its own names, so the host's specialised attribute read can inline
// the getter as it does for a class written in Python.
struct GetterParts {
    CodeParts code;
    PyObject* self_name = nullptr;  // ("self",)
    PyObject* empty = nullptr;      // ()
};

namespace {
struct PrecompiledDef {
    const char* source;
    const char* text;
    const unsigned char* code;
    size_t size;
};
#include "precompiled_getters.inc"
}  // namespace

// The code of the def in `text` as the build compiled it, when it did and the
// host reads bytecode of the same magic; else nullptr, with no exception set.
static Ref precompiled_def(const char* text, const char* source) {
    for (const PrecompiledDef& p : kPrecompiled) {
        if (std::strcmp(p.text, text) != 0 || std::strcmp(p.source, source) != 0) continue;
        static const long magic = [] {
            long m = PyImport_GetMagicNumber();
            if (m == -1) PyErr_Clear();
            return m;
        }();
        if (magic != kPrecompiledMagic) return Ref();
        Ref code(PyMarshal_ReadObjectFromString(reinterpret_cast<const char*>(p.code), Py_ssize_t(p.size)));
        if (!code) PyErr_Clear();
        if (!code || !PyCode_Check(code.get())) return Ref();
        return code;
    }
    return Ref();
}

Ref compiled_code(const char* text, const char* filename, const char* name, int flags) {
    PyCompilerFlags cf = {flags, PY_MINOR_VERSION};
    Ref module_code(Py_CompileStringExFlags(text, filename, Py_file_input, flags ? &cf : nullptr, -1));
    Ref consts(module_code ? PyObject_GetAttrString(module_code.get(), "co_consts") : nullptr);
    if (!consts) return Ref();
    if (!PyTuple_Check(consts.get())) {
        PyErr_SetString(PyExc_SystemError, "co_consts is not a tuple");
        return Ref();
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts.get()); ++i) {
        PyObject* c = PyTuple_GET_ITEM(consts.get(), i);
        if (PyCode_Check(c) &&
            (!name || PyUnicode_EqualToUTF8(reinterpret_cast<PyCodeObject*>(c)->co_name, name)))
            return Ref::borrow(c);
    }
    PyErr_Format(PyExc_SystemError, "%s: no code of %s in its text", filename, name ? name : "a def");
    return Ref();
}

// The code object of the one def in `text`, compiled as module `source`; nullptr
// with an exception set.
static Ref compiled_def(const char* text, const char* source) {
    if (Ref code = precompiled_def(text, source)) return code;
    return compiled_code(text, source);
}

// The code of the `__annotate__` the compiler makes for the one def in `text`
// under postponed evaluation of annotations; nullptr with an exception set.
static Ref annotate_shape(const char* text) {
    if (Ref code = precompiled_def(text, "<annotate>")) return code;
    return compiled_code(text, "<annotate>", "__annotate__", CO_FUTURE_ANNOTATIONS);
}

static const GetterParts* getter_parts() {
    static GetterParts parts;
    if (parts.self_name) return &parts;
    Ref code = compiled_def("def f(self): return self.x\n", "<getter>");
    if (!code) return nullptr;
    Ref self_name(intern("self"));
    Ref varnames(self_name ? PyTuple_Pack(1, self_name.get()) : nullptr);
    Ref empty(PyTuple_New(0));
    if (!varnames || !empty || !read_code_parts(code.get(), parts.code)) return nullptr;
    parts.empty = empty.release();
    parts.self_name = varnames.release();
    return &parts;
}

static PyObject* host_function(const Def& d, PyObject* code, PyObject* module_name, PyObject* globals,
                               const char* source, int line);

// A host function `def <name>(self): return self.<attr>` for a property of
// class `class_name`, with the declaration's name, qualified name, docstring
// and annotations.
static PyObject* make_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
                             const char* source, int line) {
    const GetterParts* parts = getter_parts();
    if (!parts) return nullptr;
    Ref name(intern(d.name));
    Ref attr(intern(d.attr));
    Ref qualname(dotted_name(class_name, d.name));
    Ref filename(PyUnicode_InternFromString(source));
    if (!name || !attr || !qualname || !filename) return nullptr;
    Ref names(PyTuple_Pack(1, attr.get()));
    if (!names) return nullptr;
    Ref code(reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        1, 0, 0, 1, parts->code.stacksize, parts->code.flags, parts->code.bytecode, parts->code.consts, names.get(),
        parts->self_name, parts->empty, parts->empty, filename.get(), name.get(), qualname.get(), line,
        parts->code.linetable, parts->code.exceptiontable)));
    if (!code) return nullptr;
    return host_function(d, code.get(), module_name, globals, source, line);
}

// A getter's Python text, compiled once per shape: texts that differ only in
// the def's name and in the stored attribute they read (`self.<attr>`) share
// one compiled code, whose parts each getter takes with its own names.
struct Shape {
    CodeParts code;
    PyObject* varnames = nullptr;
    PyObject* filename = nullptr;
    int argcount = 0, posonly = 0, kwonly = 0, nlocals = 0;
    Py_ssize_t mark = -1;  // where co_names has the getter's own attribute, -1: nowhere
};

// Reads what a getter of `code` takes from it (all or nothing); false with an exception set.
static bool read_shape(PyObject* code, Shape& shape) {
    PyCodeObject* co = reinterpret_cast<PyCodeObject*>(code);
    Ref varnames(PyCode_GetVarnames(co));
    Ref freevars(PyCode_GetFreevars(co));
    Ref cellvars(PyCode_GetCellvars(co));
    if (!varnames || !freevars || !cellvars) return false;
    if (PyTuple_GET_SIZE(freevars.get()) || PyTuple_GET_SIZE(cellvars.get())) {
        PyErr_SetString(PyExc_SystemError, "a getter's Python text may not use closures");
        return false;
    }
    if (!read_code_parts(code, shape.code)) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(shape.code.names); ++i) {
        PyObject* n = PyTuple_GET_ITEM(shape.code.names, i);
        if (PyUnicode_Check(n) && PyUnicode_EqualToUTF8(n, "__attr__")) shape.mark = i;
    }
    shape.varnames = varnames.release();
    shape.filename = Py_NewRef(co->co_filename);
    shape.argcount = co->co_argcount;
    shape.posonly = co->co_posonlyargcount;
    shape.kwonly = co->co_kwonlyargcount;
    shape.nlocals = int(PyTuple_GET_SIZE(shape.varnames));
    return true;
}

// The shape of a getter's text, with the attribute its own reads name (the
// declared one, else `_<name>`); nullptr with an exception set.
static const Shape* shape_of(const Def& d, const char* source, std::string& attr_read) {
    static constexpr const char* kMark = "__attr__";
    const std::string_view text(d.python);
    const size_t name_len = std::strlen(d.name);
    const bool headed = text.size() > 4 + name_len && text.compare(0, 4, "def ") == 0 &&
                        text.compare(4, name_len, d.name) == 0 && text[4 + name_len] == '(' &&
                        text.find(kMark) == std::string_view::npos;
    std::string key(source);
    key += '\n';
    if (!headed) {
        key += text;
    } else {
        key += "def f(";
        const std::string_view body = text.substr(5 + name_len);
        attr_read = d.attr ? std::string(d.attr) : std::string("_") + d.name;
        // Each `self.<attr>` that ends where the name ends.
        const std::string read = "self." + attr_read;
        size_t from = 0;
        for (size_t at; (at = body.find(read, from)) != std::string_view::npos; from = at + read.size()) {
            const char next = at + read.size() < body.size() ? body[at + read.size()] : '\0';
            const bool ends = !(std::isalnum(static_cast<unsigned char>(next)) || next == '_');
            key += body.substr(from, at - from);
            key += ends ? std::string("self.") + kMark : read;
        }
        key += body.substr(from);
    }
    static std::unordered_map<std::string, Shape*> made;  // each kept for the life of the process
    if (auto it = made.find(key); it != made.end()) return it->second;
    Ref code = compiled_def(key.c_str() + std::strlen(source) + 1, source);
    if (!code) return nullptr;
    auto* shape = new Shape();
    if (!read_shape(code.get(), *shape)) {
        delete shape;  // its parts are released with the process; an error here ends the import
        return nullptr;
    }
    if (!headed) shape->mark = -1;  // a text of its own: its names stay as written
    made.emplace(std::move(key), shape);
    return shape;
}

// A host function from the Python text of a getter (`def <name>(self): ...`),
// named and placed as the declaration says.
static PyObject* make_python_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
                                    const char* source, int line) {
    std::string attr_read;
    const Shape* shape = shape_of(d, source, attr_read);
    if (!shape) return nullptr;
    Ref qualname(dotted_name(class_name, d.name));
    Ref name(intern(d.name));
    if (!qualname || !name) return nullptr;
    Ref names = Ref::borrow(shape->code.names);
    if (shape->mark >= 0) {
        // The shape's names, with the mark read as this getter's attribute.
        Ref attr(PyUnicode_InternFromString(attr_read.c_str()));
        if (!attr) return nullptr;
        const Py_ssize_t n = PyTuple_GET_SIZE(shape->code.names);
        names = Ref(PyTuple_New(n));
        if (!names) return nullptr;
        for (Py_ssize_t i = 0; i < n; ++i)
            PyTuple_SET_ITEM(names.get(), i,
                             Py_NewRef(i == shape->mark ? attr.get() : PyTuple_GET_ITEM(shape->code.names, i)));
    }
    Ref empty(PyTuple_New(0));
    if (!empty) return nullptr;
    Ref code(reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        shape->argcount, shape->posonly, shape->kwonly, shape->nlocals, shape->code.stacksize, shape->code.flags,
        shape->code.bytecode, shape->code.consts, names.get(), shape->varnames, empty.get(), empty.get(),
        shape->filename, name.get(), qualname.get(), line, shape->code.linetable, shape->code.exceptiontable)));
    if (!code) return nullptr;
    return host_function(d, code.get(), module_name, globals, source, line);
}

static PyObject* host_function(const Def& d, PyObject* code, PyObject* module_name, PyObject* globals,
                               const char* source, int line) {
    Ref f(PyFunction_New(code, globals));
    if (!f) return nullptr;
    if (d.doc) {
        Ref doc(code_text(d.doc));
        if (!doc || PyObject_SetAttr(f.get(), id<"__doc__">(), doc.get()) < 0) return nullptr;
    }
    Ref module(PyObject_GetAttr(f.get(), id<"__module__">()));
    if (!module) return nullptr;
    if (module.get() != module_name && PyObject_SetAttr(f.get(), id<"__module__">(), module_name) < 0) return nullptr;
    // As a def has them: an `__annotate__`, called for `__annotations__` when first read.
    Ref ann(declared_annotations(d));
    auto* co = reinterpret_cast<PyCodeObject*>(code);
    Ref annotate(ann ? annotate_function(ann.get(), co->co_qualname, globals, co->co_filename, line) : nullptr);
    if (!annotate || PyObject_SetAttr(f.get(), id<"__annotate__">(), annotate.get()) < 0) return nullptr;
    made_getters().insert(Py_NewRef(f.get()));
    return f.release();
}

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

    Ref f(PyType_GenericAlloc(g_type, 0));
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
            if (std::strcmp(p.name, arg) == 0) at = here;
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
        if (npos && !(fn->defaults = shared_defaults(d, globals, npos))) return nullptr;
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
