// Shared pieces of the struva object declarations: docstring forms, the
// common enumeration lists, and the parameters every model object starts with.
#pragma once
#include "../runtime/body.hpp"
#include "../runtime/module.hpp"
#include "../runtime/lookup.hpp"

namespace struva {

using namespace rt;

// Docstring forms of the constructors.
const char* notice(const char* method);             // "... by :meth:`~.struva.Model.<method>`"
const char* notice_stop(const char* method);        // the same with a full stop after the reference
const char* notice_own_line(const char* method);    // the reference on a line of its own
const char* notice_text(const char* text);          // any other docstring, kept for the process

// Enumeration docstring: one "- **NAME** - meaning" line per member, continuation lines given
// as separate entries that start with "\n".
const char* enum_doc(std::initializer_list<std::pair<const char*, const char*>> members);
const char* freedom_doc();

// The common enumeration lists, nested under their own names.
EnumDecl CDef(const char* doc = nullptr);
EnumDecl Origin(const char* doc = nullptr);
EnumDecl CSys(const char* doc = nullptr);
EnumDecl Direction(const char* doc = nullptr);
EnumDecl Freedom(const char* doc = nullptr);
EnumDecl Distribution(const char* doc = nullptr);
EnumDecl Location(const char* doc = nullptr);

// Plane edges (plane_edges.cpp): a pair (plane, edge number from 1) or an internal edge.
namespace plane_edge {
int is_pair(Call& c, PyObject* edge);          // isinstance(edge, tuple): 1, 0, or -1 on error
PyObject* item(PyObject* edge, Py_ssize_t i);  // edge[i]
int check(Call& c, PyObject* edge);            // refuses a pair whose number is not one of the plane's edges
int check_pair(Call& c, PyObject* edge);              // the same for an edge already known to be a pair
// The line loads' test: the plane's corner nodes counted first, the count in the message.
int check_counted(Call& c, PyObject* edge);
int check_pair_counted(Call& c, PyObject* edge);
PyObject* plane_of(Call& c, PyObject* edge);   // the plane the edge lies in
PyObject* plane(Call& c);                      // property `plane` of an object keeping its edge under `_edge`
PyObject* form_of(Call& c, PyObject* edge, bool as_list);  // the written form: a (plane id, n) pair or list, or the id
PyObject* written(Call& c);                    // the edge as written under "edge", a pair as a tuple
}  // namespace plane_edge

// An optional parameter (default None), stored under `store` by the storing constructor.
inline Param opt(const char* n, const char* ann, const char* store = nullptr) { return {n, ann, none, Pos, store}; }

// The first two parameters of every model object constructor.
inline Param object_id{"object_id", "int"};
inline Param name{"name", "str"};

// A constructor that stores its parameters (by their `store` column) after the base constructor.
Def init(const char* doc, std::vector<Param> params, CheckFn before = nullptr, CheckFn after = nullptr);
// The same constructor, passing its base-constructor arguments by keyword.
Def by_keyword(Def d);
// The same constructor, storing the named parameters first, in this order (the others follow in parameter order).
Def stored_first(NameList names, Def d);
// A read-only property returning an attribute as stored.
Def prop(const char* name, const char* returns, const char* attr, const char* doc = nullptr);
// A read-only property returning a new list of an attribute's items.
Def list_prop(const char* name, const char* returns, const char* attr, const char* doc = nullptr);
// A read-only property with a body of its own.
Def prop_fn(const char* name, const char* returns, BodyFn body, const char* doc = nullptr);
// A property whose getter is the def written in Python `python` (`def <name>(self): ...`).
Def py_prop(const char* name, const char* returns, const char* python, const char* doc = nullptr);
// `_serialize_properties`, writing the given keys.
Def writer(std::vector<Key> keys);
// `_serialize_properties` with a body of its own.
Def writer_fn(BodyFn body);

}  // namespace struva
