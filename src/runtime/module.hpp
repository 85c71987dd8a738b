// Modules set up in phases: the create and exec steps, the guards against a
// second set-up, and the import-time procedure that creates the declared classes.
#pragma once
#include "decl.hpp"

namespace rt {

struct ModuleDecl;

// State of the import-time procedure, passed to the steps of a module.
struct Exec {
    PyObject* module;
    PyObject* dict;
    PyObject* name;        // the module's full name
    PyObject* property;    // the built-in `property`, looked up once
    const ModuleDecl* decl;
    int line = 0;          // the statement now running, for the traceback entry
};

using StepFn = int (*)(Exec&);

struct ModuleDecl {
    const char* name;        // full name, e.g. "kelmora.external.struva.object"
    const char* short_name;  // the last part, for messages
    const char* source;      // source file named by code objects and traceback entries
    std::vector<ImportDecl> imports;  // ".name" is relative to the package; no names: `import name`
    std::vector<const char*> all;  // __all__; empty: no __all__
    std::vector<const ClassDecl*> classes;
    StepFn extra = nullptr;  // runs after the classes, before __test__
    bool test_dict = true;   // binds __test__ to a new empty dict last
};

// The PyInit_ body: hands the host the module definition for `decl`.
PyObject* module_init(PyModuleDef* def, const ModuleDecl* decl);

// Creates one declared class and binds it in the module dict.
int create_class(Exec& x, const ClassDecl& cls);

// A module global (module dict, then built-ins), NameError when missing.
Ref module_global(Exec& x, const char* name);

}  // namespace rt
