// The root of the pelvor objects, references and the reference record.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// Shared annotation text for every point parameter that takes an (x, y, z) tuple.
const char* const tuple3 = "Tuple[float, float, float]";

// ----- Object ------------------------------------------------------------------------------

const ClassDecl Object{"Object", "ABC", "\n    Abstract base class of all Pelvor objects. Do not use this __init__ directly.\n    ", {
    Def{"__init__", {{"id_", "int", required, Pos, "_id"}}, nullptr, nullptr, Deco::None, store_init},
    prop("id", "int", "_id", " Object id. "),
}};

// ----- Reference ---------------------------------------------------------------------------

const ClassDecl Reference{"Reference", "Object", handle_doc, {
    EnumDecl{"_Type", {{"POINT", 1}, {"VECTOR", 2}, {"AXIS", 3}, {"PLANE", 4}, {"ANGLE", 5}}, nullptr,
             MemberAnnotations::Written},
    Def{"_type", {}, "'_Type'", nullptr, Deco::AbstractProperty, not_implemented},
    Def{"_serialize", {}, "dict", nullptr, Deco::Abstract, not_implemented},
}, {}, "ABC"};

// _ReferenceData(<part>=self).serialize()
template <Literal Part>
PyObject* reference_serialize(Call& c) {
    // _ReferenceData is looked up among the module globals at call time, then called with self as
    // the only keyword argument, named by Part; for example, a _ReferencePlane calls
    // _ReferenceData(plane=self).
    Ref cls = global(c, {"_ReferenceData"});
    if (!cls) return nullptr;
    PyObject* names = PyTuple_Pack(1, id<Part>());
    if (!names) return nullptr;
    Ref kwnames(names);
    PyObject* a[] = {c.self()};
    // With nargs 0 and a one-name kwnames tuple, a[0] is read as the value of that keyword.
    Ref data(PyObject_Vectorcall(cls.get(), a, 0, kwnames.get()));
    if (!data) return nullptr;
    PyObject* s = data.get();
    return PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

Def kind_init(std::vector<Param> params) {
    // id_ is put in front of the kind's own parameters and passed to the base __init__, which
    // stores it as _id; store_init stores the remaining parameters.
    params.insert(params.begin(), Param{"id_", "int"});
    Def d{"__init__", std::move(params)};
    d.body = store_init;
    d.calls_super = true;
    d.super_args = {"id_"};
    return d;
}

// Builds a required positional parameter that is stored under its own name.
Param stored(const char* name, const char* annotation) { return {name, annotation, required, Pos, name}; }

// The class attribute fills Reference's abstract _type with the matching _Type member, here POINT
// (1).
const ClassDecl ReferencePoint{"_ReferencePoint", "Reference", nullptr, {
    ClassAttr{"_type", "Reference._Type.POINT"},
    kind_init({stored("x", "float"), stored("y", "float"), stored("z", "float")}),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, reference_serialize<"point">},
}};

const ClassDecl ReferenceVector{"_ReferenceVector", "Reference", nullptr, {
    ClassAttr{"_type", "Reference._Type.VECTOR"},
    kind_init({stored("point_1", tuple3), stored("point_2", tuple3)}),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, reference_serialize<"vector">},
}};

const ClassDecl ReferenceAxis{"_ReferenceAxis", "Reference", nullptr, {
    ClassAttr{"_type", "Reference._Type.AXIS"},
    kind_init({stored("point_1", tuple3), stored("point_2", tuple3)}),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, reference_serialize<"axis">},
}};

const ClassDecl ReferencePlane{"_ReferencePlane", "Reference", nullptr, {
    ClassAttr{"_type", "Reference._Type.PLANE"},
    kind_init({stored("point_1", tuple3), stored("point_2", tuple3), stored("point_3", tuple3)}),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, reference_serialize<"plane">},
}};

const ClassDecl ReferenceAngle{"_ReferenceAngle", "Reference", nullptr, {
    ClassAttr{"_type", "Reference._Type.ANGLE"},
    kind_init({stored("angle", "float")}),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, reference_serialize<"angle">},
}};

// ----- _ReferenceData ----------------------------------------------------------------------

// The part as given when true, else its placeholder: id 0, float zeros.
Ref part_or_placeholder(Call& c, PyObject* given, const char* kind, int points) {
    // Truthiness decides, so both the default none and any false value get the placeholder; for
    // example, vector=None becomes _ReferenceVector(0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)).
    int t = PyObject_IsTrue(given);
    if (t < 0) return Ref();
    if (t) return Ref::borrow(given);
    Ref zero_id(PyLong_FromLong(0));
    if (!zero_id) return Ref();
    // points 0 covers two kinds: an angle takes one float after the id, and a point takes three.
    if (points == 0) {  // a point or an angle: float zeros
        Ref z = Ref::borrow(float_zero());
        if (!z) return Ref();
        if (std::string_view(kind) == "_ReferenceAngle") return make(c, kind, {zero_id.get(), z.get()});
        return make(c, kind, {zero_id.get(), z.get(), z.get(), z.get()});
    }
    // zero = (0.0, 0.0, 0.0): one tuple for every point, as the constant is (kept for the process).
    static PyObject* zero = nullptr;
    // The tuple is built once and shared by every placeholder for the process; if it cannot be
    // built, the function returns null, and the next call tries again.
    if (!zero && (!float_zero() || !(zero = PyTuple_Pack(3, float_zero(), float_zero(), float_zero()))))
        return Ref();
    // Two points are used for a vector or an axis; any other nonzero count builds three points,
    // for a plane.
    if (points == 2) return make(c, kind, {zero_id.get(), zero, zero});
    return make(c, kind, {zero_id.get(), zero, zero, zero});
}

