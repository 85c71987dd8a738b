// Module set-up: the create step (for modules that keep one module object) and
// the exec step with their guards, the import-time procedure, and the
// traceback entry that names a failed set-up.
#include "module.hpp"
#include "function.hpp"
#include "body.hpp"
#include "lookup.hpp"
#include <frameobject.h>
#include <cstring>

namespace rt {

namespace {

const ModuleDecl* g_decl = nullptr;
PyObject* g_module = nullptr;           // the set-up module, kept for the process
PyInterpreterState* g_interp = nullptr;

// Adds the entry "init <module>" to the pending exception's traceback.
void add_traceback_entry(const ModuleDecl& decl, int line) {
    PyObject* exc = PyErr_GetRaisedException();
    Ref funcname(PyUnicode_FromFormat("init %s", decl.name));
    PyCodeObject* code = funcname ? PyCode_NewEmpty(decl.source, PyUnicode_AsUTF8(funcname.get()), line) : nullptr;
    Ref globals(PyDict_New());
    PyFrameObject* frame = nullptr;
    if (code && globals) frame = PyFrame_New(PyThreadState_Get(), code, globals.get(), nullptr);
    if (!frame) {
        PyErr_Clear();
        PyErr_SetRaisedException(exc);
    } else {
        PyErr_SetRaisedException(exc);
        PyTraceBack_Here(frame);
    }
    Py_XDECREF(reinterpret_cast<PyObject*>(frame));
    Py_XDECREF(reinterpret_cast<PyObject*>(code));
}

int bind_imports(Exec& x) {
    for (const ImportDecl& imp : x.decl->imports) {
        // Leading points name a module relative to the module's own package.
        const char* target = imp.module;
        int level = 0;
        while (*target == '.') ++target, ++level;
        Ref modname(PyUnicode_FromString(target));
        if (!modname) return -1;
        if (imp.names.empty()) {
            // `import a.b` binds the top-level package `a`.
            Ref top(PyImport_ImportModuleLevelObject(modname.get(), x.dict, nullptr, nullptr, level));
            if (!top) return -1;
            Ref top_name(PyUnicode_FromStringAndSize(target, Py_ssize_t(std::strcspn(target, "."))));
            if (!top_name || PyDict_SetItem(x.dict, top_name.get(), top.get()) < 0) return -1;
            continue;
        }
        Ref names(PyList_New(0));
        if (!names) return -1;
        for (const char* n : imp.names) {
            Ref s(intern(n));
            if (!s || PyList_Append(names.get(), s.get()) < 0) return -1;
        }
        // A module already in the registry with every name is used as it is.
        Ref mod(level ? nullptr : PyImport_GetModule(modname.get()));
        if (!mod && PyErr_Occurred()) return -1;
        bool complete = bool(mod);
        for (Py_ssize_t i = 0; complete && i < PyList_GET_SIZE(names.get()); ++i) {
            Ref n = Ref::borrow(PyList_GET_ITEM(names.get(), i));
            int has = PyObject_HasAttrWithError(mod.get(), n.get());
            if (has < 0) return -1;
            complete = has;
        }
        if (!complete) {
            mod = Ref(PyImport_ImportModuleLevelObject(modname.get(), x.dict, nullptr, names.get(), level));
            if (!mod) return -1;
        }
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names.get()); ++i) {
            Ref n = Ref::borrow(PyList_GET_ITEM(names.get(), i));
            Ref v = from_import(mod.get(), n.get(), x.decl->import_text);
            if (!v || PyDict_SetItem(x.dict, n.get(), v.get()) < 0) return -1;
        }
    }
    return 0;
}

