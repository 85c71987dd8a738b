// Short cuts the creation bodies take while the module is as it was set up.
//
// The bodies look module names up at every call, so that replacing a module
// attribute replaces what they call. While nothing of the module has been
// replaced since its set-up (a dict watcher on the module namespace, a type
// watcher on the classes below), looking up and calling gives the same as
// doing the work in place: the bodies then build records and handles
// directly. Any change to the module namespace or to one of these classes
// turns the short cuts off for the rest of the process.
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
    PyObject* straight_line = nullptr;  // Line._GeomType.STRAIGHT_LINE.value
    PyObject* circle_arc = nullptr;     // Line._GeomType.CIRCLE_ARC.value
    PyObject* beam = nullptr;           // Member._Type.BEAM
};

extern bool on;          // the module is as it was set up
extern Classes classes;

// The module's last set-up step: keeps the classes and starts watching.
int start(Exec& x);

// A handle class of the module by name, when the short cuts are on and it is
// one whose constructor only stores its arguments; nullptr otherwise.
PyObject* handle_class(const char* name);
// Whether `tp` is exactly one of the watched handle classes, whose `id`
// property returns `_id`.
bool is_handle(PyTypeObject* tp);
// Whether `tp` is exactly one of the watched handle classes whose `name`
// property returns `_name`.
bool is_named_handle(PyTypeObject* tp);
// handle_class(...)(args...) done in place.
Ref construct(PyObject* cls, PyObject* const* args, size_t n);

}  // namespace pelvor::fast
