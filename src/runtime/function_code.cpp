// Code objects: the one each function carries as `__code__` (never run: the
// host reads its parameters, names and place), code compiled from Python text
// or read back from the build, and the getters made as host functions.
#include "function_parts.hpp"
#include "body.hpp"
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rt {

namespace {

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
    auto* co = reinterpret_cast<PyCodeObject*>(code);
    PyObject* bytecode = PyCode_GetCode(co);
    if (!bytecode) return false;
    parts.stacksize = co->co_stacksize;
    parts.flags = co->co_flags;
    parts.consts = Py_NewRef(co->co_consts);
    parts.names = Py_NewRef(co->co_names);
    parts.linetable = Py_NewRef(co->co_linetable);
    parts.exceptiontable = Py_NewRef(co->co_exceptiontable);
    parts.bytecode = bytecode;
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

// The getters made as host functions while their module is set up (only its
// set-up asks), each held until that set-up ends, so that an address here is
// never another's.
std::unordered_set<PyObject*>& made_getters() {
    static std::unordered_set<PyObject*> made;
    return made;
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

// One constant of a def's code: None, a bool, an int, a float or a text.
struct PrecompiledConst {
    char kind;  // 'N', 'B', 'i', 'f', 's'
    long long i = 0;
    double d = 0.0;
    const char* s = nullptr;
};

// A def's code as the build compiled it, in its parts.
struct PrecompiledDef {
    const char* source;
    const char* text;
    const unsigned char* code;
    size_t code_size;
    const unsigned char* lines;
    size_t lines_size;
    const unsigned char* exceptions;
    size_t exceptions_size;
    const PrecompiledConst* consts;
    size_t nconsts;
    const char* const* names;
    size_t nnames;
    const char* const* varnames;
    size_t nvarnames;
    const char* name;
    const char* qualname;
    int argcount, posonly, kwonly, nlocals, stacksize, flags, firstlineno;
};
#include "precompiled_getters.inc"

PyObject* precompiled_const(const PrecompiledConst& c) {
    switch (c.kind) {
        case 'N': return Py_NewRef(Py_None);
        case 'B': return PyBool_FromLong(long(c.i));
        case 'i': return PyLong_FromLongLong(c.i);
        case 'f': return PyFloat_FromDouble(c.d);
        case 's': return code_text(c.s);
        default: PyErr_SetString(PyExc_SystemError, "a precompiled constant of no known kind"); return nullptr;
    }
}

// A tuple of the interned texts `texts`; nullptr with an exception set.
PyObject* interned_tuple(const char* const* texts, size_t n) {
    Ref t(PyTuple_New(Py_ssize_t(n)));
    if (!t) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        PyObject* s = PyUnicode_InternFromString(texts[i]);
        if (!s) return nullptr;
        PyTuple_SET_ITEM(t.get(), Py_ssize_t(i), s);
    }
    return t.release();
}

// The code object of `p`, made from its parts; nullptr with an exception set.
PyObject* code_of_parts(const PrecompiledDef& p) {
    Ref consts(PyTuple_New(Py_ssize_t(p.nconsts)));
    if (!consts) return nullptr;
    for (size_t i = 0; i < p.nconsts; ++i) {
        PyObject* c = precompiled_const(p.consts[i]);
        if (!c) return nullptr;
        PyTuple_SET_ITEM(consts.get(), Py_ssize_t(i), c);
    }
    Ref names(interned_tuple(p.names, p.nnames));
    Ref varnames(interned_tuple(p.varnames, p.nvarnames));
    Ref empty(PyTuple_New(0));
    Ref bytecode(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p.code), Py_ssize_t(p.code_size)));
    Ref lines(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p.lines), Py_ssize_t(p.lines_size)));
    Ref exceptions(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p.exceptions), Py_ssize_t(p.exceptions_size)));
    Ref filename(PyUnicode_InternFromString(p.source));
    Ref name(PyUnicode_InternFromString(p.name));
    Ref qualname(PyUnicode_InternFromString(p.qualname));
    if (!names || !varnames || !empty || !bytecode || !lines || !exceptions || !filename || !name || !qualname)
        return nullptr;
    return reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        p.argcount, p.posonly, p.kwonly, p.nlocals, p.stacksize, p.flags, bytecode.get(), consts.get(), names.get(),
        varnames.get(), empty.get(), empty.get(), filename.get(), name.get(), qualname.get(), p.firstlineno,
        lines.get(), exceptions.get()));
}

// The code of the def in `text` as the build compiled it, when it did and the
// host reads bytecode of the same magic; else nullptr, with no exception set.
Ref precompiled_def(const char* text, const char* source) {
    for (const PrecompiledDef& p : kPrecompiled) {
        if (std::strcmp(p.text, text) != 0 || std::strcmp(p.source, source) != 0) continue;
        static const long magic = [] {
            long m = PyImport_GetMagicNumber();
            if (m == -1) PyErr_Clear();
            return m;
        }();
        if (magic != kPrecompiledMagic) return Ref();
        Ref code(code_of_parts(p));
        if (!code) PyErr_Clear();
        return code;
    }
    return Ref();
}

// The code object of the one def in `text`, compiled as module `source`; nullptr
// with an exception set.
Ref compiled_def(const char* text, const char* source) {
    if (Ref code = precompiled_def(text, source)) return code;
    return compiled_code(text, source);
}

