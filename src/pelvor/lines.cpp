// The line interface: lines between nodes, beams, splits and local z references.
#include "classes.hpp"
#include "bodies.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

PyObject* lines_init(Call& c) {
    if (super_init(c, nullptr, 0) < 0) return nullptr;
    Ref members(PyDict_New());
    if (!members || store_attr(c.self(), id<"_members">(), members.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// (0.0, 0.0, 0.0)
Ref float_tuple() {
    PyObject* z = float_zero();
    return z ? Ref(PyTuple_Pack(3, z, z, z)) : Ref();
}

// The fixed ellipse part: _Point3D(0, 0, 0) records, float zeros in the numbers.
Ref ellipse_arc(Call& c) {
    PyObject* f = float_zero();
    Ref center = zero_point_record(c, false);
    Ref normal = center ? zero_point_record(c, false) : Ref();
    if (!normal || !f) return Ref();
    return mapping({{id<"Center">(), center.get()}, {id<"NormalVector">(), normal.get()}, {id<"Alfa">(), f},
                    {id<"Ratio">(), f}, {id<"StartAlfa">(), f}, {id<"EndAlfa">(), f}});
}

// The arc record of a CircleArc, as its _serialize() writes it.
Ref arc_record_of(Call& c, PyObject* arc) {
    Ref center_record = point_record_of_attr(c, arc, id<"center">());
    if (!center_record) return Ref();
    Ref normal_record = point_record_of_attr(c, arc, id<"normal_vector">());
    if (!normal_record) return Ref();
    Ref alpha(read_attr(arc, id<"alpha">()));
    if (!alpha) return Ref();
    return mapping({{id<"Center">(), center_record.get()}, {id<"NormalVector">(), normal_record.get()},
                    {id<"Alfa">(), alpha.get()}});
}

// The "Add" parameters from the ids and the arc record.
PyObject* record_line(Call& c, PyObject* start, PyObject* end, PyObject* start_id, PyObject* end_id,
                      PyObject* geom_value, PyObject* arc_record) {
    Ref ellipse = ellipse_arc(c);
    Ref geom_data = ellipse ? mapping({{id<"CircleArc">(), arc_record}, {id<"EllipseArc">(), ellipse.get()}}) : Ref();
    Ref params = geom_data ? mapping({{id<"StartNode">(), start_id}, {id<"EndNode">(), end_id},
                                      {id<"GeomType">(), geom_value}, {id<"GeomData">(), geom_data.get()}})
                           : Ref();
    if (!params || record(c, id<"Add">(), params.get()) < 0) return nullptr;
    // Line(len(self._objects) + 1, self, start_node, end_node)
    return new_handle(c, "Line", {c.self(), start, end});
}

// (0.0, 0.0, 0.0), the one tuple the default arc is given for its center and its
// normal vector, as a constant of compiled code is (kept for the process).
PyObject* zero_tuple() {
    static PyObject* t = nullptr;
    if (!t) t = float_tuple().release();
    return t;
}

// (Once that class was let go at the interpreter's end, the one bound now makes it.)
[[gnu::cold, gnu::noinline]] Ref default_arc_of_bound_class(Call& c, PyObject* zero) {
    Ref cls = global(c, {"CircleArc"});
    PyObject* a[] = {zero, zero, float_zero()};
    return cls ? Ref(PyObject_Vectorcall(cls.get(), a, 3, nullptr)) : Ref();
}

// The default arc `CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0)` made before the
// ids were read, while CircleArc was as set up: its constructor stored the three
// arguments in the new arc's own attributes and ran nothing else, so the arc is made
// now as that constructor left it, whatever reading the ids did to the class since.
Ref default_arc_as_made(Call& c) {
    PyObject* zero = zero_tuple();
    if (!zero || !float_zero()) return Ref();
    if (fast::released) return default_arc_of_bound_class(c, zero);
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(fast::classes.CircleArc);
    Ref empty(PyTuple_New(0));
    Ref arc(empty ? tp->tp_new(tp, empty.get(), nullptr) : nullptr);
    if (!arc) return Ref();
    Ref own(PyObject_GenericGetDict(arc.get(), nullptr));
    if (!own || PyDict_SetItem(own.get(), id<"center">(), zero) < 0 ||
        PyDict_SetItem(own.get(), id<"normal_vector">(), zero) < 0 ||
        PyDict_SetItem(own.get(), id<"alpha">(), float_zero()) < 0)
        return Ref();
    return arc;
}

// arc._serialize()
Ref serialized(PyObject* arc) {
    return Ref(PyObject_VectorcallMethod(id<"_serialize">(), &arc, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// The geometry type value and the arc record, looked up and called: what
// create writes once reading the ids changed the module. The arc was chosen
// before them, with the module as set up: the given CircleArc (true, as its
// class was), or for None the default arc, made then by the class as set up.
int geom_and_arc_looked_up(Call& c, PyObject* given, Ref& geom_value, Ref& arc_record) {
    int has_arc = PyObject_IsTrue(given);  // the geometry type's own test, after the ids
    if (has_arc < 0) return -1;
    Ref geom_type = global(c, {"Line", "_GeomType", has_arc ? "CIRCLE_ARC" : "STRAIGHT_LINE"});
    geom_value = Ref(geom_type ? enum_value(geom_type.get()) : nullptr);
    if (!geom_value) return -1;
    Ref arc = given == Py_None ? default_arc_as_made(c) : Ref::borrow(given);
    if (!arc) return -1;
    arc_record = serialized(arc.get());
    return arc_record ? 0 : -1;
}

// Whether CircleArc (called for the default arc, its `_serialize` read) and _Point3D
// (its from_tuple called by `_serialize`) are as set up.
bool arcs_as_set_up() {
    return fast::holds(fast::classes.CircleArc, true) && fast::holds(fast::classes.Point3D, true);
}

// While the module is as set up, an arc that is None or a CircleArc is written in place;
// for None the default arc counts as made before the ids, by the class as set up.
// Reading the ids may run code that changes the module, the arc's class or the arc:
// whether its record is written in place is decided again after them, once its
// `_serialize` is looked up.
PyObject* line_create_in_place(Call& c, PyObject* start, PyObject* end, PyObject* given) {
    Ref start_id = id_of(start);
    if (!start_id) return nullptr;
    Ref end_id = id_of(end);
    if (!end_id) return nullptr;
    Ref geom, arc_record;
    if (!arcs_as_set_up()) {
        // Reading an id changed the module: the rest is looked up, in the order create reads it.
        if (geom_and_arc_looked_up(c, given, geom, arc_record) < 0) return nullptr;
        return record_line(c, start, end, start_id.get(), end_id.get(), geom.get(), arc_record.get());
    }
    // `circle_arc` is None or was an instance of CircleArc as set up; its truth is read
    // again, as the statement reads it (the ids may have given it another class).
    int has_arc = given == Py_None ? 0 : PyObject_IsTrue(given);
    if (has_arc < 0) return nullptr;
    Ref geom_type = global(c, {"Line", "_GeomType", has_arc ? "CIRCLE_ARC" : "STRAIGHT_LINE"});
    geom = Ref(geom_type ? enum_value(geom_type.get()) : nullptr);
    if (!geom) return nullptr;
    if (given == Py_None) {
        if (arcs_as_set_up()) {
            // The default arc's record, as CircleArc((0, 0, 0), (0, 0, 0), 0)._serialize() writes it.
            Ref center = float_point(), normal = float_point();
            if (!center || !normal) return nullptr;
            arc_record = mapping({{id<"Center">(), center.get()}, {id<"NormalVector">(), normal.get()},
                                  {id<"Alfa">(), float_zero()}});
        } else {
            // The default arc made before the ids, serialised by whatever it has now.
            Ref arc = default_arc_as_made(c);
            arc_record = arc ? serialized(arc.get()) : Ref();
        }
    } else {
        // arc._serialize, looked up once as the statement looks it up; the class's own
        // is written in place while the classes are as set up after that look-up.
        Ref serialize(PyObject_GetAttr(given, id<"_serialize">()));
        if (!serialize) return nullptr;
        Ref own_ref = fast::released ? Ref()
                                     : rt::type_lookup(reinterpret_cast<PyTypeObject*>(fast::classes.CircleArc),
                                                       id<"_serialize">());
        PyObject* own = own_ref.get();
        const bool in_place = arcs_as_set_up() && Py_TYPE(given) == reinterpret_cast<PyTypeObject*>(fast::classes.CircleArc) &&
                              PyMethod_Check(serialize.get()) && PyMethod_GET_SELF(serialize.get()) == given &&
                              own && PyMethod_GET_FUNCTION(serialize.get()) == own;
        arc_record = in_place ? arc_record_of(c, given) : Ref(PyObject_CallNoArgs(serialize.get()));
    }
    if (!arc_record) return nullptr;
    return record_line(c, start, end, start_id.get(), end_id.get(), geom.get(), arc_record.get());
}

PyObject* line_create(Call& c) {
    PyObject* start = c.a[1];
    PyObject* end = c.a[2];
    PyObject* given = c.a[3];
    // None or a CircleArc as set up: nothing of the arc itself is read before the ids.
    if (arcs_as_set_up() &&
        (given == Py_None || Py_TYPE(given) == reinterpret_cast<PyTypeObject*>(fast::classes.CircleArc)))
        return line_create_in_place(c, start, end, given);
    int has_arc = PyObject_IsTrue(given);
    if (has_arc < 0) return nullptr;
    Ref arc;
    if (has_arc) {
        arc = Ref::borrow(given);
    } else {
        arc = make(c, "CircleArc", {zero_tuple(), zero_tuple(), float_zero()});
        if (!arc) return nullptr;
    }
    Ref start_id = id_of(start);
    if (!start_id) return nullptr;
    Ref end_id = id_of(end);
    if (!end_id) return nullptr;
    has_arc = PyObject_IsTrue(given);
    if (has_arc < 0) return nullptr;
    Ref geom_type = global(c, {"Line", "_GeomType", has_arc ? "CIRCLE_ARC" : "STRAIGHT_LINE"});
    Ref geom_value(geom_type ? enum_value(geom_type.get()) : nullptr);
    if (!geom_value) return nullptr;
    Ref arc_record = serialized(arc.get());
    if (!arc_record) return nullptr;
    return record_line(c, start, end, start_id.get(), end_id.get(), geom_value.get(), arc_record.get());
}

// Member(line, beam), done in place while Member is as set up: the instance made, then
// `line.id` read (which may run code), then the attributes stored as the statements
// store them, through whatever the class has by then.
Ref member_in_place(PyObject* line, PyObject* beam) {
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(fast::classes.Member);
    Ref empty(PyTuple_New(0));
    Ref member(empty ? tp->tp_new(tp, empty.get(), nullptr) : nullptr);
    if (!member) return Ref();
    Ref line_id = id_of(line);
    if (!line_id || PyObject_SetAttr(member.get(), id<"_id">(), line_id.get()) < 0 ||
        PyObject_SetAttr(member.get(), id<"_line">(), line) < 0 ||
        PyObject_SetAttr(member.get(), id<"_type">(), beam) < 0)
        return Ref();
    return member;
}

PyObject* line_define_as_beam(Call& c) {
    PyObject* line = c.a[1];
    PyObject* material = c.a[2];
    PyObject* css_start = c.a[3];
    PyObject* css_end = c.a[4];
    PyObject* reference = c.a[5];
    Ref material_id = id_of(material);
    if (!material_id) return nullptr;
    Ref start_id = id_of(css_start);
    if (!start_id) return nullptr;
    int has_end = PyObject_IsTrue(css_end);
    if (has_end < 0) return nullptr;
    Ref end_id = id_of(has_end ? css_end : css_start);
    if (!end_id) return nullptr;
    Ref start_ecc = zero_point_record(c, true);
    Ref end_ecc = start_ecc ? zero_point_record(c, true) : Ref();
    if (!end_ecc) return nullptr;
    Ref line_id = id_of(line);
    if (!line_id) return nullptr;
    Ref params = mapping({{id<"MaterialIndex">(), material_id.get()}, {id<"StartCrossSectionIndex">(), start_id.get()},
                          {id<"EndCrossSectionIndex">(), end_id.get()}, {id<"StartEccentricity">(), start_ecc.get()},
                          {id<"EndEccentricity">(), end_ecc.get()}, {id<"LineIndex">(), line_id.get()}});
    if (!params) return nullptr;
    int has_reference = PyObject_IsTrue(reference);
    if (has_reference < 0) return nullptr;
    if (has_reference) {
        PyObject* a[] = {c.self(), line, reference};
        Ref r(PyObject_VectorcallMethod(id<"_set_reference">(), a, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        if (!r) return nullptr;
    }
    if (record(c, id<"DefineAsBeam">(), params.get()) < 0) return nullptr;
    // Member(line, Member._Type.BEAM): the class and the type read first, as the call
    // statement reads them; the class's own constructor run in place when it is as set up.
    Ref member;
    HandleClass cls{Ref(), fast::holds(fast::classes.Member, true)};
    cls.type = cls.kept ? Ref::borrow(fast::classes.Member) : global(c, {"Member"});
    if (!cls.type) return nullptr;
    Ref beam = global(c, {"Member", "_Type", "BEAM"});
    if (!beam) return nullptr;
    if (cls.kept && fast::holds(fast::classes.Member, true)) {
        member = member_in_place(line, beam.get());
    } else {
        PyObject* a[] = {line, beam.get()};
        member = construct_with(HandleClass{Ref::borrow(cls.type.get()), false}, a, 2);
    }
    if (!member) return nullptr;
    Ref members(read_attr(c.self(), id<"_members">()));
    if (!members) return nullptr;
    Ref key = id_of(line);
    if (!key || PyObject_SetItem(members.get(), key.get(), member.get()) < 0) return nullptr;
    return member.release();
}

PyObject* line_split_by_number(Call& c) {
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    Ref line_id = id_of(c.a[1]);
    if (!line_id) return nullptr;
    Ref params = mapping({{id<"N">(), c.a[2]}, {id<"LineIndex">(), line_id.get()}});
    if (!params || finish_record(c, r, id<"SplitByN">(), params.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* line_set_reference(Call& c) {
    PyObject* line = c.a[1];
    PyObject* reference = c.a[2];
    int ok = isinstance_of<"_ReferenceVector">(c, reference);
    if (ok < 0) return nullptr;
    if (!ok) return model_error(c, "reference must be of type 'vector'"), nullptr;
    // self._instructions.add_property("Reference", {...}): the method read before the ids.
    Ref list(read_attr(c.self(), id<"_instructions">()));
    Ref add_property(list ? PyObject_GetAttr(list.get(), id<"add_property">()) : nullptr);
    if (!add_property) return nullptr;
    Ref reference_id = id_of(reference);
    if (!reference_id) return nullptr;
    Ref line_id = id_of(line);
    if (!line_id) return nullptr;
    Ref params = mapping({{id<"ReferenceIndex">(), reference_id.get()}, {id<"LineIndex">(), line_id.get()}});
    if (!params) return nullptr;
    PyObject* a[] = {id<"Reference">(), params.get()};
    Ref done(PyObject_Vectorcall(add_property.get(), a, 2, nullptr));
    if (!done) return nullptr;
    Py_RETURN_NONE;
}

const ClassDecl LineInterface{"LineInterface", "_Interface", interface_doc("lines"),
    with_container("Line", {
        [] {
            Def d{"__init__", {}, "None", nullptr, Deco::None, lines_init};
            d.calls_super = true;
            return d;
        }(),
        Def{"create", {{"start_node", "Node"}, {"end_node", "Node"}, {"circle_arc", "CircleArc", none}}, "Line",
            method_doc("Create a line between two nodes.",
                       {":param start_node: start node of the line.", ":param end_node: end node of the line.",
                        ":param circle_arc: circular arc between the nodes (default: straight line)."}),
            Deco::None, line_create},
        Def{"define_as_beam",
            {{"line", "Line"}, {"material", "Material"}, {"css_start", "CrossSection"},
             {"css_end", "CrossSection", none}, {"local_z_reference", "Reference", none, KwOnly}},
            "Member",
            method_doc("Define a line as beam.",
                       {":param line: line to define as beam.", ":param material: material of the beam.",
                        ":param css_start: cross-section at the start of the beam.",
                        ":param css_end: cross-section at the end of the beam (default: same as css_start).",
                        ":param local_z_reference: local z reference, must be of type 'vector' "
                        "(default: automatic)."}),
            Deco::None, line_define_as_beam},
        Def{"split_by_number", {{"line", "Line"}, {"n", "int"}}, "None",
            method_doc("Split a line into n equal parts.",
                       {":param line: line to split.", ":param n: number of parts after the split."}),
            Deco::None, line_split_by_number},
        Def{"_set_reference", {{"line", "Line"}, {"reference", "Reference"}}, "None", nullptr, Deco::None,
            line_set_reference},
    }), {"_members"}};

}  // namespace

const Group line_interface_classes{&LineInterface};

}  // namespace pelvor
