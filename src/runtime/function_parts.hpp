// What the files of the function objects share among themselves:
//   function.cpp             the type, its slots, making a function and its defaults
//   function_call.cpp        calling: argument binding and its error texts, class calls
//   function_attributes.cpp  the attributes a def has (names, defaults, code, read-only ones)
//   function_annotate.cpp    __annotations__ and __annotate__, as the compiler makes them
//   function_code.cpp        code objects, and the getters made as host functions
#pragma once
#include "function.hpp"

namespace rt {

inline Function* as_fn(PyObject* o) { return reinterpret_cast<Function*>(o); }
inline PyObject* or_none(PyObject* o) { return Py_NewRef(o ? o : Py_None); }

// The function type, once made (function_type_ready).
extern PyTypeObject* g_function_type;

// ----- defaults (function.cpp) -----------------------------------------------

// Builds the defaults of a function whose defaults were computed at import.
int build_computed_defaults(Function* f);
inline int ensure_defaults(Function* f) { return f->computed ? build_computed_defaults(f) : 0; }

// ----- calling (function_call.cpp) -------------------------------------------

// Binds a call to the parameters and runs the body.
PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames);

// ----- attributes (function_attributes.cpp) ----------------------------------

extern PyGetSetDef fn_getset[];
extern PyMethodDef fn_methods[];

// ----- annotations (function_annotate.cpp) -----------------------------------

PyObject* get_annotations(PyObject* s, void*);
int set_annotations(PyObject* s, PyObject* v, void*);
PyObject* get_annotate(PyObject* s, void*);
int set_annotate(PyObject* s, PyObject* v, void*);
// The annotations of the declaration: one text per parameter, then the return annotation.
PyObject* declared_annotations(const Def& d);
// The `__annotate__` the compiler makes for a def annotated with the texts `ann`.
PyObject* annotate_function(PyObject* ann, PyObject* qualname, PyObject* globals, PyObject* filename, int line);
// The same for the declaration `d` (annotate_function of its declared_annotations).
PyObject* def_annotate(const Def& d, PyObject* qualname, PyObject* globals, PyObject* filename, int line);

// ----- code objects and host getters (function_code.cpp) ---------------------

// The function's `__code__`, made on first use; new reference.
PyObject* code_of(Function* f);
// The code object of a function (never run): its parameters, names and place.
PyObject* make_code(const Def& d, PyObject* varnames, PyObject* qualname, Py_ssize_t argc, Py_ssize_t kwc,
                    const char* source, int line);
// The code of the `__annotate__` the compiler makes for the one def in `text`.
Ref annotate_shape(const char* text);
// A property's getter made as a host function: one that returns a stored
// attribute, or one written in Python (`d.python`).
PyObject* make_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
                      const char* source, int line);
PyObject* make_python_getter(const Def& d, const char* class_name, PyObject* module_name, PyObject* globals,
                             const char* source, int line);

}  // namespace rt
