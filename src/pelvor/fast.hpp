// Short cuts the creation bodies take while the module is as it was set up.
//
// The bodies look module names up at every call, so that replacing a module
// attribute replaces what they call. While nothing of the module has been
// replaced since its set-up (a dict watcher on the module namespace, a type
// watcher on the classes below), looking up and calling gives the same as
// doing the work in place: the bodies then build records and handles
// directly. Any change to the module namespace or to one of these classes
// turns the short cuts off for the rest of the process.
// What they keep is let go at the interpreter's end, so that the classes go with the
// module as a plain module's do (see let_go()).
//
// What the short cuts rely on is checked fail-closed at each use (`holds()`): a dict
// watcher on the namespace (any event but a new name or an exact-text dunder key
// turns them off), and for every class kept its version tag and its metaclass,
// by identity and by the metaclass's version tag, as they were at set-up. A tag
// the host could not give (0: the class or a base changed too often) leaves the
// short cuts off from the start; a class changed since has another tag (the host
// never gives a tag twice), whether or not a watcher told it; and assigning
// `__class__` on a class, which no watcher reports, changes its metaclass. Reads
// that may run code come before the check that their result is used under.
#pragma once
#include "interface.hpp"

namespace pelvor::fast {

struct Classes {
    PyObject* Point3D = nullptr;
    PyObject* CircleArc = nullptr;
    PyObject* InstructionList = nullptr;
    PyObject* Object = nullptr;
    PyObject* Node = nullptr;
    PyObject* Line = nullptr;
    PyObject* Member = nullptr;
};

extern bool on;          // nothing reported a change since set-up (the tags are checked by holds())
extern Classes classes;  // strong references, kept until the interpreter's end
// The classes were let go at the interpreter's end (then `on` is off for good): a class
// above may be gone and another made at its address, so no pointer of them is used or
// compared any more.
extern bool released;

// Whether every class kept still has the version tag, the metaclass and the functions
// it had at set-up; turns the short cuts off when one has not.
bool classes_hold();
// The same for the one kept class `cls` the short cut relies on: its version tag and
// the functions of its properties and class methods, and when it is `called`, its
// metaclass (identity and tag) too.
bool holds(PyObject* cls, bool called);
// Whether `tp` is exactly one of the kept handle classes, as set up: its `id` returns `_id`.
bool reads_id(PyTypeObject* tp);
// The same for the handle classes whose `name` returns `_name`.
bool reads_name(PyTypeObject* tp);

// The module's last set-up step: keeps the classes and starts watching.
int start(Exec& x);

// A handle class of the module by name, when the short cuts may be taken (holds()) and it is
// one whose constructor only stores its arguments; nullptr otherwise.
PyObject* handle_class(const char* name);
// handle_class(...)(args...) done in place.
Ref construct(PyObject* cls, PyObject* const* args, size_t n);

}  // namespace pelvor::fast
