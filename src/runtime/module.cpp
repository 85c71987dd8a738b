// Module set-up: create and exec steps with their guards, the import-time
// procedure, and the traceback entry that names a failed set-up.
#include "module.hpp"
#include "function.hpp"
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

// What `from m import n` does when m has no attribute n: a submodule m.n
// already in the registry serves, otherwise the host's ImportError.
static PyObject* import_from_failed(PyObject* mod, PyObject* n) {
    PyObject* pkgname = nullptr;
    if (PyObject_GetOptionalAttr(mod, id<"__name__">(), &pkgname) < 0) return nullptr;
    Ref hold_name(pkgname);
    if (pkgname && PyUnicode_Check(pkgname)) {
        Ref full(PyUnicode_FromFormat("%U.%U", pkgname, n));
        if (!full) return nullptr;
        Ref sub(PyImport_GetModule(full.get()));
        if (sub) return sub.release();
        if (PyErr_Occurred()) return nullptr;
    } else {
        hold_name = Ref(PyUnicode_FromString("<unknown module name>"));
        if (!(pkgname = hold_name.get())) return nullptr;
    }
    Ref path(PyModule_Check(mod) ? PyModule_GetFilenameObject(mod) : nullptr);
    if (!path) PyErr_Clear();
    bool initializing = false;
    PyObject* found_by = nullptr;
    if (path && PyObject_GetOptionalAttr(mod, id<"__spec__">(), &found_by) < 0) return nullptr;
    if (found_by) {
        Ref hold_found_by(found_by);
        PyObject* flag = nullptr;
        if (PyObject_GetOptionalAttr(found_by, id<"_initializing">(), &flag) < 0) return nullptr;
        Ref hold_flag(flag);
        int t = flag ? PyObject_IsTrue(flag) : 0;
        if (t < 0) return nullptr;
        initializing = t;
    }
    Ref msg(!path ? PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", n, pkgname)
            : initializing ? PyUnicode_FromFormat("cannot import name %R from partially initialized module %R "
                                                  "(most likely due to a circular import) (%S)",
                                                  n, pkgname, path.get())
                           : PyUnicode_FromFormat("cannot import name %R from %R (%S)", n, pkgname, path.get()));
    if (!msg) return nullptr;
    PyErr_SetImportError(msg.get(), pkgname, path ? path.get() : nullptr);
    return nullptr;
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
            int has = PyObject_HasAttrWithError(mod.get(), PyList_GET_ITEM(names.get(), i));
            if (has < 0) return -1;
            complete = has;
        }
        if (!complete) {
            mod = Ref(PyImport_ImportModuleLevelObject(modname.get(), x.dict, nullptr, names.get(), level));
            if (!mod) return -1;
        }
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names.get()); ++i) {
            PyObject* n = PyList_GET_ITEM(names.get(), i);
            PyObject* v = nullptr;
            if (PyObject_GetOptionalAttr(mod.get(), n, &v) < 0) return -1;
            if (!v && !(v = import_from_failed(mod.get(), n))) return -1;
            Ref hold(v);
            if (PyDict_SetItem(x.dict, n, v) < 0) return -1;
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
    for (const ClassDecl* cls : decl.classes) {
        if (create_class(x, *cls) < 0) { line = x.line; return -1; }
    }
    if (decl.extra && decl.extra(x) < 0) { line = x.line; return -1; }
    if (!decl.test_dict) return 0;
    Ref test(PyDict_New());
    if (!test || PyDict_SetItem(dict, id<"__test__">(), test.get()) < 0) { line = x.line; return -1; }
    return 0;
}

PyObject* module_create(PyObject* import_spec, PyModuleDef*) {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (!g_interp) {
        g_interp = interp;
    } else if (g_interp != interp) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        return nullptr;
    }
    if (g_module) return Py_NewRef(g_module);
    Ref name(PyObject_GetAttrString(import_spec, "name"));
    if (!name) return nullptr;
    return PyModule_NewObject(name.get());
}

int module_exec(PyObject* module) {
    const ModuleDecl& decl = *g_decl;
    if (g_module) {
        if (g_module == module) return 0;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", decl.short_name);
        return -1;
    }
    g_module = Py_NewRef(module);
    int line = 0;
    bool constants_ready = false;
    if (run_procedure(module, decl, line, constants_ready) == 0) return 0;
    if (constants_ready) add_traceback_entry(decl, line);
    Py_CLEAR(g_module);
    return -1;
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_create, (void*)module_create},
    {Py_mod_exec, (void*)module_exec},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};

}  // namespace

PyObject* module_init(PyModuleDef* def, const ModuleDecl* decl) {
    g_decl = decl;
    def->m_base = PyModuleDef_HEAD_INIT;
    def->m_name = decl->name;
    def->m_doc = nullptr;
    def->m_size = 0;
    def->m_slots = g_slots;
    return PyModuleDef_Init(def);
}

}  // namespace rt
