// Look-ups the bodies repeat on every call, resolved once and kept while the
// host says they still hold: class look-ups by the classes' version tags,
// module globals by a watcher on the module dict.
#pragma once
#include "ref.hpp"
#include <cstdint>

namespace rt {

// What `type` finds for `name` along its MRO (borrowed), as the host's own
// attribute look-up finds it; nullptr when no class of the MRO holds it.
// Remembered per class version.
PyObject* type_lookup(PyTypeObject* type, PyObject* name);

// The `__init__` that follows `after` in the MRO of `type` (borrowed), nullptr
// when none follows. Remembered per class version.
PyObject* next_init(PyTypeObject* type, PyObject* after);

// obj.<name> as the host reads it, with the generic look-up called directly
// when the object's class keeps the generic one.
inline PyObject* read_attr(PyObject* obj, PyObject* name) {
    getattrofunc f = Py_TYPE(obj)->tp_getattro;
    return f == PyObject_GenericGetAttr ? PyObject_GenericGetAttr(obj, name) : PyObject_GetAttr(obj, name);
}

// obj.<name> = value as the host stores it; a class with its own __setattr__
// is honoured, the others are stored through the generic setter directly.
inline int store_attr(PyObject* obj, PyObject* name, PyObject* value) {
    setattrofunc f = Py_TYPE(obj)->tp_setattro;
    return f == PyObject_GenericSetAttr ? PyObject_GenericSetAttr(obj, name, value)
                                        : PyObject_SetAttr(obj, name, value);
}

// obj.__class__.__name__, read directly while neither is redefined.
PyObject* class_name_of(PyObject* obj);

// Records an enumeration class made from declarations, whose members'
// values are read without the Python-level getter.
int note_own_enum(PyObject* cls);
// member.value: the stored value of a member of our own enumerations,
// otherwise the host's attribute read.
PyObject* enum_value(PyObject* member);

// Watches `dict` through the one dict watcher that all modules of this
// runtime share; `hook` is then called for every event of every dict so
// watched, by any of them (it tells its own dicts apart). 1 when watched, 0
// when the host had no watcher to give (no exception is left set).
int watch_dict(PyObject* dict, PyDict_WatchCallback hook);

// Watches a module dict: cached module globals stay valid until it changes.
// Never fails: when the host has no watcher left, nothing is cached.
int watch_globals(PyObject* dict);
bool is_watched(PyObject* dict);
// A number that changes whenever a watched module dict changes.
uint64_t globals_epoch();

}  // namespace rt