const GetterParts* getter_parts() {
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

// The host function of a getter's `code`, with the declaration's docstring,
// module and annotations, remembered as one the runtime made.
PyObject* host_function(const Def& d, PyObject* code, PyObject* module_name, PyObject* globals, int line) {
    Ref f(PyFunction_New(code, globals));
    if (!f) return nullptr;
    // (The function is new and seen by no one: its fields are set as its attributes would set them.)
    auto* fo = reinterpret_cast<PyFunctionObject*>(f.get());
    if (d.doc) {
        PyObject* doc = code_text(d.doc);
        if (!doc) return nullptr;
        Py_XSETREF(fo->func_doc, doc);
    }
    if (fo->func_module != module_name) Py_XSETREF(fo->func_module, Py_NewRef(module_name));
    // As a def has them: an `__annotate__`, called for `__annotations__` when first read.
    auto* co = reinterpret_cast<PyCodeObject*>(code);
    PyObject* annotate = def_annotate(d, co->co_qualname, globals, co->co_filename, line);
    if (!annotate) return nullptr;
    Py_XSETREF(fo->func_annotate, annotate);
    if (annotate != Py_None) Py_CLEAR(fo->func_annotations);
    made_getters().insert(Py_NewRef(f.get()));
    return f.release();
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
bool read_shape(PyObject* code, Shape& shape) {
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
const Shape* shape_of(const Def& d, const char* source, std::string& attr_read) {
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

}  // namespace

PyObject* interned_source(const char* source) {
    static const char* last = nullptr;
    static PyObject* text = nullptr;
    if (source != last) {
        PyObject* made = PyUnicode_InternFromString(source);
        if (!made) return nullptr;
        Py_XSETREF(text, made);
        last = source;
    }
    return Py_NewRef(text);
}

PyObject* make_code(const Def& d, PyObject* varnames, PyObject* qualname, Py_ssize_t argc, Py_ssize_t kwc,
                    const char* source, int line) {
    const CodeParts* parts = code_parts(source);
    if (!parts) return nullptr;
    Ref name(intern(d.name));
    Ref filename(interned_source(source));
    Ref none(PyTuple_New(0));
    if (!name || !filename || !none) return nullptr;
    return reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        int(argc), 0, int(kwc), int(argc + kwc), parts->stacksize, CO_OPTIMIZED | CO_NEWLOCALS, parts->bytecode,
        parts->consts, parts->names, varnames, none.get(), none.get(), filename.get(), name.get(), qualname, line,
        parts->linetable, parts->exceptiontable));
}

PyObject* code_of(Function* f) {
    if (!f->code) {
        if (complete_function(f) < 0) return nullptr;
        f->code = make_code(*f->def, f->varnames, f->code_qualname, f->argcount, f->kwonlycount, f->source, f->line);
        if (!f->code) return nullptr;
    }
    return Py_NewRef(f->code);
}

bool is_made_getter(PyObject* o, PyObject* globals) {
    return PyFunction_Check(o) && made_getters().count(o) && PyFunction_GET_GLOBALS(o) == globals;
}

void forget_made_getters(PyObject* globals) {
    // Taken out first, released after: releasing may run code that makes more.
    std::vector<PyObject*> gone;
    auto& made = made_getters();
    for (auto it = made.begin(); it != made.end();) {
        if (PyFunction_GET_GLOBALS(*it) == globals) {
            gone.push_back(*it);
            it = made.erase(it);
        } else {
            ++it;
        }
    }
    for (PyObject* f : gone) Py_DECREF(f);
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

// The code of the `__annotate__` the compiler makes for the one def in `text`
// under postponed evaluation of annotations; nullptr with an exception set.
Ref annotate_shape(const char* text) {
    if (Ref code = precompiled_def(text, "<annotate>")) return code;
    return compiled_code(text, "<annotate>", "__annotate__", CO_FUTURE_ANNOTATIONS);
}

// A host function `def <name>(self): return self.<attr>` for a property of
// class `class_name`, with the declaration's name, qualified name, docstring
// and annotations.
PyObject* make_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
                      const char* source, int line) {
    const GetterParts* parts = getter_parts();
    if (!parts) return nullptr;
    Ref name(intern(d.name));
    Ref attr(intern(d.attr));
    Ref qualname(dotted_name(class_name, d.name));
    Ref filename(interned_source(source));
    if (!name || !attr || !qualname || !filename) return nullptr;
    Ref names(PyTuple_Pack(1, attr.get()));
    if (!names) return nullptr;
    Ref code(reinterpret_cast<PyObject*>(PyUnstable_Code_NewWithPosOnlyArgs(
        1, 0, 0, 1, parts->code.stacksize, parts->code.flags, parts->code.bytecode, parts->code.consts, names.get(),
        parts->self_name, parts->empty, parts->empty, filename.get(), name.get(), qualname.get(), line,
        parts->code.linetable, parts->code.exceptiontable)));
    if (!code) return nullptr;
    return host_function(d, code.get(), module_name, globals, line);
}

// A host function from the Python text of a getter (`def <name>(self): ...`),
// named and placed as the declaration says.
PyObject* make_python_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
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
    return host_function(d, code.get(), module_name, globals, line);
}

}  // namespace rt
