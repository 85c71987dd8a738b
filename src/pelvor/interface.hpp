// Shared pieces of the pelvor module: class groups, docstring forms, the
// container protocol of the creation interfaces, and creation methods declared
// as data.
//
// How to add a creation interface (one file per group of interfaces):
//
//   1. Declare the class as a table, its four container methods first:
//
//        const ClassDecl NodeInterface{"NodeInterface", "_Interface", interface_doc("nodes"),
//            with_container("Node", {
//                Def{"create", {{"x", "float"}, {"y", "float"}, {"z", "float"}}, "Node",
//                    method_doc("Create a node ...", {":param x: ...", ...}), Deco::None, create<node_add>},
//            })};
//
//   2. Describe what a creation method records and makes as a `Creation`
//      (instruction name, its parameter mapping key by key, the handle class
//      and its constructor arguments) and bind the shared body `create<...>`:
//
//        const Creation node_add{"Add", {{"x", Arg, "x"}, {"y", Arg, "y"}, {"z", Arg, "z"}},
//                                "Node", {"x", "y", "z"}};
//
//      When `naming` is set, the body takes the new id (number of objects + 1)
//      and applies the name rule to it first. It then runs `check`, builds the
//      mapping, records it with `self._instructions.add_function(name, mapping)`,
//      takes the new id now if it has none yet (so an object created while the
//      instruction was recorded is counted), constructs the handle class (looked
//      up in the module at each call) with the id and the handle arguments,
//      appends it to `self._objects` and returns it. Any failure before the
//      record leaves the interface unchanged. A creation without a handle class
//      records and returns None.
//
//   3. Methods that need more write a short body with the helpers below
//      (`next_id`, `mapping`, `record`, `make`, `adopt`, `model_error`).
//
//   4. List the classes in the file's `Group` (declared in classes.hpp); the
//      module assembles the groups in creation order (module.cpp).
//
// Speed: while the module is as it was set up (fast.hpp), `record`, `make`
// (for the handle classes), `point_record` and the `Creation` bodies work in
// place instead of looking names up and calling them; bodies get this for
// free by using the helpers. `float_zero()` is the one 0.0 the records share.
#pragma once
#include "../runtime/body.hpp"
#include "../runtime/module.hpp"
#include <string>

