// Hinges and planes.
#include "classes.hpp"

namespace struva {



namespace {

// ----- hinges on beams ---------------------------------------------------------

// Stores the beam and the position, then the six freedoms and the six stiffnesses as two lists.
PyObject* hinge_on_beam_init(Call& c) {
    // store_params fills only the parameters that name an attribute, here _beam and position; the
    // twelve freedom and stiffness arguments reach the instance only through the two lists below.
    if (call_super_args(c) < 0 || store_params(c) < 0) return nullptr;
    // The order is ux, uy, uz, fix, fiy, fiz, which is the order the freedom property reads as
    // items 0 to 5.
    Ref freedom(list_of({c.arg<"freedom_ux">(), c.arg<"freedom_uy">(), c.arg<"freedom_uz">(), c.arg<"freedom_fix">(),
                         c.arg<"freedom_fiy">(), c.arg<"freedom_fiz">()}));
    // A failed list build short-circuits before set_attr, and a failure returns nullptr with the
    // error set.
    if (!freedom || set_attr(c, id<"_freedom">(), freedom.get()) < 0) return nullptr;
    Ref stiffness(list_of({c.arg<"stiffness_ux">(), c.arg<"stiffness_uy">(), c.arg<"stiffness_uz">(),
                           c.arg<"stiffness_fix">(), c.arg<"stiffness_fiy">(), c.arg<"stiffness_fiz">()}));
    if (!stiffness || set_attr(c, id<"_stiffness">(), stiffness.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// The keys of the table, then "freedom" (the six values) and "stiffness" (the stored list itself).
PyObject* hinge_on_beam_write(Call& c) {
    // write_keys yields the beam and position keys from the table; freedom and stiffness are added
    // after them.
    Ref out(write_keys(c));
    if (!out) return nullptr;
    // Each freedom is converted through enum_value into a new list, so the stored _freedom list is
    // left unchanged.
    Ref freedoms(PyObject_GetAttr(c.self(), id<"_freedom">()));
    if (!freedoms) return nullptr;
    Ref values(PyList_New(0));
    Ref it(PyObject_GetIter(freedoms.get()));
    if (!values || !it) return nullptr;
    while (PyObject* item = PyIter_Next(it.get())) {
        // hold owns the new reference from PyIter_Next, so it is released on every pass, including
        // an early return.
        Ref hold(item);
        Ref v(enum_value(item));
        if (!v || PyList_Append(values.get(), v.get()) < 0) return nullptr;
    }
    // PyIter_Next returns null both at the end and on error; PyErr_Occurred tells the two apart.
    if (PyErr_Occurred() || PyDict_SetItem(out.get(), id<"freedom">(), values.get()) < 0) return nullptr;
    Ref stiffness(PyObject_GetAttr(c.self(), id<"_stiffness">()));
    // Unlike the freedoms, the stiffnesses get no conversion.
    if (!stiffness || PyDict_SetItem(out.get(), id<"stiffness">(), stiffness.get()) < 0) return nullptr;
    return out.release();
}

// ----- hinges on planes --------------------------------------------------------

int hinge_on_plane_check(Call& c) {
    // The edge is validated first, so a bad edge raises before c_def is examined.
    if (plane_edge::check(c, c.arg<"edge">()) < 0) return -1;
    Ref absolute = global(c, {"HingeOnPlane", "CDef", "ABSOLUTE"});
    if (!absolute) return -1;
    PyObject* c_def = c.arg<"c_def">();
    // Only an ABSOLUTE c_def needs both positions. For example, ABSOLUTE with position_x1=0.5 and
    // position_x2=None raises; RELATIVE or None passes, and 0.0 counts as set.
    int eq = equals(c_def, absolute.get());
    if (eq < 0) return -1;
    if (eq && (c.arg<"position_x1">() == Py_None || c.arg<"position_x2">() == Py_None))
        return value_error_with("position_x1 and position_x2 must be set if c_def = ", c_def);
    return 0;
}

// "edge" first, then the keys of the table.
PyObject* write_edge_then_keys(Call& c) {
    // The edge is computed before the dict, so "edge" is inserted first and leads the output,
    // because dicts keep insertion order.
    Ref edge(plane_edge::written(c));
    if (!edge) return nullptr;
    Ref out(new_dict(key_count(c) + 4));
    // Short-circuiting stops at the first failed step, and the partly filled dict is released
    // through Ref.
    if (!out || PyDict_SetItem(out.get(), id<"edge">(), edge.get()) < 0 || write_keys_to(c, out.get()) < 0)
        return nullptr;
    return out.release();
}

// ----- planes ------------------------------------------------------------------

int plane_check(Call& c) {
    // A given orthotropy passes without even looking up the enum; for example,
    // fem_model=ORTHOTROPIC with orthotropy=None raises, while ISOTROPIC does not.
    if (c.arg<"orthotropy">() != Py_None) return 0;
    Ref orthotropic = global(c, {"Plane", "FEMModel", "ORTHOTROPIC"});
    if (!orthotropic) return -1;
    PyObject* fem_model = c.arg<"fem_model">();
    int eq = equals(fem_model, orthotropic.get());
    if (eq < 0) return -1;
    return eq ? value_error_with("orthotropy must be defined when fem_model = ", fem_model) : 0;
}

// The node list as given when it is true, else a new empty list.
int store_nodes(Call& c, PyObject* attr, PyObject* nodes) {
    // PyList_New(0) runs on each call, so planes given no nodes each get their own empty list.
    int given = PyObject_IsTrue(nodes);
    if (given < 0) return -1;
    Ref value(given ? Py_NewRef(nodes) : PyList_New(0));
    return value ? set_attr(c, attr, value.get()) : -1;
}

PyObject* plane_init(Call& c) {
    // The base constructor runs first, then plane_check, so an invalid FEM setup stores nothing.
    if (call_super_args(c) < 0 || plane_check(c) < 0) return nullptr;
    // Each pair is (attribute, parameter). The storing order, including the two node lists between
    // the groups, matches the attribute list after Plane's members.
    if (store_in_order(c, {
            {id<"_layer">(), id<"layer">()},
            {id<"material">(), id<"material">()},
            {id<"plane_type">(), id<"plane_type">()},
            {id<"thickness">(), id<"thickness">()},
        }) < 0 ||
        store_nodes(c, id<"_corner_nodes">(), c.arg<"corner_nodes">()) < 0 ||
        store_nodes(c, id<"_internal_nodes">(), c.arg<"internal_nodes">()) < 0 ||
        store_in_order(c, {
            {id<"_swap_orientation">(), id<"swap_orientation">()},
            {id<"_lcs_rotation">(), id<"lcs_rotation">()},
            {id<"_fem_model">(), id<"fem_model">()},
            {id<"_orthotropy">(), id<"orthotropy">()},
            {id<"_center_node">(), id<"center_node">()},
            {id<"_vertex_node">(), id<"vertex_node">()},
            {id<"_axis">(), id<"axis">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// The helper attaches a custom body to an init built from the docstring and parameters.
Def custom_init(const char* doc, std::vector<Param> params, BodyFn body) {
    Def d = init(doc, std::move(params));
    d.body = body;
    return d;
}

// The parameter is keyword-only with the none default; Plane declares eleven of these.
Param kw(const char* n, const char* ann) { return {n, ann, none, KwOnly}; }

}  // namespace

// _freedom and _stiffness are listed after the members because the body sets them, not
// store_params. The freedoms default to Freedom.FREE and the stiffnesses to 0.
const ClassDecl HingeOnBeam{"HingeOnBeam", "StruvaObject", nullptr, {
    EnumDecl{"Position", {{"BEGIN", 0}, {"END", 1}, {"BOTH", 2}}},
    Freedom(freedom_doc()),
    by_keyword(custom_init(notice_stop("create_hinge_on_beam"), {
        object_id,
        name,
        {"beam", "Beam", required, Pos, "_beam"},
        {"position", "Position", required, Pos, "position"},
        {"freedom_ux", "Freedom", computed("Freedom.FREE")},
        {"freedom_uy", "Freedom", computed("Freedom.FREE")},
        {"freedom_uz", "Freedom", computed("Freedom.FREE")},
        {"freedom_fix", "Freedom", computed("Freedom.FREE")},
        {"freedom_fiy", "Freedom", computed("Freedom.FREE")},
        {"freedom_fiz", "Freedom", computed("Freedom.FREE")},
        {"stiffness_ux", "float", integer(0)},
        {"stiffness_uy", "float", integer(0)},
        {"stiffness_uz", "float", integer(0)},
        {"stiffness_fix", "float", integer(0)},
        {"stiffness_fiy", "float", integer(0)},
        {"stiffness_fiz", "float", integer(0)},
    }, hinge_on_beam_init)),
    prop("beam", "Beam", "_beam"),
    // A new tuple of items 0 to 5 of the stored list, each read as `items[i]`
    // (a mapping is asked for the keys 0 to 5), made once all six are read.
    py_prop("freedom",
            "Tuple['HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', "
            "'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom']",
            "def freedom(self):\n"
            "    items = self._freedom\n"
            "    return (items[0], items[1], items[2], items[3], items[4], items[5])\n",
            " ux, uy, uz, fix, fiy, fiz "),
    py_prop("stiffness", "Tuple[float, float, float, float, float, float]",
            "def stiffness(self):\n"
            "    items = self._stiffness\n"
            "    return (items[0], items[1], items[2], items[3], items[4], items[5])\n",
            " ux, uy, uz, fix, fiy, fiz "),
    [] {
        // The table holds only beam and position; hinge_on_beam_write replaces the body and
        // appends freedom and stiffness after them.
        Def d = writer({
            {"beam", "_beam", Always, Id},
            {"position", "position", Always, Value},
        });
        d.body = hinge_on_beam_write;
        return d;
    }(),
}, {"_freedom", "_stiffness"}};

// The edge parameter may be a (plane, n) pair or an InternalEdge; hinge_on_plane_check validates
// it before the CDef rule.
const ClassDecl HingeOnPlane{"HingeOnPlane", "StruvaObject", nullptr, {
    CDef(enum_doc({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the plane edge"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    })),
    Freedom(freedom_doc()),
    Origin(enum_doc({
        {"FROM_START", "position is measured from the beginning of the plane edge"},
        {"FROM_END", "position is measured from the end of the plane edge"},
    })),
    // The four freedoms are stored before the four stiffnesses, although the parameters pair them.
    stored_first({"edge", "ux", "uy", "uz", "fix"}, by_keyword(init(notice_stop("create_hinge_on_plane"), {
        object_id,
        name,
        {"edge", "Union[Tuple['Plane', int], 'InternalEdge']", required, Pos, "_edge"},
        opt("ux", "Freedom", "_ux"),
        opt("stiffness_ux", "float", "_stiffness_ux"),
        opt("uy", "Freedom", "_uy"),
        opt("stiffness_uy", "float", "_stiffness_uy"),
        opt("uz", "Freedom", "_uz"),
        opt("stiffness_uz", "float", "_stiffness_uz"),
        opt("fix", "Freedom", "_fix"),
        opt("stiffness_fix", "float", "_stiffness_fix"),
        opt("c_def", "CDef", "_c_def"),
        opt("position_x1", "float", "_position_x1"),
        opt("position_x2", "float", "_position_x2"),
        opt("origin", "Origin", "_origin"),
    }, nullptr, hinge_on_plane_check))),
    prop_fn("plane", "'Plane'", plane_edge::plane),
    [] {
        // The table has no edge entry, because write_edge_then_keys puts "edge" first and then
        // writes these keys.
        Def d = writer({
            {"ux", "_ux", IfNotNone, Value},
            {"stiffness_ux", "_stiffness_ux", IfNotNone},
            {"uy", "_uy", IfNotNone, Value},
            {"stiffness_uy", "_stiffness_uy", IfNotNone},
            {"uz", "_uz", IfNotNone, Value},
            {"stiffness_uz", "_stiffness_uz", IfNotNone},
            {"fix", "_fix", IfNotNone, Value},
            {"stiffness_fix", "_stiffness_fix", IfNotNone},
            {"c_def", "_c_def", IfNotNone, Value},
            {"position_x1", "_position_x1", IfNotNone},
            {"position_x2", "_position_x2", IfNotNone},
            {"origin", "_origin", IfNotNone, Value},
        });
        d.body = write_edge_then_keys;
        return d;
    }(),
}};

// The Type enum's last doc entry has no name, which continues the SHELL text on a new line.
const ClassDecl Plane{"Plane", "StruvaObject", nullptr, {
    EnumDecl{"FEMModel", {{"ISOTROPIC", 0}, {"ORTHOTROPIC", 1}}},
    EnumDecl{"Type", {{"PLATE", 0}, {"WALL", 1}, {"SHELL", 2}}, enum_doc({
        {"PLATE", "A standard plate is a planar 2D member with an arbitrary number of edges that may be straight or "
                  "curved."},
        {"WALL", "A wall is a vertical 2D member whose base is either straight or curved."},
        {"SHELL", "Shells are defined by border lines (i.e. border curves). The shape of the shell can be defined"},
        {nullptr, "by four, three or two curves / straight lines."},
    })},
    custom_init(notice_text("\n        Do not use this __init__ directly, but create the object by "
                            ":meth:`~.struva.Model.create_plane` or\n"
                            "        :meth:`~.struva.Model.create_circular_plane`\n        "), {
        object_id,
        name,
        {"thickness", "float"},
        {"material", "Material"},
        kw("plane_type", "Type"),
        kw("layer", "Layer"),
        kw("corner_nodes", "List[Node]"),
        kw("internal_nodes", "List[Node]"),
        kw("swap_orientation", "bool"),
        kw("lcs_rotation", "float"),
        kw("fem_model", "FEMModel"),
        kw("orthotropy", "'Orthotropy'"),
        kw("center_node", "Node"),
        kw("vertex_node", "Node"),
        kw("axis", "Tuple[float, float, float]"),
    }, plane_init),
    list_prop("corner_nodes", "List[Node]", "_corner_nodes"),
    list_prop("internal_nodes", "List[Node]", "_internal_nodes"),
    // The stored values, False and 0.0 when they are false.
    py_prop("swap_orientation", "bool",
            "def swap_orientation(self):\n"
            "    return self._swap_orientation or False\n"),
    py_prop("lcs_rotation", "float",
            "def lcs_rotation(self):\n"
            "    return self._lcs_rotation or 0.0\n"),
    writer({
        {"material", "material"},
        {"thickness", "thickness"},
        {"corner_nodes", "_corner_nodes", Always, Ids},
        {"internal_nodes", "_internal_nodes", Always, Ids},
        {"layer", "_layer", IfNotNone, Id},
        {"plane_type", "plane_type", IfNotNone, Value},
        {"swap_orientation", "_swap_orientation", IfNotNone},
        {"lcs_rotation", "_lcs_rotation", IfNotNone},
        {"fem_model", "_fem_model", IfNotNone, Value},
        {"orthotropy", "_orthotropy", IfNotNone, Id},
        {"center_node", "_center_node", IfNotNone, Id},
        {"vertex_node", "_vertex_node", IfNotNone, Id},
        {"axis", "_axis", IfNotNone, ListCopy},
    }),
}, {
    "_layer", "material", "plane_type", "thickness", "_corner_nodes", "_internal_nodes", "_swap_orientation",
    "_lcs_rotation", "_fem_model", "_orthotropy", "_center_node", "_vertex_node", "_axis"
}};

// The group lists the three declarations of this file.
const Group hinges_planes_classes{&HingeOnBeam, &HingeOnPlane, &Plane};

}  // namespace struva
