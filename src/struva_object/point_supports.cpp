// Point supports, rigid arms and sections on beams.
#include "classes.hpp"

namespace struva {

namespace {

// ----- small pieces shared by the bodies below -------------------------------



// o.<name>; an empty reference when `o` is (an exception is then already set).
Ref attr(PyObject* o, PyObject* name) { return Ref(o && name ? PyObject_GetAttr(o, name) : nullptr); }
// Reads the member's value through enum_value. An empty input gives an empty result, so a failed
// read upstream passes through instead of being dereferenced.
Ref value_of(const Ref& member) { return Ref(member ? enum_value(member.get()) : nullptr); }
// Used to write a referenced node or beam as its object_id rather than as the object itself.
Ref id_of(const Ref& object) { return attr(object.get(), id<"object_id">()); }

// Returns -1 when the key or value is empty, so in an `||` chain of puts a failed read stops the
// chain. PyDict_SetItem takes its own reference to the value.
int put(PyObject* out, PyObject* key, const Ref& v) { return v && key ? PyDict_SetItem(out, key, v.get()) : -1; }

// A writer whose first keys are laid out by its body, the rest by the key table.
Def writer_then(BodyFn body, std::vector<Key> keys) {
    Def d = writer_fn(body);
    d.keys = std::move(keys);
    return d;
}

// The rest of the keys, from the writer's table, after those already in `out`.
PyObject* add_table_keys(Call& c, Ref out) {
    // The table writes into the same dict, so the keys the body put first keep their earlier place
    // in the dict's insertion order.
    if (write_keys_to(c, out.get()) < 0) return nullptr;
    // Ownership of the finished dict passes to the caller.
    return out.release();
}

// ----- PointSupport ------------------------------------------------------------

PyObject* point_support_init(Call& c) {
    // The base constructor runs before any attribute is stored.
    if (call_super_args(c) < 0) return nullptr;
    // Each pair is the target attribute, then the argument, so `node` lands in `_node` and `angle`
    // in `_angle`. The targets match the name list given after PointSupport's class body.
    if (store_in_order(c, {
            {id<"_node">(), id<"node">()},
            {id<"spring_type">(), id<"spring_type">()},
            {id<"freedom">(), id<"freedom">()},
            {id<"stiffness">(), id<"stiffness">()},
            {id<"default_size">(), id<"default_size">()},
            {id<"c_sys">(), id<"c_sys">()},
            {id<"_angle">(), id<"angle">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// Through the object's class attribute, so that a subclass's own Constraint is used.
PyObject* point_support_constraint(Call& c) {
    // The result never depends on the stored freedom. Every instance reports the CUSTOM member of
    // the Constraint its own class exposes.
    Ref constraint(PyObject_GetAttr(c.self(), id<"Constraint">()));
    return constraint ? PyObject_GetAttr(constraint.get(), id<"CUSTOM">()) : nullptr;
}

// A new tuple with the value of each member, in the sequence's own order.
Ref member_values(const Ref& members) {
    // An empty input, such as a failed attribute read, gives an empty result and leaves the
    // pending exception for the caller.
    if (!members) return Ref();
    Ref it(PyObject_GetIter(members.get()));
    Ref out(PyList_New(0));
    if (!it || !out) return Ref();
    // PyIter_Next returns null both at the end and on error, and the PyErr_Occurred check after
    // the loop tells the two apart.
    while (PyObject* item = PyIter_Next(it.get())) {
        // The new reference from PyIter_Next is handed to Ref, so each item is released once its
        // value has been taken.
        Ref v = value_of(Ref(item));
        if (!v || PyList_Append(out.get(), v.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    // Values are gathered in a list and converted once at the end, since the sequence's length is
    // not known in advance.
    return Ref(PyList_AsTuple(out.get()));
}

// tuple(f.value for f in self.freedom): the host's own tuple while the built-ins
// are the host's own, else the name read first and given the generator.
Ref freedom_values(Call& c) {
    // On the fast path the tuple of member values is built directly, with no Python-level call.
    if (builtins_plain()) return member_values(attr(c.self(), id<"freedom">()));
    // `tuple` is looked up before `freedom` is read, the order in which evaluating the expression
    // would do it, so a rebound `tuple` is the one called.
    Ref tuple = lookup_name(c, id<"tuple">());
    Ref freedom = tuple ? attr(c.self(), id<"freedom">()) : Ref();
    Ref gen = freedom ? generator_of(c, "lambda freedom: (f.value for f in freedom)", freedom.get()) : Ref();
    // A failed step skips the later ones and yields an empty result, which put() turns into -1.
    return gen ? call_found(tuple.get(), {gen.get()}) : Ref();
}

// "node", "constraint", "spring_type" and "freedom", then the table.
PyObject* point_support_write(Call& c) {
    PyObject* self = c.self();
    // The size leaves room for the table's keys plus the four keys the body writes itself.
    Ref out(new_dict(key_count(c) + 4));
    // The puts run left to right and the first failure short-circuits the rest. The partly filled
    // dict is then released along with `out`.
    if (!out ||
        put(out.get(), id<"node">(), id_of(attr(self, id<"_node">()))) < 0 ||
        put(out.get(), id<"constraint">(), value_of(attr(self, id<"constraint">()))) < 0 ||
        put(out.get(), id<"spring_type">(), value_of(attr(self, id<"spring_type">()))) < 0 ||
        put(out.get(), id<"freedom">(), freedom_values(c)) < 0)
        return nullptr;
    return add_table_keys(c, std::move(out));
}

// ----- PointSupportLine --------------------------------------------------------

// A flexible component needs its stiffness.
int needs_stiffness(Call& c, PyObject* freedom, PyObject* stiffness, const char* text) {
    // A null argument means it could not be fetched, and -1 passes that failure on.
    if (!freedom || !stiffness) return -1;
    // A given stiffness satisfies the rule whatever the freedom is.
    if (stiffness != Py_None) return 0;
    // FLEXIBLE is reached through the module global `PointSupportLine`, so whatever class is
    // currently bound to that name supplies the member.
    Ref flexible = global(c, {"PointSupportLine", "Freedom", "FLEXIBLE"});
    if (!flexible) return -1;
    int eq = equals(freedom, flexible.get());
    // 0 (the freedom is not flexible) means success, and -1 passes a comparison error through.
    if (eq <= 0) return eq;
    // For example, x = FLEXIBLE with stiffness_x = None raises a ValueError built from this text
    // and the freedom.
    return value_error_with(text, freedom);
}

// repeat None or 1 passes, below 1 is an error, and above 1 also needs delta_x. For example,
// repeat=0 fails, repeat=1 with delta_x None passes, and repeat=3 with delta_x None fails.
int repetition_check(Call& c) {
    PyObject* repeat = c.arg<"repeat">();
    if (!repeat) return -1;
    if (repeat == Py_None) return 0;
    Ref one(PyLong_FromLong(1));
    if (!one) return -1;
    // A comparison that raises, such as one on a non-numeric repeat, gives -1 here.
    int below = PyObject_RichCompareBool(repeat, one.get(), Py_LT);
    if (below) return below < 0 ? -1 : value_error("repeat must be higher than 0");
    int above = PyObject_RichCompareBool(repeat, one.get(), Py_GT);
    if (above <= 0) return above;
    // Only reached when repeat is greater than 1.
    return c.arg<"delta_x">() == Py_None ? value_error("delta_x must be defined when repeat is higher than 1") : 0;
}

PyObject* point_support_line_init(Call& c) {
    // The checks run after the base constructor and before anything is stored, in the order x, y,
    // z, rx, ry, rz, then repeat. The first check that fails decides the error.
    if (call_super_args(c) < 0 ||
        needs_stiffness(c, c.arg<"x">(), c.arg<"stiffness_x">(), "stiffness_x must be defined when x = ") < 0 ||
        needs_stiffness(c, c.arg<"y">(), c.arg<"stiffness_y">(), "stiffness_y must be defined when y = ") < 0 ||
        needs_stiffness(c, c.arg<"z">(), c.arg<"stiffness_z">(), "stiffness_z must be defined when z = ") < 0 ||
        needs_stiffness(c, c.arg<"rx">(), c.arg<"stiffness_rx">(), "stiffness_rx must be defined when rx = ") < 0 ||
        needs_stiffness(c, c.arg<"ry">(), c.arg<"stiffness_ry">(), "stiffness_ry must be defined when ry = ") < 0 ||
        needs_stiffness(c, c.arg<"rz">(), c.arg<"stiffness_rz">(), "stiffness_rz must be defined when rz = ") < 0 ||
        repetition_check(c) < 0)
        return nullptr;
    // Every argument, None included, is stored under its underscored name, in the same order as
    // the name list after the class body.
    if (store_in_order(c, {
            {id<"_beam">(), id<"beam">()},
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
            {id<"_default_size">(), id<"default_size">()},
            {id<"_c_sys">(), id<"c_sys">()},
            {id<"_c_def">(), id<"c_def">()},
            {id<"_position_x">(), id<"position_x">()},
            {id<"_origin">(), id<"origin">()},
            {id<"_repeat">(), id<"repeat">()},
            {id<"_delta_x">(), id<"delta_x">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// The six components as a new list, None kept; members as their values when `values`.
Ref six(PyObject* self, std::initializer_list<PyObject*> attrs, bool values) {
    Ref out(PyList_New(0));
    if (!out) return Ref();
    for (PyObject* name : attrs) {
        Ref v = attr(self, name);
        // None entries stay None so each component keeps its position, and only set members are
        // converted to their values.
        if (v && values && v.get() != Py_None) v = value_of(v);
        if (!v || PyList_Append(out.get(), v.get()) < 0) return Ref();
    }
    return out;
}

// Puts a six-entry list under `key` when any entry is not None:
// `if any(x is not None for x in <list>): out[key] = <list>`, with `any` read
// by name unless the built-ins are the host's own (`text`: the generator).
int put_if_any_set(Call& c, PyObject* out, PyObject* key, const Ref& list, const char* text) {
    // An empty list means six() failed, and its exception is passed on.
    if (!list) return -1;
    // The slow path evaluates `any(...)` through the host's names, so a rebound `any` is used.
    if (!builtins_plain()) {
        int any = any_named(c, text, [&] { return Ref::borrow(list.get()); });
        return any <= 0 ? any : put(out, key, list);
    }
    // For example, [None, None, 2.5, None, None, None] writes the list, while six Nones leave the
    // key out.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i)
        if (PyList_GET_ITEM(list.get(), i) != Py_None) return put(out, key, list);
    return 0;
}

// "beam", "freedom" and "stiffness", then the table.
PyObject* point_support_line_write(Call& c) {
    PyObject* self = c.self();
    Ref out(new_dict(key_count(c) + 4));
    // `beam` is always written as the beam's object_id. Freedom (as member values) and stiffness
    // (as stored floats) are each written only when at least one of their six entries is set.
    if (!out ||
        put(out.get(), id<"beam">(), id_of(attr(self, id<"_beam">()))) < 0 ||
        put_if_any_set(c, out.get(), id<"freedom">(),
                       six(self, {id<"_x">(), id<"_y">(), id<"_z">(), id<"_rx">(), id<"_ry">(), id<"_rz">()},
                           true), "lambda freedom: (f is not None for f in freedom)") < 0 ||
        put_if_any_set(c, out.get(), id<"stiffness">(),
                       six(self, {id<"_stiffness_x">(), id<"_stiffness_y">(), id<"_stiffness_z">(),
                                  id<"_stiffness_rx">(), id<"_stiffness_ry">(), id<"_stiffness_rz">()},
                           false), "lambda stiffness: (s is not None for s in stiffness)") < 0)
        return nullptr;
    return add_table_keys(c, std::move(out));
}

// ----- RigidArm ------------------------------------------------------------------

// A nameless arm is named "N" and its id.
PyObject* rigid_arm_init(Call& c) {
    // These are the two leading arguments for the base constructor, and a null means fetching
    // failed.
    PyObject* args[] = {c.arg<"object_id">(), c.arg<"name">()};
    if (!args[0] || !args[1]) return nullptr;
    Ref named;
    // Only a None name is replaced, and any other name is passed on unchanged.
    if (args[1] == Py_None) {
        Ref text(PyObject_Format(args[0], nullptr));
        if (!text) return nullptr;
        // The name is format(object_id) with an empty spec, prefixed by N; object_id 7 gives "N7".
        named.reset(PyUnicode_FromFormat("N%U", text.get()));
        if (!named) return nullptr;
        // `named` lives until the function returns, so this pointer stays valid through
        // super_init.
        args[1] = named.get();
    }
    // The base constructor receives the possibly replaced name, and then every parameter is
    // stored.
    if (super_init(c, args, 2) < 0 || store_params(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

// ----- declarations ----------------------------------------------------------------

Def init_with(BodyFn body, const char* doc, std::vector<Param> params) {
    // Builds the same declaration as init(), with `body` set as its body.
    Def d = init(doc, std::move(params));
    d.body = body;
    return d;
}


// Defined before the class declarations that use it, because namespace-scope objects in one file
// are initialized in order of definition. PointSupportLine and SectionOnBeam therefore find the
// text already built.
const char* const cdef_doc = enum_doc({
    {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
    {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
});

const char* const origin_doc = enum_doc({
    {"FROM_START", "position is measured from the beginning of the beam"},
    {"FROM_END", "position is measured from the end of the beam"},
});

}  // namespace

// CUSTOM (3) is the Constraint member the `constraint` property returns. The written dict holds
// the four body keys first, then stiffness, default_size and c_sys, with angle added only when
// truthy.
const ClassDecl PointSupport{"PointSupport", "StruvaObject", nullptr, {
    EnumDecl{"Constraint", {{"FIXED", 0}, {"HINGED", 1}, {"SLIDING", 2}, {"CUSTOM", 3}}},
    EnumDecl{"Type", {{"STANDARD", 0}, {"PAD_FOUNDATION", 1}, {"COLUMN", 2}}},
    Freedom(freedom_doc()),
    CSys(),
    init_with(point_support_init, notice("create_point_support"), {
        object_id,
        name,
        {"node", "Node"},
        {"spring_type", "Type"},
        {"freedom", "Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom]"},
        {"stiffness", "Tuple[float, float, float, float, float, float]"},
        {"c_sys", "CSys"},
        {"default_size", "float", real(0.2)},
        {"angle", "Tuple[float, float, float]", none},
    }),
    prop("node", "Node", "_node"),
    prop_fn("constraint", "'PointSupport.Constraint'", point_support_constraint),
    writer_then(point_support_write, {
        {"stiffness", "stiffness"},
        {"default_size", "default_size"},
        {"c_sys", "c_sys", Always, Value},
        {"angle", "_angle", IfTrue},
    }),
}, {"_node", "spring_type", "freedom", "stiffness", "default_size", "c_sys", "_angle"}};

// Every parameter after `beam` is optional, and every entry in the writer's table is marked
// IfNotNone.
const ClassDecl PointSupportLine{"PointSupportLine", "StruvaObject", nullptr, {
    Freedom(freedom_doc()),
    CSys(),
    CDef(cdef_doc),
    Origin(origin_doc),
    init_with(point_support_line_init, notice("create_point_support_on_beam"), {
        object_id,
        name,
        {"beam", "Beam"},
        opt("x", "'PointSupportLine.Freedom'"),
        opt("stiffness_x", "float"),
        opt("y", "'PointSupportLine.Freedom'"),
        opt("stiffness_y", "float"),
        opt("z", "'PointSupportLine.Freedom'"),
        opt("stiffness_z", "float"),
        opt("rx", "'PointSupportLine.Freedom'"),
        opt("stiffness_rx", "float"),
        opt("ry", "'PointSupportLine.Freedom'"),
        opt("stiffness_ry", "float"),
        opt("rz", "'PointSupportLine.Freedom'"),
        opt("stiffness_rz", "float"),
        opt("default_size", "float"),
        opt("c_sys", "'PointSupportLine.CSys'"),
        opt("c_def", "'PointSupportLine.CDef'"),
        opt("position_x", "float"),
        opt("origin", "'PointSupportLine.Origin'"),
        opt("repeat", "int"),
        opt("delta_x", "float"),
    }),
    writer_then(point_support_line_write, {
        {"default_size", "_default_size", IfNotNone},
        {"c_sys", "_c_sys", IfNotNone, Value},
        {"c_def", "_c_def", IfNotNone, Value},
        {"position_x", "_position_x", IfNotNone},
        {"origin", "_origin", IfNotNone, Value},
        {"repeat", "_repeat", IfNotNone},
        {"delta_x", "_delta_x", IfNotNone},
    }),
}, {
    "_beam", "_x", "_y", "_z", "_rx", "_ry", "_rz", "_stiffness_x", "_stiffness_y", "_stiffness_z",
    "_stiffness_rx", "_stiffness_ry", "_stiffness_rz", "_default_size", "_c_sys", "_c_def", "_position_x",
    "_origin", "_repeat", "_delta_x"
}};

// Only the name gets special handling, in rigid_arm_init. The nodes are stored under
// `_master_node` and `_slave_node` and exposed as properties.
const ClassDecl RigidArm{"RigidArm", "StruvaObject", nullptr, {
    init_with(rigid_arm_init, notice("create_rigid_arm"), {
        object_id,
        name,
        {"master_node", "Node", required, Pos, "_master_node"},
        {"slave_node", "Node", required, Pos, "_slave_node"},
        {"hinge_on_master", "bool", required, Pos, "hinge_on_master"},
        {"hinge_on_slave", "bool", required, Pos, "hinge_on_slave"},
    }),
    prop("master_node", "Node", "_master_node"),
    prop("slave_node", "Node", "_slave_node"),
    writer({
        {"master_node", "_master_node", Always, Id},
        {"slave_node", "_slave_node", Always, Id},
        {"hinge_on_master", "hinge_on_master"},
        {"hinge_on_slave", "hinge_on_slave"},
    }),
}};

// There is no custom body. All six parameters are required and are stored under the name in their
// last field.
const ClassDecl SectionOnBeam{"SectionOnBeam", "StruvaObject", nullptr, {
    CDef(cdef_doc),
    Origin(origin_doc),
    by_keyword(init(notice("create_section_on_beam"), {
        object_id,
        name,
        {"beam", "Beam", required, Pos, "_beam"},
        {"c_def", "CDef", required, Pos, "c_def"},
        {"position_x", "float", required, Pos, "position_x"},
        {"origin", "Origin", required, Pos, "origin"},
        {"repeat", "int", required, Pos, "repeat"},
        {"delta_x", "float", required, Pos, "delta_x"},
    })),
    prop("beam", "Beam", "_beam"),
    writer({
        {"beam", "_beam", Always, Id},
        {"c_def", "c_def", Always, Value},
        {"position_x", "position_x"},
        {"origin", "origin", Always, Value},
        {"repeat", "repeat"},
        {"delta_x", "delta_x"},
    }),
}};

// Collects the four declarations of this file.
const Group point_supports_classes{&PointSupport, &PointSupportLine, &RigidArm, &SectionOnBeam};

}  // namespace struva
