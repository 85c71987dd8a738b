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
    return 0;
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
    // The set-up makes no garbage: no collection needs to run while it builds.
    int collecting = PyGC_Disable();
    int rc = run_procedure(module, decl, line, constants_ready);
    if (collecting) PyGC_Enable();
    if (rc == 0) return 0;
    if (constants_ready) add_traceback_entry(decl, line);
    Py_CLEAR(g_module);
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
    if (!pkgname || !PyUnicode_Check(pkgname)) {
        hold_name = Ref(PyUnicode_FromString("<unknown module name>"));
        if (!(pkgname = hold_name.get())) return Ref();
    }
    // Otherwise the host's ImportError, with its texts and attributes.
    Ref path(PyModule_Check(mod) ? PyModule_GetFilenameObject(mod) : nullptr);
    if (!path) PyErr_Clear();
    bool initializing = false;
    PyObject* found_by = nullptr;
    if (path && PyObject_GetOptionalAttr(mod, id<"__spec__">(), &found_by) < 0) return Ref();
    if (found_by) {
        Ref hold_found_by(found_by);
        PyObject* flag = nullptr;
        if (PyObject_GetOptionalAttr(found_by, id<"_initializing">(), &flag) < 0) return Ref();
        Ref hold_flag(flag);
        int t = flag ? PyObject_IsTrue(flag) : 0;
        if (t < 0) return Ref();
        initializing = t;
    }
    Ref msg(!path ? PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", n, pkgname)
            : initializing ? PyUnicode_FromFormat("cannot import name %R from partially initialized module %R "
                                                  "(most likely due to a circular import) (%S)",
                                                  n, pkgname, path.get())
                           : PyUnicode_FromFormat("cannot import name %R from %R (%S)", n, pkgname, path.get()));
    Ref kwnames(Py_BuildValue("(sss)", "name", "path", "name_from"));
    if (!msg || !kwnames) return Ref();
    PyObject* args[] = {msg.get(), pkgname, path ? path.get() : Py_None, n};
    Ref exc(PyObject_Vectorcall(PyExc_ImportError, args, 1, kwnames.get()));
    if (exc) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
    return Ref();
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
