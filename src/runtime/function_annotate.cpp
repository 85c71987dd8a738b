// __annotations__ and __annotate__ of the function objects, as a def written
// with postponed evaluation of annotations has them: the declared texts, built
// on first read, and an `__annotate__` of the compiler's own making, made on
// first read; each set or deleted as a def's is.
#include "function_parts.hpp"
#include "body.hpp"
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rt {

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

AnnotateShape* g_returns_only = nullptr;  // the shape of a def annotated with its return alone, once made

// The `__annotate__` of the declaration, named and placed as the function's code is.
PyObject* make_annotate(Function* f) {
    Ref filename(interned_source(f->source));
    return filename ? def_annotate(*f->def, f->code_qualname, f->globals, filename.get(), f->line) : nullptr;
}

}  // namespace

PyObject* def_annotate(const Def& d, PyObject* qualname, PyObject* globals, PyObject* filename, int line) {
    if (d.params.empty() && d.returns && g_returns_only) {
        // (A getter's: its one text goes straight into the shape.)
        Ref text(code_text(d.returns));
        PyObject* texts[] = {text.get()};
        return text ? annotate_from_shape(*g_returns_only, texts, qualname, globals, filename, line) : nullptr;
    }
    Ref ann(declared_annotations(d));
    return ann ? annotate_function(ann.get(), qualname, globals, filename, line) : nullptr;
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

// The `__annotate__` function the compiler makes for a def with the annotations
// `ann` (texts, as under postponed evaluation, which the modules are written
// with), named after the def (`qualname`) and placed at its line in `filename`.
// Its code is the compiler's own for a def with the same parameter names and
// one placeholder per distinct text, compiled (or read from the build) once per
// shape; each function's code is that code with its own texts, name and line.
PyObject* annotate_function(PyObject* ann, PyObject* qualname, PyObject* globals, PyObject* filename, int line) {
    if (PyDict_GET_SIZE(ann) == 0) return Py_NewRef(Py_None);
    // The shape of a def annotated with its return alone (every getter) is found at once.
    AnnotateShape*& returns_only = g_returns_only;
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

// ----- the attributes ----------------------------------------------------------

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
        // As for a def: the annotations read so far stay; those not read yet
        // would come from the __annotate__ now gone, so there are none.
        f->annotate_pending = false;
        f->annotations_pending = false;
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

}  // namespace rt