PyObject* data_init(Call& c) {
    struct Part { PyObject* attr; const char* kind; int points; };
    // The order matches the __init__ parameters, so c.a[i + 1] is point, vector, axis, plane,
    // angle; on the first failure the function returns, and the parts already stored stay set.
    const Part parts[] = {
        {id<"point">(), "_ReferencePoint", 0}, {id<"vector">(), "_ReferenceVector", 2},
        {id<"axis">(), "_ReferenceAxis", 2},   {id<"plane">(), "_ReferencePlane", 3},
        {id<"angle">(), "_ReferenceAngle", 0},
    };
    for (int i = 0; i < 5; ++i) {
        Ref v = part_or_placeholder(c, c.a[i + 1], parts[i].kind, parts[i].points);
        if (!v || store_attr(c.self(), parts[i].attr, v.get()) < 0) return nullptr;
    }
    Py_RETURN_NONE;
}

// {"P1": _Point3D.from_tuple(self.<part>.point_1).serialize(), ...} for the named points
// of a part, `self.<part>` read for each point as the display reads it.
Ref points_of(Call& c, PyObject* self, PyObject* part_name,
              std::initializer_list<std::pair<PyObject*, PyObject*>> key_attr) {
    // Keys are inserted in key_attr order; each point record reads self.<part> again, so a part
    // replaced between reads is seen.
    Ref out(PyDict_New());
    if (!out) return Ref();
    for (auto [key, attr] : key_attr) {
        Ref r = point_record_of_attr(c, self, part_name, attr);
        if (!r || PyDict_SetItem(out.get(), key, r.get()) < 0) return Ref();
    }
    return out;
}

PyObject* data_serialize(Call& c) {
    PyObject* self = c.self();
    Ref out(PyDict_New());
    if (!out) return nullptr;
    // "Point": {"P": _Point3D(self.point.x, self.point.y, self.point.z).serialize()}: the
    // class read first, then `self.point` for each coordinate.
    {
        // The class is read before any coordinate, and self.point is read again for each of x, y
        // and z.
        Ref cls = global(c, {"_Point3D"});
        if (!cls) return nullptr;
        Ref xyz[3];
        PyObject* coordinates[] = {id<"x">(), id<"y">(), id<"z">()};
        for (int i = 0; i < 3; ++i) {
            Ref point(read_attr(self, id<"point">()));
            if (!point || !(xyz[i] = Ref(read_attr(point.get(), coordinates[i])))) return nullptr;
        }
        PyObject* a[] = {xyz[0].get(), xyz[1].get(), xyz[2].get()};
        Ref p3(PyObject_Vectorcall(cls.get(), a, 3, nullptr));
        if (!p3) return nullptr;
        PyObject* s = p3.get();
        Ref rec(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        // If serialize fails, rec is null, so part is null and the method returns null.
        Ref part = rec ? mapping({{id<"P">(), rec.get()}}) : Ref();
        if (!part || PyDict_SetItem(out.get(), id<"Point">(), part.get()) < 0) return nullptr;
    }
    // Vector and Axis get P1 and P2, and Plane gets P1 to P3, so the output keys run Point,
    // Vector, Axis, Plane, Beta.
    Ref vector = points_of(c, self, id<"vector">(), {{id<"P1">(), id<"point_1">()}, {id<"P2">(), id<"point_2">()}});
    if (!vector || PyDict_SetItem(out.get(), id<"Vector">(), vector.get()) < 0) return nullptr;
    Ref axis = points_of(c, self, id<"axis">(), {{id<"P1">(), id<"point_1">()}, {id<"P2">(), id<"point_2">()}});
    if (!axis || PyDict_SetItem(out.get(), id<"Axis">(), axis.get()) < 0) return nullptr;
    Ref plane = points_of(c, self, id<"plane">(), {{id<"P1">(), id<"point_1">()}, {id<"P2">(), id<"point_2">()},
                                                   {id<"P3">(), id<"point_3">()}});
    if (!plane || PyDict_SetItem(out.get(), id<"Plane">(), plane.get()) < 0) return nullptr;
    Ref angle(read_attr(self, id<"angle">()));
    if (!angle) return nullptr;
    // The "Beta" entry holds self.angle.angle; a failed read leaves beta null, which turns into a
    // null return through part.
    Ref beta(read_attr(angle.get(), id<"angle">()));
    Ref part = beta ? mapping({{id<"Beta">(), beta.get()}}) : Ref();
    if (!part || PyDict_SetItem(out.get(), id<"Beta">(), part.get()) < 0) return nullptr;
    return out.release();
}

// Every part defaults to none, which data_init replaces with a placeholder; the trailing names are
// the five attributes that data_init stores.
const ClassDecl ReferenceData{"_ReferenceData", nullptr, nullptr, {
    Def{"__init__", {{"point", "_ReferencePoint", none}, {"vector", "_ReferenceVector", none},
                     {"axis", "_ReferenceAxis", none}, {"plane", "_ReferencePlane", none},
                     {"angle", "_ReferenceAngle", none}},
        nullptr, nullptr, Deco::None, data_init},
    Def{"serialize", {}, "dict", nullptr, Deco::None, data_serialize},
}, {"angle", "axis", "plane", "point", "vector"}};

}  // namespace

// Object comes before Reference, and Reference before its five kinds, with _ReferenceData last;
// creation_order keeps this order.
const Group reference_classes{&Object,          &Reference,      &ReferencePoint, &ReferenceVector,
                              &ReferenceAxis,   &ReferencePlane, &ReferenceAngle, &ReferenceData};

}  // namespace pelvor