namespace pelvor {

using namespace rt;

// The classes a file declares, in creation order.
using Group = std::vector<const ClassDecl*>;

// ----- docstrings ----------------------------------------------------------------
// "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    "
extern const char* const handle_doc;
// "\n    Do not use this __init__ directly, but use :attr:`Model.<attr>`\n    "
const char* interface_doc(const char* attr);
// " <first>\n\n        <line>\n        <line>\n        ": a method docstring with parameter lines.
const char* method_doc(const char* first, std::initializer_list<const char*> lines);
// Any other text, kept for the life of the process.
const char* keep(std::string text);

// ----- class bodies ----------------------------------------------------------------
// The four container methods of a creation interface over `self._objects`, with
// `__getitem__` returning "<item>" and `__iter__` "Iterator[<item>]", then `rest`.
std::vector<Member> with_container(const char* item, std::vector<Member> rest);
// A read-only property returning an attribute as stored.
Def prop(const char* name, const char* returns, const char* attr, const char* doc = nullptr);
// A constructor that runs `Object.__init__(id_)` and stores the further parameters
// by their `store` column.
Def handle_init(std::vector<Param> params);

// ----- creation methods as data -------------------------------------------------------
enum Src {
    Arg,        // the argument `from`, unchanged
    ArgId,      // `from.id`
    ArgValue,   // `from.value` (an enumeration member)
    ArgOr,      // `from`, or the argument `alt` when `from` is None
    ArgIfTrue,  // `from` when true, else the empty text
    TheName,    // the name the name rule gave (or the argument `name`)
    Int0,       // the integer 0
    Float0,     // the float 0.0
    Empty,      // the empty text
};

struct Field {
    const char* key;
    Src src;
    const char* from = nullptr;
    const char* alt = nullptr;
};

struct Creation {
    const char* instruction;            // function name recorded
    std::vector<Field> fields;          // the parameter mapping, in key order
    const char* handle = nullptr;       // class constructed as handle(id, args...); nullptr: none
    std::vector<const char*> args;      // handle arguments after the id ("name": the name rule's name)
    const char* naming = nullptr;       // name rule and uniqueness text, e.g. "Cross-section with name '"
    CheckFn check = nullptr;            // runs before anything is recorded
    mutable PyObject* keys = nullptr;   // interned keys, made on first use
    // Argument positions of `fields` (from, alt) and `args`, found on first use.
    mutable std::vector<Py_ssize_t> at;
    mutable const void* laid_out_for = nullptr;
};

// The shared body of a creation method described by `C`.
PyObject* run_creation(Call& c, const Creation& C);
template <const Creation& C>
PyObject* create(Call& c) { return run_creation(c, C); }

// ----- helpers for bodies ----------------------------------------------------------------
// The id of the next object: len(self._objects) + 1.
Ref next_id(Call& c);
// A new mapping from (key, value) pairs in order; null when any value is null.
Ref mapping(std::initializer_list<std::pair<PyObject*, PyObject*>> items);
// The same from `n` keys (exact texts) and values.
Ref mapping_of(PyObject* const* keys, PyObject* const* values, size_t n);
// self._instructions.add_function(name, parameters); -1 on error. For a statement
// whose parameters are written in the call (`self._instructions.add_function("X",
// {"Id": obj.id})`), begin_record reads `self.<attr>.add_function` first, as the
// statement does, and finish_record calls it once the parameters are made.
int record(Call& c, PyObject* name, PyObject* parameters);
struct Recording {
    Ref list;   // self.<attr>; null with an exception set when it could not be read
    Ref found;  // what add_function_of found on it
};
// `attr` null: `_instructions`.
Recording begin_record(Call& c, PyObject* attr = nullptr);
int finish_record(Call& c, Recording& r, PyObject* name, PyObject* parameters, PyObject* attr = nullptr);
// `instructions.add_function` as the attribute look-up finds it: in_place() when that
// is the class's own function while the module is as set up (none set on the list),
// else what the look-up gives (null with an exception on error).
Ref add_function_of(PyObject* instructions);
// The marker add_function_of gives for the class's own add_function (borrowed).
PyObject* in_place();
// Calls what add_function_of found with (name, parameters); the class's own is done in
// place: self._functions.append((name, parameters)). -1 on error.
int call_add_function(PyObject* instructions, PyObject* found, PyObject* name, PyObject* parameters);
// list.append((a, b)), the list read before the pair is made; -1 on error.
int append_pair_to(PyObject* list, PyObject* a, PyObject* b);
// The attribute mapping an object uses now (borrowed; the host makes it first when
// the object keeps its attributes without one), or nullptr when it has none.
PyObject* attributes_of(PyObject* o);
// The list `self.<attr>._functions` (`attr` an interned name, `_instructions` or a
// result list) while reading it again would give the same (borrowed), or nullptr:
// remembered per interface and name by remember_functions, and
// forgotten when the attribute mapping of the interface or of its instruction list
// changes (a watched event), when either is given another mapping or class, or when
// the instruction list's class is no longer as set up.
// `list` (when given) receives the instruction list itself (borrowed).
PyObject* remembered_functions(PyObject* self, PyObject* attr, PyObject** list = nullptr);
// Remembers where `self.<attr>`'s instructions go, when its reads can be remembered: plain
// attribute mappings with text keys, the instruction list of the module's own class
// whose add_function is the class's own, and a list in `_functions`. Leaves no
// exception set.
void remember_functions(PyObject* self, PyObject* attr);
// A module global, looked up at call time, called with the arguments.
Ref make(Call& c, const char* cls, std::initializer_list<PyObject*> args);
// The class a statement `Cls(<arguments>)` reads before its arguments: the module's kept
// handle class while the short cuts may be taken (`kept`), else the module global
// (null with an exception set).
struct HandleClass {
    Ref type;
    bool kept = false;
};
HandleClass class_for(Call& c, const char* cls);
// The call of that class with the arguments read since: made in place when it is the
// kept class and the short cuts may still be taken, else by calling it.
Ref construct_with(const HandleClass& cls, PyObject* const* args, size_t n);
// Appends `handle` to self._objects; returns it (a new reference) or null.
PyObject* adopt(Call& c, Ref handle);
// obj.id
Ref id_of(PyObject* obj);
// Raises the platform's ModelError (module global) with the text; returns -1.
int model_error(Call& c, PyObject* text);
int model_error(Call& c, const char* text);
// Raises ModelError(f"<head>{value}<tail>"), or of value.<attr> when `attr` is given;
// the class is looked up before the value is read and formatted, as the raise
// statement evaluates it first. Returns -1.
int model_error_with(Call& c, const char* head, PyObject* value, const char* tail, PyObject* attr = nullptr);
// The float 0.0 the records write, one object kept for the process (as a
// constant of compiled code is); borrowed, null with an exception set when it
// cannot be made.
PyObject* float_zero();
// A new point record {"x": 0.0, "y": 0.0, "z": 0.0}.
Ref float_point();
// _Point3D(0.0, 0.0, 0.0).serialize() (or of integer zeros): the record written in place
// while the short cuts may be taken, else the class looked up, called and serialised.
Ref zero_point_record(Call& c, bool floats);
// _Point3D.from_tuple(holder.<attr>[.<attr2>]).serialize(): the class and its from_tuple
// read before the attributes, as the expression reads them.
Ref point_record_of_attr(Call& c, PyObject* holder, PyObject* attr, PyObject* attr2 = nullptr);
// _Point3D.from_tuple(p if p else zero).serialize(): the class and its from_tuple read
// before the truth of `p` is asked.
Ref point_record_or(Call& c, PyObject* p, PyObject* zero);
// The point record of an (x, y, z) sequence: _Point3D.from_tuple(p).serialize().
Ref point_record(Call& c, PyObject* p);
// The same once `_Point3D.from_tuple` was read while the short cuts could be taken: the
// items read, then the point made in place, or by that class when the reads changed it.
Ref point_from_tuple(Call& c, PyObject* p);

}  // namespace pelvor