int run_procedure(PyObject* module, const ModuleDecl& decl, int& line, bool& constants_ready) {
    PyObject* dict = PyModule_GetDict(module);
    if (!dict) return -1;
    Ref builtins(PyImport_ImportModule("builtins"));
    if (!builtins || PyDict_SetItem(dict, id<"__builtins__">(), builtins.get()) < 0) return -1;
    // Constants: the function type and the built-ins the procedure uses.
    if (!function_type_ready(module)) return -1;
    Ref name(PyUnicode_FromString(decl.name));
    if (!name) return -1;
    Ref property(PyObject_GetAttrString(builtins.get(), "property"));
    Ref super_(PyObject_GetAttrString(builtins.get(), "super"));
    if (!property || !super_) return -1;
    constants_ready = true;

    Exec x{module, dict, name.get(), property.get(), &decl};
    x.line = 1;
    if (bind_imports(x) < 0) { line = x.line; return -1; }
    if (!decl.all.empty()) {
        x.line = 2;
        Ref all(PyList_New(0));
        if (!all) { line = x.line; return -1; }
        for (const char* n : decl.all) {
            Ref s(intern(n));
            if (!s || PyList_Append(all.get(), s.get()) < 0) { line = x.line; return -1; }
        }
        if (PyDict_SetItem(dict, id<"__all__">(), all.get()) < 0) { line = x.line; return -1; }
    }
    // The built-ins its defs read, as each def made now would find them.
    Ref builtins_dict(builtins_of(dict));
    if (!builtins_dict) { line = x.line; return -1; }
    x.builtins = builtins_dict.get();
    for (const ClassDecl* cls : decl.classes) {
        if (create_class(x, *cls) < 0) { line = x.line; return -1; }
    }
    if (decl.extra && decl.extra(x) < 0) { line = x.line; return -1; }
    if (decl.test_dict) {
        Ref test(PyDict_New());
        if (!test || PyDict_SetItem(dict, id<"__test__">(), test.get()) < 0) { line = x.line; return -1; }
    }
    // Module globals that bodies read are remembered until the dict changes.
    if (watch_globals(dict) < 0) { line = x.line; return -1; }
    // The built-ins the bodies call directly, checked while neither dict changes.
    if (watch_builtins(dict, x.builtins) < 0) { line = x.line; return -1; }
    return 0;
}

// Releases what the runtime's tables keep of a set-up that failed (the
// module whose dict is `dict`), the pending exception kept aside: releasing
// may run code. Nothing of it stays reachable from them.
void release_attempt(PyObject* dict) {
    PyObject* exc = PyErr_GetRaisedException();
    forget_made_getters(dict);
    forget_own_enums(dict);
    PyErr_SetRaisedException(exc);
}

// One interpreter per process: the first one to ask keeps the module.
int check_interpreter() {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (!g_interp) {
        g_interp = interp;
    } else if (g_interp != interp) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        return -1;
    }
    return 0;
}

// The create step of a module that keeps one module object: while the set-up
// one exists, every request gets it back (and its exec step then does nothing).
PyObject* module_create(PyObject* import_spec, PyModuleDef*) {
    if (check_interpreter() < 0) return nullptr;
    if (g_module) {
        // The host drops the state pointer of a module handed back here and
        // gives it a new (empty) block when its exec step runs again: the
        // block it has now would be lost.
        PyMem_Free(PyModule_GetState(g_module));
        return Py_NewRef(g_module);
    }
    Ref name(PyObject_GetAttr(import_spec, id<"name">()));
    if (!name) return nullptr;
    return PyModule_NewObject(name.get());
}

// The set-up runs once per process, in one interpreter, for one module object.
int module_exec(PyObject* module) {
    const ModuleDecl& decl = *g_decl;
    if (check_interpreter() < 0) return -1;
    if (g_module) {
        if (g_module == module) return 0;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", decl.short_name);
        return -1;
    }
    g_module = Py_NewRef(module);
    int line = 0;
    bool constants_ready = false;
    // The collector is left as it is: the set-up runs code of other modules
    // (imports, metaclasses, base classes), which may switch it on or off.
    int rc = run_procedure(module, decl, line, constants_ready);
    PyObject* dict = PyModule_GetDict(module);
    if (rc == 0) {
        forget_made_getters(dict);
        return 0;
    }
    if (constants_ready) add_traceback_entry(decl, line);
    Py_CLEAR(g_module);
    release_attempt(dict);
    return -1;
}

// Without a create step the host creates the module object.
PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, (void*)module_exec},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};
PyModuleDef_Slot g_slots_reusing[] = {
    {Py_mod_create, (void*)module_create},
    {Py_mod_exec, (void*)module_exec},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};

