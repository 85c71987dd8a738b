// The records: points, circle arcs and the instruction list of an interface.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// ----- _Point3D ------------------------------------------------------------------------

PyObject* point_from_tuple(Call& c) {
    // Ordinary subscription, as `xyz[0]` does it.
    PyObject* xyz = c.a[1];
    // Python int keys go through PyObject_GetItem, so any sequence or int-keyed mapping works; a
    // sequence with fewer than three items raises at the first missing index, and the function
    // returns null.
    Ref zero(PyLong_FromLong(0)), one(PyLong_FromLong(1)), two(PyLong_FromLong(2));
    if (!zero || !one || !two) return nullptr;
    Ref x(PyObject_GetItem(xyz, zero.get()));
    if (!x) return nullptr;
    Ref y(PyObject_GetItem(xyz, one.get()));
    if (!y) return nullptr;
    Ref z(PyObject_GetItem(xyz, two.get()));
    if (!z) return nullptr;
    PyObject* args[] = {x.get(), y.get(), z.get()};
    // c.self() is the class, since this is a classmethod, so a subclass gets an instance of its
    // own type; for example, from_tuple((1.0, 2.0, 3.0)) calls cls(1.0, 2.0, 3.0).
    return PyObject_Vectorcall(c.self(), args, 3, nullptr);
}

PyObject* point_serialize(Call& c) {
    // The coordinates are read through normal attribute access, so an overriding property is
    // honoured; the result is {"x": x, "y": y, "z": z}.
    Ref x(read_attr(c.self(), id<"x">()));
    if (!x) return nullptr;
    Ref y(read_attr(c.self(), id<"y">()));
    if (!y) return nullptr;
    Ref z(read_attr(c.self(), id<"z">()));
    if (!z) return nullptr;
    return mapping({{id<"x">(), x.get()}, {id<"y">(), y.get()}, {id<"z">(), z.get()}}).release();
}

// Builds an undecorated __init__ whose body is store_init; each Param's last field names the
// attribute its argument is stored under.
Def plain_init(std::vector<Param> params, const char* returns = nullptr, const char* doc = nullptr) {
    Def d{"__init__", std::move(params), returns, doc, Deco::None, store_init};
    return d;
}

const ClassDecl Point3D{"_Point3D", nullptr, nullptr, {
    plain_init({{"x", "float", required, Pos, "x"}, {"y", "float", required, Pos, "y"},
                {"z", "float", required, Pos, "z"}}),
    Def{"from_tuple", {{"xyz", "Tuple[float, float, float]"}}, "'_Point3D'", nullptr, Deco::ClassMethod,
        point_from_tuple},
    Def{"serialize", {}, "dict", nullptr, Deco::None, point_serialize},
}};

// ----- CircleArc ------------------------------------------------------------------------

PyObject* arc_serialize(Call& c) {
    // _Point3D.from_tuple(self.center).serialize(): the class and its from_tuple read
    // before the attribute.
    Ref center_record = point_record_of_attr(c, c.self(), id<"center">());
    // If either point record fails, the function stops before reading alpha; the output keys are
    // "Center", "NormalVector" and "Alfa", written exactly as they appear here.
    if (!center_record) return nullptr;
    Ref normal_record = point_record_of_attr(c, c.self(), id<"normal_vector">());
    if (!normal_record) return nullptr;
    Ref alpha(read_attr(c.self(), id<"alpha">()));
    if (!alpha) return nullptr;
    return mapping({{id<"Center">(), center_record.get()},
                    {id<"NormalVector">(), normal_record.get()},
                    {id<"Alfa">(), alpha.get()}})
        .release();
}

const ClassDecl CircleArc{"CircleArc", nullptr, nullptr, {
    plain_init({{"center", "Tuple[float, float, float]", required, Pos, "center"},
                {"normal_vector", "Tuple[float, float, float]", required, Pos, "normal_vector"},
                {"alpha", "float", required, Pos, "alpha"}},
               nullptr,
               method_doc("Circular arc defined by its center, normal vector and angle.\n"
                          "        The arc is used in various methods, together with a start and end point.",
                          {":param center: (x, y, z) position [m] of the arc's center point.",
                           ":param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.",
                           ":param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start "
                           "point."})),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, arc_serialize},
}};

// ----- _InstructionList -----------------------------------------------------------------

PyObject* list_init(Call& c) {
    // Creates two fresh lists per instance, so instructions recorded on one list never show up in
    // another.
    Ref functions(PyList_New(0));
    if (!functions || store_attr(c.self(), id<"_functions">(), functions.get()) < 0) return nullptr;
    Ref properties(PyList_New(0));
    if (!properties || store_attr(c.self(), id<"_properties">(), properties.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* append_pair(Call& c, PyObject* list_name) {
    // The list attribute is read again on each call, so a _functions or _properties that was
    // replaced after __init__ is the one appended to; c.a[1] and c.a[2] are the two arguments
    // after self.
    Ref list(read_attr(c.self(), list_name));
    if (!list || append_pair_to(list.get(), c.a[1], c.a[2]) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* list_add_function(Call& c) { return append_pair(c, id<"_functions">()); }
PyObject* list_add_property(Call& c) { return append_pair(c, id<"_properties">()); }

PyObject* list_serialize(Call& c) {
    // Both lists are read before the mapping is built; if either read fails, the method returns
    // null without building a partial result.
    Ref functions(read_attr(c.self(), id<"_functions">()));
    if (!functions) return nullptr;
    Ref properties(read_attr(c.self(), id<"_properties">()));
    if (!properties) return nullptr;
    return mapping({{id<"Functions">(), functions.get()}, {id<"Properties">(), properties.get()}}).release();
}

// The trailing names are the two attributes that list_init stores.
const ClassDecl InstructionList{"_InstructionList", nullptr, nullptr, {
    Def{"__init__", {}, "None", nullptr, Deco::None, list_init},
    Def{"add_function", {{"name", "str"}, {"parameters", "dict"}}, "None", nullptr, Deco::None, list_add_function},
    Def{"add_property", {{"name", "str"}, {"value", "Any"}}, "None", nullptr, Deco::None, list_add_property},
    Def{"serialize", {}, "dict", nullptr, Deco::None, list_serialize},
}, {"_functions", "_properties"}};

}  // namespace

// This group is second in creation_order, after the analysis classes.
const Group record_classes{&Point3D, &CircleArc, &InstructionList};

}  // namespace pelvor
