// Line and surface supports, open slabs and internal edges.
#include "classes.hpp"
#include "../runtime/lookup.hpp"
#include <iterator>

namespace struva {

namespace {

// ----- line supports -----------------------------------------------------------

// The components in their order, with the parameters that belong to each.
struct Component {
    const char* freedom;
    const char* stiffness;
    const char* function;
    // Null for x, y and z, which makes line_support_check skip the rotation-type test for those
    // three components.
    const char* rotation_message;
    const char* stiffness_message;
    const char* function_message;
};
// Ordered x, y, z, rx, ry, rz. component_args and line_support_check index this table and the
// ComponentArgs array with the same k, so the two orders must stay the same.
const Component components[] = {
    {"x", "stiffness_x", "function_x", nullptr,
     "stiffness_x must be defined when x = ", "function_x must be defined when x = "},
    {"y", "stiffness_y", "function_y", nullptr,
     "stiffness_y must be defined when y = ", "function_y must be defined when y = "},
    {"z", "stiffness_z", "function_z", nullptr,
     "stiffness_z must be defined when z = ", "function_z must be defined when z = "},
    {"rx", "stiffness_rx", "function_rx", "rx must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
     "stiffness_rx must be defined when rx = ", "function_rx must be defined when rx = "},
    {"ry", "stiffness_ry", "function_ry", "ry must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
     "stiffness_ry must be defined when ry = ", "function_ry must be defined when ry = "},
    {"rz", "stiffness_rz", "function_rz", "rz must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
     "stiffness_rz must be defined when rz = ", "function_rz must be defined when rz = "},
};

// The arguments of one component's freedom, stiffness and function parameters,
// their positions found once for the constructor that binds them.
struct ComponentArgs {
    // Plain pointers copied from c.a, with no reference taken here, so they are only good while
    // the call's arguments are.
    PyObject* freedom;
    PyObject* stiffness;
    PyObject* function;
};

// Resolves the positions of all 18 freedom, stiffness and function parameters with c.index_of,
// caches them in function statics keyed by the Def, and fills `out` from c.a. It returns -1 with a
// Python error set when a name cannot be interned or is not a parameter.
int component_args(Call& c, ComponentArgs (&out)[6]) {
    static const Def* resolved_for = nullptr;
    static Py_ssize_t at[6][3];
    // The cache holds one Def at a time, so a call for a different Def redoes the lookup and
    // overwrites the positions.
    if (resolved_for != c.f->def) {
        for (size_t k = 0; k < 6; ++k) {
            const char* names[3] = {components[k].freedom, components[k].stiffness, components[k].function};
            for (size_t j = 0; j < 3; ++j) {
                Ref name(intern(names[j]));
                if (!name) return -1;
                at[k][j] = c.index_of(name.get());
                if (at[k][j] < 0) {
                    // SystemError rather than ValueError: a missing name means the declared
                    // parameters and the components table disagree, not that the caller passed a
                    // bad value.
                    PyErr_Format(PyExc_SystemError, "%U() has no parameter %R", c.f->qualname, name.get());
                    return -1;
                }
            }
        }
        // Set only after all 18 positions resolve, so a failure part-way leaves the cache unmarked
        // and the next call retries.
        resolved_for = c.f->def;
    }
    // Column 0, 1 and 2 of `at` are freedom, stiffness and function, in the same order as the
    // ComponentArgs fields and the `names` array.
    for (size_t k = 0; k < 6; ++k) out[k] = {c.a[at[k][0]], c.a[at[k][1]], c.a[at[k][2]]};
    return 0;
}

// Members of the line support's own Freedom enumeration, reached through the object.
Ref freedoms(Call& c, std::initializer_list<PyObject*> members) {
    // Read through the instance rather than from the declaration, so whatever Freedom the object
    // exposes is the one compared against.
    Ref freedom(read_attr(c.self(), id<"Freedom">()));
    if (!freedom) return Ref();
    // Room for up to eight fetched members. Each one is read with getattr, so an unknown member
    // name fails with that lookup's error.
    Ref read[8];
    Py_ssize_t i = 0;
    for (PyObject* m : members) {
        if (i == 8 || !m || !(read[i++] = Ref(PyObject_GetAttr(freedom.get(), m)))) return Ref();
    }
    // The tuple keeps the order of `members`, so a caller can index it, as the NONLINEAR check
    // does with item 0.
    return Ref(tuple_of_refs(read, i));
}

// Rotations, then stiffnesses, then functions: three passes over the components.
int line_support_check(Call& c) {
    // Three passes in a fixed order: the rotation types, then the missing stiffnesses, then the
    // missing functions. The first failure in that order is the one reported.
    ComponentArgs args[6];
    if (component_args(c, args) < 0) return -1;
    Ref rotation_freedoms = freedoms(c, {id<"FREE">(), id<"RIGID">(), id<"FLEXIBLE">(), id<"NONLINEAR">()});
    if (!rotation_freedoms) return -1;
    for (size_t k = 0; k < 6; ++k) {
        if (!components[k].rotation_message) continue;
        PyObject* freedom = args[k].freedom;
        // A freedom that tests false, such as None, is not checked. Only a given rotation must be
        // FREE, RIGID, FLEXIBLE or NONLINEAR; for example, rx = RIGID_PRESS_ONLY raises the rx
        // message.
        int given = PyObject_IsTrue(freedom);
        if (given < 0) return -1;
        if (!given) continue;
        int allowed = contains(rotation_freedoms.get(), freedom);
        if (allowed < 0) return -1;
        if (!allowed) return value_error(components[k].rotation_message);
    }
    Ref stiffness_needed = freedoms(c, {id<"FLEXIBLE">(), id<"FLEXIBLE_PRESS_ONLY">(), id<"FLEXIBLE_TENSION_ONLY">(),
                                        id<"NONLINEAR">()});
    if (!stiffness_needed) return -1;
    for (size_t k = 0; k < 6; ++k) {
        // A given stiffness ends the check for this component. A None stiffness is only an error
        // when the freedom is FLEXIBLE, FLEXIBLE_PRESS_ONLY, FLEXIBLE_TENSION_ONLY or NONLINEAR.
        if (args[k].stiffness != Py_None) continue;
        int needed = contains(stiffness_needed.get(), args[k].freedom);
        if (needed < 0) return -1;
        // For example, x = FLEXIBLE with stiffness_x None raises "stiffness_x must be defined when
        // x = " followed by the freedom.
        if (needed) return value_error_with(components[k].stiffness_message, args[k].freedom);
    }
    Ref nonlinear = freedoms(c, {id<"NONLINEAR">()});
    if (!nonlinear) return -1;
    for (size_t k = 0; k < 6; ++k) {
        if (args[k].function != Py_None) continue;
        // Equality with the single NONLINEAR member. Because the stiffness pass runs first, rz =
        // NONLINEAR with neither stiffness_rz nor function_rz reports the stiffness message.
        int eq = equals(args[k].freedom, PyTuple_GET_ITEM(nonlinear.get(), 0));
        if (eq < 0) return -1;
        if (eq) return value_error_with(components[k].function_message, args[k].freedom);
    }
    return 0;
}

PyObject* line_support_init(Call& c) {
    // Short-circuits: a failing superclass call skips the check, and nothing is stored unless both
    // succeed.
    if (call_super_args(c) < 0 || line_support_check(c) < 0) return nullptr;
    // Each pair gives an attribute name, then the parameter whose argument is stored there. The
    // freedoms, stiffnesses and functions go to underscored attributes; the five placement values
    // go to attributes of their own name.
    if (store_in_order(c, {
            {id<"_x">(), id<"x">()},
            {id<"_y">(), id<"y">()},
            {id<"_z">(), id<"z">()},
            {id<"_rx">(), id<"rx">()},
            {id<"_ry">(), id<"ry">()},
            {id<"_rz">(), id<"rz">()},
            {id<"_stiffness_x">(), id<"stiffness_x">()},
            {id<"_stiffness_y">(), id<"stiffness_y">()},
            {id<"_stiffness_z">(), id<"stiffness_z">()},
            {id<"_stiffness_rx">(), id<"stiffness_rx">()},
            {id<"_stiffness_ry">(), id<"stiffness_ry">()},
            {id<"_stiffness_rz">(), id<"stiffness_rz">()},
            {id<"_function_x">(), id<"function_x">()},
            {id<"_function_y">(), id<"function_y">()},
            {id<"_function_z">(), id<"function_z">()},
            {id<"_function_rx">(), id<"function_rx">()},
            {id<"_function_ry">(), id<"function_ry">()},
            {id<"_function_rz">(), id<"function_rz">()},
            {id<"c_sys">(), id<"c_sys">()},
            {id<"c_def">(), id<"c_def">()},
            {id<"position_x1">(), id<"position_x1">()},
            {id<"position_x2">(), id<"position_x2">()},
            {id<"origin">(), id<"origin">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// A member of one of the line support's enumerations, reached through the object.
PyObject* own_member(Call& c, PyObject* enumeration, PyObject* member) {
    // Reads the enumeration from the instance, then the member from it. It returns nullptr with
    // the error set if either lookup fails.
    Ref e(read_attr(c.self(), enumeration));
    return e ? PyObject_GetAttr(e.get(), member) : nullptr;
}

// The constraint is always the object's Constraint.CUSTOM, whatever freedoms were given.
PyObject* line_support_constraint(Call& c) { return own_member(c, id<"Constraint">(), id<"CUSTOM">()); }

// A new tuple of the six stored attributes `attrs`.
PyObject* six(Call& c, std::initializer_list<PyObject*> attrs) {
    // Reads each named attribute from self in the order given. The result is built with a count of
    // 6, so callers must pass exactly six names.
    Ref read[6];
    Py_ssize_t i = 0;
    for (PyObject* attr : attrs) {
        if (i == 6 || !attr || !(read[i++] = Ref(read_attr(c.self(), attr)))) return nullptr;
    }
    return tuple_of_refs(read, 6);
}

// The stored freedoms, as read.
int read_freedoms(Call& c, Ref (&read)[6]) {
    // Fills `read` with _x through _rz in that order. On failure it returns -1 with the error set.
    Py_ssize_t i = 0;
    for (PyObject* attr : {id<"_x">(), id<"_y">(), id<"_z">(), id<"_rx">(), id<"_ry">(), id<"_rz">()}) {
        if (!attr || !(read[i++] = Ref(read_attr(c.self(), attr)))) return -1;
    }
    return 0;
}

PyObject* stored_freedoms(Call& c) {
    Ref read[6];
    // These are the stored values as given, with no RIGID substitution, unlike the freedom
    // property.
    return read_freedoms(c, read) < 0 ? nullptr : tuple_of_refs(read, 6);
}

// Whether any item is not None: `any(item is not None for item in items)`, iterating `items`
// once and stopping at the first item that is not None.
int any_given(PyObject* items) {
    // Exact tuples and lists are scanned by index without calling an iterator. Subclasses take the
    // general path, so an overriding __iter__ still runs.
    if (PyTuple_CheckExact(items) || PyList_CheckExact(items)) {
        // Their own iterators read these by index, the length anew at each step.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items); ++i)
            if (PySequence_Fast_GET_ITEM(items, i) != Py_None) return 1;
        return 0;
    }
    Ref it(PyObject_GetIter(items));
    if (!it) return -1;
    // PyIter_Next returns null both at the end and on error; the final PyErr_Occurred check tells
    // the two apart.
    while (PyObject* item = PyIter_Next(it.get())) {
        const bool given = item != Py_None;
        Py_DECREF(item);
        if (given) return 1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

// A new list of the value of each item; with `keep_none`, None stays None.
PyObject* values_of(PyObject* items, bool keep_none) {
    // Tuples of up to eight items fit the fixed buffer. Longer tuples, lists and other iterables
    // take the append path below.
    if (PyTuple_CheckExact(items) && PyTuple_GET_SIZE(items) <= 8) {
        // Read first, then made: a member's `value` may run any code.
        const Py_ssize_t n = PyTuple_GET_SIZE(items);
        // Keeps the tuple alive while enum_value runs, even if that code drops the caller's other
        // references to it.
        Ref hold = Ref::borrow(items);
        Ref read[8];
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PyTuple_GET_ITEM(items, i);
            // With keep_none, (RIGID, None) becomes a list of enum_value(RIGID) and None. Without
            // it, None also goes through enum_value.
            read[i] = Ref(keep_none && item == Py_None ? Py_NewRef(Py_None) : enum_value(item));
            if (!read[i]) return nullptr;
        }
        return list_of_refs(read, n);
    }
    Ref out(PyList_New(0));
    Ref it(PyObject_GetIter(items));
    if (!out || !it) return nullptr;
    while (PyObject* item = PyIter_Next(it.get())) {
        // Takes ownership of the new reference from PyIter_Next, so it is released on every exit
        // from the loop body.
        Ref hold(item);
        Ref v(keep_none && item == Py_None ? Py_NewRef(Py_None) : enum_value(item));
        if (!v || PyList_Append(out.get(), v.get()) < 0) return nullptr;
    }
    // A null from PyIter_Next with an error pending fails the whole call, instead of returning a
    // shortened list.
    return PyErr_Occurred() ? nullptr : out.release();
}

// `any(x is not None for x in items)` as the text runs it: the host's own
// while the built-ins are (any_given), else the name read and called with a
// generator over the items.
const char* const kAnyStiffness = "lambda stiffness: (s is not None for s in stiffness)";
// Both texts are lambdas that return a generator over their single argument. They differ only in
// the parameter and loop-variable names.
const char* const kAnyFreedom = "lambda freedom: (f is not None for f in freedom)";
int any_of(Call& c, const char* text, PyObject* items) {
    // When builtins_plain holds, the C scan gives the answer directly, without compiling the text
    // or building a generator.
    if (builtins_plain()) return any_given(items);
    return any_named(c, text, [&] { return Ref::borrow(items); });
}

// Puts "freedom" (when `freedom` is not null) and "stiffness" (when any is given) into `out`.
int put_freedom_and_stiffness(Call& c, PyObject* out, PyObject* freedom) {
    // A null `freedom` leaves the key out of `out` entirely rather than setting it to None.
    if (freedom && PyDict_SetItem(out, id<"freedom">(), freedom) < 0) return -1;
    Ref stiffness(read_attr(c.self(), id<"stiffness">()));
    if (!stiffness) return -1;
    // Reads the stiffness property, a tuple of the six stored stiffnesses. For example, (None,
    // None, 5.0, None, None, None) counts as given and is written whole.
    int given = any_of(c, kAnyStiffness, stiffness.get());
    if (given < 0) return -1;
    return given ? PyDict_SetItem(out, id<"stiffness">(), stiffness.get()) : 0;
}

// "beam", "freedom" (false components as RIGID), "stiffness" when any is given, then the keys of the table.
int line_support_line_write_to(Call& c, PyObject* out) {
    // The beam is written by its object_id, not as the beam object itself.
    Ref beam(read_attr(c.self(), id<"_beam">()));
    if (!beam) return -1;
    Ref beam_id(read_attr(beam.get(), id<"object_id">()));
    if (!beam_id) return -1;
    Ref freedom(read_attr(c.self(), id<"freedom">()));
    if (!freedom) return -1;
    // The freedom property already turns false components into RIGID, so no None is left for
    // keep_none to preserve.
    Ref values(values_of(freedom.get(), false));
    if (!values) return -1;
    // Dicts keep insertion order, so "beam" comes before "freedom" and "stiffness".
    if (PyDict_SetItem(out, id<"beam">(), beam_id.get()) < 0 || put_freedom_and_stiffness(c, out, values.get()) < 0)
        return -1;
    // The writer table's keys are added after the ones set here, so they follow them in the dict's
    // order.
    return write_keys_to(c, out);
}

// "edge", "freedom" as stored when any is given, "stiffness" when any is given, then the keys of the table.
int line_support_surface_write_to(Call& c, PyObject* out) {
    Ref edge(plane_edge::written(c));
    if (!edge) return -1;
    // Uses the stored freedoms, not the property, so a component that was not given stays None,
    // and keep_none keeps it as None.
    Ref stored(stored_freedoms(c));
    if (!stored) return -1;
    Ref values(values_of(stored.get(), true));
    if (!values) return -1;
    // If all six are None, `given` is false and the freedom key is left out. A single given
    // component writes all six, with the others as None.
    int given = any_of(c, kAnyFreedom, values.get());
    if (given < 0) return -1;
    if (PyDict_SetItem(out, id<"edge">(), edge.get()) < 0 ||
        put_freedom_and_stiffness(c, out, given ? values.get() : nullptr) < 0)
        return -1;
    return write_keys_to(c, out);
}

PyObject* line_support_line_write(Call& c) { return write_new(c, line_support_line_write_to); }
PyObject* line_support_surface_write(Call& c) { return write_new(c, line_support_surface_write_to); }
// Evaluated during static initialization, so both writes_into calls run when this file's statics
// are set up.
const bool writers_known = writes_into(line_support_line_write, line_support_line_write_to) &&
                           writes_into(line_support_surface_write, line_support_surface_write_to);

// The spring type is always the object's Type.LINE.
PyObject* line_support_line_spring_type(Call& c) { return own_member(c, id<"Type">(), id<"LINE">()); }

// LineSupport.__init__ with None for the six functions; then the plane edge and position checks.
PyObject* line_support_surface_init(Call& c) {
    // The positional order must match LineSupport's parameter list: object_id and name, then
    // freedom, stiffness and function for each component, then the five placement values. The
    // functions are passed as None.
    PyObject* args[] = {
        c.arg<"object_id">(), c.arg<"name">(),
        c.arg<"x">(), c.arg<"stiffness_x">(), Py_None,
        c.arg<"y">(), c.arg<"stiffness_y">(), Py_None,
        c.arg<"z">(), c.arg<"stiffness_z">(), Py_None,
        c.arg<"rx">(), c.arg<"stiffness_rx">(), Py_None,
        c.arg<"ry">(), c.arg<"stiffness_ry">(), Py_None,
        c.arg<"rz">(), c.arg<"stiffness_rz">(), Py_None,
        c.arg<"c_sys">(), c.arg<"c_def">(), c.arg<"position_x1">(), c.arg<"position_x2">(), c.arg<"origin">(),
    };
    // Any null argument aborts before the superclass is called.
    for (PyObject* a : args)
        if (!a) return nullptr;
    if (super_init(c, args, Py_ssize_t(std::size(args))) < 0) return nullptr;
    // The edge is checked only after the superclass init has validated the freedoms.
    if (plane_edge::check(c, c.arg<"edge">()) < 0) return nullptr;
    Ref absolute(own_member(c, id<"CDef">(), id<"ABSOLUTE">()));
    if (!absolute) return nullptr;
    PyObject* c_def = c.arg<"c_def">();
    int eq = equals(c_def, absolute.get());
    if (eq < 0) return nullptr;
    // For example, c_def = ABSOLUTE with position_x1 = 0.5 and position_x2 = None raises. Any
    // other c_def skips this test.
    if (eq && (c.arg<"position_x1">() == Py_None || c.arg<"position_x2">() == Py_None)) {
        value_error_with("position_x1 and position_x2 must be set if c_def = ", c_def);
        return nullptr;
    }
    // Parameters are stored only after every check has passed.
    if (store_params(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

// ----- internal edges ----------------------------------------------------------

int internal_edge_check(Call& c) {
    PyObject* plane = c.arg<"plane">();
    // The node list is corner_nodes + internal_nodes. With two lists this concatenates; a list and
    // a tuple would raise TypeError.
    Ref corners(PyObject_GetAttr(plane, id<"corner_nodes">()));
    if (!corners) return -1;
    Ref internals(PyObject_GetAttr(plane, id<"internal_nodes">()));
    if (!internals) return -1;
    Ref nodes(PyNumber_Add(corners.get(), internals.get()));
    if (!nodes) return -1;
    // node_1 is tested before node_2, so when both are missing only the node 1 message is raised.
    int found = contains(nodes.get(), c.arg<"node_1">());
    if (found < 0) return -1;
    if (!found) return value_error("Node 1 is not found as a corner or internal node of the plane");
    found = contains(nodes.get(), c.arg<"node_2">());
    if (found < 0) return -1;
    if (!found) return value_error("Node 2 is not found as a corner or internal node of the plane");
    return 0;
}

// ----- declaration helpers -----------------------------------------------------

Def custom_init(const char* doc, std::vector<Param> params, BodyFn body) {
    // Builds the usual init Def and then replaces its body with a custom function.
    Def d = init(doc, std::move(params));
    d.body = body;
    return d;
}

// Takes the Def by value and returns the copy with its body set.
Def with_body(Def d, BodyFn body) {
    d.body = body;
    return d;
}


// Type annotation text for the freedom property: six LineSupport.Freedom entries.
const char* const six_freedoms =
    "Tuple['LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom', "
    "'LineSupport.Freedom', 'LineSupport.Freedom']";
const char* const six_stiffnesses =
    "Tuple[Optional[float], Optional[float], Optional[float], Optional[float], Optional[float], Optional[float]]";

// The options every line support writes when they are given.
std::vector<Key> placement_keys(bool with_extent) {
    // Key order: c_sys, optional extent, c_def, position_x1, position_x2, origin. The position
    // keys omit the Value field that the enumerated options carry.
    std::vector<Key> keys{{"c_sys", "c_sys", IfNotNone, Value}};
    // Only the beam support writes extent; the surface writer passes false.
    if (with_extent) keys.push_back({"extent", "extent", IfNotNone, Value});
    keys.insert(keys.end(), {
        {"c_def", "c_def", IfNotNone, Value},
        {"position_x1", "position_x1", IfNotNone},
        {"position_x2", "position_x2", IfNotNone},
        {"origin", "origin", IfNotNone, Value},
    });
    return keys;
}

}  // namespace

// The trailing name list gives the 23 attributes that line_support_init stores: six freedoms, six
// stiffnesses, six functions and five placement values.
const ClassDecl LineSupport{"LineSupport", "StruvaObject", " Abstract base class of all line supports. ", {
    EnumDecl{"Constraint", {{"FIXED", 0}, {"HINGED", 1}, {"SLIDING", 2}, {"CUSTOM", 3}}},
    EnumDecl{"Type", {{"LINE", 0}, {"FOUNDATION_STRIP", 1}, {"WALL", 2}}},
    EnumDecl{"Freedom", {
        {"FREE", 0},
        {"RIGID", 1},
        {"FLEXIBLE", 2},
        {"RIGID_PRESS_ONLY", 3},
        {"RIGID_TENSION_ONLY", 4},
        {"FLEXIBLE_PRESS_ONLY", 5},
        {"FLEXIBLE_TENSION_ONLY", 6},
        {"NONLINEAR", 7},
    }},
    CSys(),
    CDef(enum_doc({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    })),
    EnumDecl{"Extent", {{"FULL", 0}, {"SPAN", 1}}, enum_doc({
        {"FULL", "support across the full length"},
        {"SPAN", "support across a span"},
    })},
    Origin(enum_doc({
        {"FROM_START", "position is measured from the beginning of the beam"},
        {"FROM_END", "position is measured from the end of the beam"},
    })),
    [] {
        // No doc text; line_support_init validates and stores the arguments in place of the
        // generated body.
        Def d = custom_init(nullptr, {
            object_id,
            name,
            opt("x", "Freedom"),
            opt("stiffness_x", "float"),
            opt("function_x", "NonLinearFunction"),
            opt("y", "Freedom"),
            opt("stiffness_y", "float"),
            opt("function_y", "NonLinearFunction"),
            opt("z", "Freedom"),
            opt("stiffness_z", "float"),
            opt("function_z", "NonLinearFunction"),
            opt("rx", "Freedom"),
            opt("stiffness_rx", "float"),
            opt("function_rx", "NonLinearFunction"),
            opt("ry", "Freedom"),
            opt("stiffness_ry", "float"),
            opt("function_ry", "NonLinearFunction"),
            opt("rz", "Freedom"),
            opt("stiffness_rz", "float"),
            opt("function_rz", "NonLinearFunction"),
            opt("c_sys", "CSys"),
            opt("c_def", "CDef"),
            opt("position_x1", "float"),
            opt("position_x2", "float"),
            opt("origin", "Origin"),
        }, line_support_init);
        d.deco = Deco::Abstract;
        return d;
    }(),
    prop_fn("constraint", "'LineSupport.Constraint'", line_support_constraint),
    // The six freedoms, a false one read as RIGID (read from the object first).
    py_prop("freedom", six_freedoms,
            "def freedom(self):\n"
            "    rigid = self.Freedom.RIGID\n"
            "    return (self._x or rigid, self._y or rigid, self._z or rigid, self._rx or rigid,\n"
            "            self._ry or rigid, self._rz or rigid)\n"),
    py_prop("stiffness", six_stiffnesses,
            "def stiffness(self):\n"
            "    return (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx,\n"
            "            self._stiffness_ry, self._stiffness_rz)\n"),
    prop("function_x", "Optional[NonLinearFunction]", "_function_x"),
    prop("function_y", "Optional[NonLinearFunction]", "_function_y"),
    prop("function_z", "Optional[NonLinearFunction]", "_function_z"),
    prop("function_rx", "Optional[NonLinearFunction]", "_function_rx"),
    prop("function_ry", "Optional[NonLinearFunction]", "_function_ry"),
    prop("function_rz", "Optional[NonLinearFunction]", "_function_rz"),
}, {
    "_x", "_y", "_z", "_rx", "_ry", "_rz", "_stiffness_x", "_stiffness_y", "_stiffness_z", "_stiffness_rx",
    "_stiffness_ry", "_stiffness_rz", "_function_x", "_function_y", "_function_z", "_function_rx",
    "_function_ry", "_function_rz", "c_sys", "c_def", "position_x1", "position_x2", "origin"
}};

const ClassDecl LineSupportLine{"LineSupportLine", "LineSupport", nullptr, {
    [] {
        // No body is given, so the arguments pass through super_args. beam is stored as _beam, and
        // extent has its own attribute.
        Def d = init(notice("create_line_support_on_beam"), {
            object_id,
            name,
            {"beam", "Beam", required, Pos, "_beam"},
            opt("x", "LineSupport.Freedom"),
            opt("stiffness_x", "float"),
            opt("function_x", "NonLinearFunction"),
            opt("y", "LineSupport.Freedom"),
            opt("stiffness_y", "float"),
            opt("function_y", "NonLinearFunction"),
            opt("z", "LineSupport.Freedom"),
            opt("stiffness_z", "float"),
            opt("function_z", "NonLinearFunction"),
            opt("rx", "LineSupport.Freedom"),
            opt("stiffness_rx", "float"),
            opt("function_rx", "NonLinearFunction"),
            opt("ry", "LineSupport.Freedom"),
            opt("stiffness_ry", "float"),
            opt("function_ry", "NonLinearFunction"),
            opt("rz", "LineSupport.Freedom"),
            opt("stiffness_rz", "float"),
            opt("function_rz", "NonLinearFunction"),
            opt("c_sys", "LineSupport.CSys"),
            opt("extent", "LineSupport.Extent", "extent"),
            opt("c_def", "LineSupport.CDef"),
            opt("position_x1", "float"),
            opt("position_x2", "float"),
            opt("origin", "LineSupport.Origin"),
        });
        // LineSupport.__init__ gets every argument but the beam and the extent, by position.
        d.super_args = {
            "object_id", "name",
            "x", "stiffness_x", "function_x",
            "y", "stiffness_y", "function_y",
            "z", "stiffness_z", "function_z",
            "rx", "stiffness_rx", "function_rx",
            "ry", "stiffness_ry", "function_ry",
            "rz", "stiffness_rz", "function_rz",
            "c_sys", "c_def", "position_x1", "position_x2", "origin",
        };
        return d;
    }(),
    prop("beam", "Beam", "_beam"),
    prop_fn("spring_type", "LineSupport.Type", line_support_line_spring_type),
    with_body(writer([] {
        // Each function is written by id only when its stored value is true, so an absent function
        // adds no key.
        std::vector<Key> keys{
            {"function_x", "function_x", IfTrue, Id, nullptr, true},
            {"function_y", "function_y", IfTrue, Id, nullptr, true},
            {"function_z", "function_z", IfTrue, Id, nullptr, true},
            {"function_rx", "function_rx", IfTrue, Id, nullptr, true},
            {"function_ry", "function_ry", IfTrue, Id, nullptr, true},
            {"function_rz", "function_rz", IfTrue, Id, nullptr, true},
        };
        // The placement keys, including extent, follow the six function keys.
        for (const Key& k : placement_keys(true)) keys.push_back(k);
        return keys;
    }()), line_support_line_write),
}};

// Has no function parameters; line_support_surface_init passes None for all six to LineSupport.
const ClassDecl LineSupportSurface{"LineSupportSurface", "LineSupport", nullptr, {
    custom_init(notice("create_line_support_on_plane"), {
        object_id,
        name,
        {"edge", "Union[Tuple[Plane, int], 'InternalEdge']", required, Pos, "_edge"},
        opt("x", "LineSupport.Freedom"),
        opt("stiffness_x", "float"),
        opt("y", "LineSupport.Freedom"),
        opt("stiffness_y", "float"),
        opt("z", "LineSupport.Freedom"),
        opt("stiffness_z", "float"),
        opt("rx", "LineSupport.Freedom"),
        opt("stiffness_rx", "float"),
        opt("ry", "LineSupport.Freedom"),
        opt("stiffness_ry", "float"),
        opt("rz", "LineSupport.Freedom"),
        opt("stiffness_rz", "float"),
        opt("c_sys", "LineSupport.CSys"),
        opt("c_def", "LineSupport.CDef"),
        opt("position_x1", "float"),
        opt("position_x2", "float"),
        opt("origin", "LineSupport.Origin"),
    }, line_support_surface_init),
    prop_fn("plane", "Plane", plane_edge::plane),
    with_body(writer(placement_keys(false)), line_support_surface_write),
}};

// Both references are always written, each by id.
const ClassDecl SurfaceSupportSurface{"SurfaceSupportSurface", "StruvaObject", nullptr, {
    init(notice("create_surface_support"), {
        object_id,
        name,
        {"plane", "Plane", required, Pos, "_plane"},
        {"subsoil", "Subsoil", required, Pos, "_subsoil"},
    }),
    prop("plane", "Plane", "_plane"),
    prop("subsoil", "Subsoil", "_subsoil"),
    writer({
        {"plane", "_plane", Always, Id},
        {"subsoil", "_subsoil", Always, Id},
    }),
}};

// corner_nodes is written as a list of ids.
const ClassDecl OpenSlab{"OpenSlab", "StruvaObject", nullptr, {
    init(notice("create_open_slab"), {
        object_id,
        name,
        {"plane", "Plane", required, Pos, "_plane"},
        {"corner_nodes", "List[Node]", required, Pos, "_corner_nodes"},
    }),
    prop("plane", "Plane", "_plane"),
    list_prop("corner_nodes", "List[Node]", "_corner_nodes"),
    writer({
        {"plane", "_plane", Always, Id},
        {"corner_nodes", "_corner_nodes", Always, Ids},
    }),
}};

// internal_edge_check is passed to init, and it needs both nodes to be among the plane's corner or
// internal nodes.
const ClassDecl InternalEdge{"InternalEdge", "StruvaObject", nullptr, {
    init(notice("create_internal_edge"), {
        object_id,
        name,
        {"plane", "Plane", required, Pos, "_plane"},
        {"node_1", "Node", required, Pos, "_node_1"},
        {"node_2", "Node", required, Pos, "_node_2"},
    }, nullptr, internal_edge_check),
    prop("plane", "Plane", "_plane"),
    prop("node_1", "Node", "_node_1"),
    prop("node_2", "Node", "_node_2"),
    writer({
        {"plane", "_plane", Always, Id},
        {"node_1", "_node_1", Always, Id},
        {"node_2", "_node_2", Always, Id},
    }),
}};

// Groups the six classes declared here, base class first.
const Group line_supports_classes{&LineSupport, &LineSupportLine, &LineSupportSurface, &SurfaceSupportSurface,
                                  &OpenSlab, &InternalEdge};

}  // namespace struva