// The `__import__` of the statement below: hands back the module it was made with.
PyObject* give_module(PyObject* mod, PyObject* const*, Py_ssize_t, PyObject*) { return Py_NewRef(mod); }
PyMethodDef g_give_module = {"__import__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(give_module)),
                             METH_FASTCALL | METH_KEYWORDS, nullptr};

// `from <mod> import <n>` run by the host on the module object `mod` itself (the
// statement's `__import__` hands it back), so that the host takes the name or
// raises its own ImportError, with every attribute and hint it gives. Only the
// entry of the statement itself is left out of the traceback.
Ref host_from_import(PyObject* mod, PyObject* n) {
    Ref text_code(Py_CompileString("from _module_ import _name_\n", "<from-import>", Py_file_input));
    if (!text_code) return Ref();
    Ref names(PyTuple_Pack(2, id<"_module_">(), n));
    Ref replace(names ? PyObject_GetAttr(text_code.get(), id<"replace">()) : nullptr);
    Ref no_args(PyTuple_New(0));
    Ref kwargs(Py_BuildValue("{sO}", "co_names", names.get()));
    Ref code(replace && no_args && kwargs ? PyObject_Call(replace.get(), no_args.get(), kwargs.get()) : nullptr);
    Ref importer(code ? PyCFunction_New(&g_give_module, mod) : nullptr);
    Ref builtins(importer ? Py_BuildValue("{sO}", "__import__", importer.get()) : nullptr);
    Ref globals(builtins ? Py_BuildValue("{sO}", "__builtins__", builtins.get()) : nullptr);
    Ref locals(PyDict_New());
    if (!globals || !locals) return Ref();
    Ref done(PyEval_EvalCode(code.get(), globals.get(), locals.get()));
    if (!done) {
        PyObject* exc = PyErr_GetRaisedException();
        PyObject* tb = PyException_GetTraceback(exc);
        PyObject* next = nullptr;
        if (tb && PyObject_GetOptionalAttr(tb, id<"tb_next">(), &next) >= 0)
            PyException_SetTraceback(exc, next ? next : Py_None);
        PyErr_Clear();
        Py_XDECREF(next);
        Py_XDECREF(tb);
        PyErr_SetRaisedException(exc);
        return Ref();
    }
    Ref v;
    PyObject* found = nullptr;
    if (PyDict_GetItemRef(locals.get(), n, &found) < 0) return Ref();
    v = Ref(found);
    if (!v) PyErr_SetString(PyExc_SystemError, "from-import bound no name");
    return v;
}

}  // namespace

Ref from_import(PyObject* mod, PyObject* n, ModuleDecl::ImportText text) {
    PyObject* v = nullptr;
    if (PyObject_GetOptionalAttr(mod, n, &v) < 0) return Ref();
    if (v) return Ref(v);
    // A submodule mod.n already in the registry serves.
    PyObject* pkgname = nullptr;
    if (PyObject_GetOptionalAttr(mod, id<"__name__">(), &pkgname) < 0) return Ref();
    Ref hold_name(pkgname);
    if (pkgname && PyUnicode_Check(pkgname)) {
        Ref full(PyUnicode_FromFormat("%U.%U", pkgname, n));
        if (!full) return Ref();
        Ref sub(PyImport_GetModule(full.get()));
        if (sub || PyErr_Occurred()) return sub;
    }
    if (text == ModuleDecl::ImportText::NameOnly) {
        PyErr_Format(PyExc_ImportError, "cannot import name %S", n);
        return Ref();
    }
    // Otherwise the host's own from-import of that name, which raises its ImportError.
    return host_from_import(mod, n);
}

PyObject* module_init(PyModuleDef* def, const ModuleDecl* decl) {
    g_decl = decl;
    def->m_base = PyModuleDef_HEAD_INIT;
    def->m_name = decl->name;
    def->m_doc = nullptr;
    def->m_size = 0;  // no per-module state: it lives in the runtime, bound to one interpreter
    def->m_slots = decl->reuse_module ? g_slots_reusing : g_slots;
    return PyModuleDef_Init(def);
}

}  // namespace rt
