// Creation of nodes, beams and beam attachments, planes, slabs, edges and strips.
#include "creation.hpp"
#include "road.hpp"
#include "../runtime/lookup.hpp"
#include <tuple>

namespace struva_model {

namespace {

// Each Creation holds a display name, the model list it is tied to, the checks its arguments must
// pass, and the constructor arguments in order. A node has no checks, and create_node declares
// name as required, so no default-name prefix follows.
const Creation node{
    "Node", Nodes,
    {},
    {new_id(), name_arg(), p("x"), p("y"), p("z")},
};

// Begin node, end node and cross-section must each be found in their model list, and each
// requirement carries the message raised when it is not; layer is marked IfGiven. "B" matches the
// create_beam docstring's default name 'B{i}'. Every name read through p or a requirement is a
// parameter that members_creators declares for create_beam.
const Creation beam{
    "Beam", Beams,
    {
        {"begin_node", Nodes, "Begin node not defined in current model"},
        {"end_node", Nodes, "End node not defined in current model"},
        {"cross_section", CrossSections, "Cross-section not defined in current model"},
        {"layer", Layers, "Layer not defined in current model", IfGiven},
    },
    {new_id(), name_arg(), p("begin_node"), p("end_node"), p("cross_section"), p("ez"), p("lcs_rotation"),
     p("layer")},
    "B",
};

// Both beams are checked against Beams, in order, so a missing beam_1 is reported before beam_2 is
// looked at; "CL" matches the default 'CL{i}'.
const Creation cross_link{
    "CrossLink", CrossLinks,
    {
        {"beam_1", Beams, "Beam 1 not defined in current model"},
        {"beam_2", Beams, "Beam 2 not defined in current model"},
    },
    {new_id(), name_arg(), p("beam_1"), p("beam_2")},
    "CL",
};

// The spans entry is marked Each, and its message speaks of one or more spans. There is no name
// prefix, since create_arbitrary_profile declares name as required.
const Creation arbitrary_profile{
    "ArbitraryProfile", ArbitraryProfiles,
    {
        {"beam", Beams, "Beam not defined in current model"},
        {"cross_section", CrossSections, "Cross-section not defined in current model"},
        {"spans", ArbitraryProfileSpans, "One or more spans not defined in current model", Each},
    },
    {new_id(), name_arg(), p("beam"), p("c_def"), p("cross_section"), p("spans")},
};

// After the beam and position come the six freedoms (ux, uy, uz, fix, fiy, fiz) and then the six
// stiffnesses in the same order. Their defaults are declared in members_creators, so the two lists
// must be kept in step.
const Creation hinge_on_beam{
    "HingeOnBeam", HingesOnBeam,
    {{"beam", Beams, "Beam not defined in current model"}},
    {new_id(), name_arg(), p("beam"), p("position"), p("freedom_ux"), p("freedom_uy"), p("freedom_uz"),
     p("freedom_fix"), p("freedom_fiy"), p("freedom_fiz"), p("stiffness_ux"), p("stiffness_uy"), p("stiffness_uz"),
     p("stiffness_fix"), p("stiffness_fiy"), p("stiffness_fiz")},
    "H",
};

// Only the beam is checked; position_x, origin, repeat and delta_x go to the constructor
// unchecked, and name is a required parameter, so no prefix is given.
const Creation section_on_beam{
    "SectionOnBeam", SectionsOnBeam,
    {{"beam", Beams, "Beam not defined in current model"}},
    {new_id(), name_arg(), p("beam"), p("c_def"), p("position_x"), p("origin"), p("repeat"), p("delta_x")},
};

// No model checks: both points and the cut direction are coordinate tuples, not model objects.
// name is a required keyword, yet the docstring gives 'SE{i}' for None, which matches the "SE"
// prefix.
const Creation section_on_plane{
    "SectionOnPlane", SectionsOnPlane,
    {},
    {new_id(), name_arg(), p("point_1"), p("point_2"), p("draw"), p("direction_of_cut")},
    "SE",
};

// Master and slave node are checked against Nodes; the two hinge flags go to the constructor as
// given.
const Creation rigid_arm{
    "RigidArm", RigidArms,
    {
        {"master_node", Nodes, "Master node not defined in current model"},
        {"slave_node", Nodes, "Slave node not defined in current model"},
    },
    {new_id(), name_arg(), p("master_node"), p("slave_node"), p("hinge_on_master"), p("hinge_on_slave")},
};

// The constructor gets id, name, thickness and material by position and the rest by keyword.
// create_circular_plane builds the same split by hand, with four positional values followed by
// keywords. internal_nodes is passed through list_if_given, and corner_nodes is checked with Each.
const Creation plane{
    "Plane", Planes,
    {
        {"internal_nodes", Nodes, nullptr, Truth},  // the internal-node list is taken first
        {"corner_nodes", Nodes, "One or more corner nodes not defined in current model", Each},
        {"internal_nodes", Nodes, "One or more internal nodes not defined in current model", EachIfGiven},
        {"layer", Layers, "Layer not defined in current model", IfGiven},
        {"orthotropy", OrthotropyObjects, "Orthotropy not defined in current model", IfGiven},
    },
    {new_id(), name_arg(), p("thickness"), p("material"), kw("plane_type"), kw("corner_nodes"), kw("layer"),
     kw("internal_nodes", list_if_given("internal_nodes")), kw("swap_orientation"), kw("lcs_rotation"),
     kw("fem_model"), kw("orthotropy")},
    "S",
};

// Both the plane and every corner node must be in the model. Name is required, so there is no
// prefix.
const Creation open_slab{
    "OpenSlab", OpenSlabs,
    {
        {"plane", Planes, "Plane not defined in current model"},
        {"corner_nodes", Nodes, "One or more corner nodes not defined in current model", Each},
    },
    {new_id(), name_arg(), p("plane"), p("corner_nodes")},
};

// The plane and both nodes are checked in that order; "ES" matches the default 'ES{i}'.
const Creation internal_edge{
    "InternalEdge", InternalEdges,
    {
        {"plane", Planes, "Plane not defined in current model"},
        {"node_1", Nodes, "Node 1 not defined in current model"},
        {"node_2", Nodes, "Node 2 not defined in current model"},
    },
    {new_id(), name_arg(), p("plane"), p("node_1"), p("node_2")},
    "ES",
};

// create_integration_strip declares no name parameter, so with id 3 the strip is named from CM and
// 3, as its docstring's 'CM{i}' says.
const Creation integration_strip{
    "IntegrationStrip", IntegrationStrips,
    {{"plane", Planes, "Plane not defined in current model"}},
    {new_id(), name_arg(), p("plane"), p("point_1"), p("point_2"), p("width")},
    "CM",
    nullptr,
    nullptr,  // no name parameter: always CM and the id
};

// Only the plane is checked. strip_type through direction are keyword-required in
// create_averaging_strip, and name is optional with "RS" as its prefix.
const Creation averaging_strip{
    "AveragingStrip", AveragingStrips,
    {{"plane", Planes, "Plane not defined in current model"}},
    {new_id(), name_arg(), p("plane"), p("strip_type"), p("point_1"), p("width"), p("length"), p("angle"),
     p("direction")},
    "RS",
};

// ----- circular planes ----------------------------------------------------------

Ref vector(PyObject* cls, long x, long y, long z) {
    // Builds cls(x, y, z) from three new Python ints. If any int cannot be made, an empty Ref is
    // returned with the Python error left set, and cls is not called.
    Ref a(PyLong_FromLong(x)), b(PyLong_FromLong(y)), c(PyLong_FromLong(z));
    if (!a || !b || !c) return Ref();
    PyObject* args[] = {a.get(), b.get(), c.get()};
    return Ref(PyObject_Vectorcall(cls, args, 3, nullptr));
}

// (p.x + q.x, p.y + q.y, p.z + q.z); the three sums are made (each may run
// code of the caller's objects) before the tuple that holds them.
Ref shifted(PyObject* p, PyObject* q) {
    // Attributes are read as x, then y, then z, each from p before q. So p.x + q.x is computed
    // before p.y is read, and the first failing read or addition ends the loop with an empty Ref.
    PyObject* names[] = {id<"x">(), id<"y">(), id<"z">()};
    Ref sums[3];
    for (int i = 0; i < 3; ++i) {
        Ref a(read_attr(p, names[i]));
        Ref b(a ? read_attr(q, names[i]) : nullptr);
        sums[i] = b ? Ref(PyNumber_Add(a.get(), b.get())) : Ref();
        if (!sums[i]) return Ref();
    }
    // Example: p at (1, 2, 3) and q holding x=0, y=0, z=5 give the tuple (1, 2, 8). PyTuple_Pack
    // takes its own references, and the Refs in sums drop theirs on return.
    return Ref(PyTuple_Pack(3, sums[0].get(), sums[1].get(), sums[2].get()));
}

// A plane given by its centre node, diameter and axis. Its vertex node, a node
// on the rim, is made through create_node; when the plane is then refused, the
// vertex node is taken out of the nodes again, wherever it stands, so that a
// refused call leaves the model as it was.
PyObject* create_circular_plane(Call& c) {
    PyObject* self = c.self();
    PyObject* center = c.arg<"center_node">();
    PyObject* given_internal = c.arg<"internal_nodes">();
    // PyObject_IsTrue gives -1 on error, 0 or 1. An empty list therefore counts as not given, and
    // a fresh empty list is then used.
    int has_internal = PyObject_IsTrue(given_internal);
    if (has_internal < 0) return nullptr;
    Ref internal(has_internal ? Ref::borrow(given_internal) : Ref(PyList_New(0)));
    if (!internal) return nullptr;
    // Every check runs before any node is made, so a refusal here needs no undoing: centre node
    // first, then internal nodes, then layer and orthotropy.
    if (require(self, Nodes, center, "Center node not defined in current model") < 0) return nullptr;
    // The per-node check runs only for a given list, because the empty list made above has nothing
    // to check.
    if (has_internal &&
        require_each(self, Nodes, internal.get(), "One or more internal nodes not defined in current model") < 0)
        return nullptr;
    // Layer and orthotropy are each checked only when truthy. None or another falsy value is
    // passed on to Plane unchecked.
    for (auto [value, list, message] : {
             std::tuple{c.arg<"layer">(), Layers, "Layer not defined in current model"},
             std::tuple{c.arg<"orthotropy">(), OrthotropyObjects, "Orthotropy not defined in current model"}}) {
        int t = PyObject_IsTrue(value);
        if (t < 0 || (t && require(self, list, value, message) < 0)) return nullptr;
    }
    // Axis point and vertex coordinates. Vector is read at each use, as the text reads it:
    //   axis = Vector(0, 0, 1) | Vector(*tuple(axis)) when isinstance(axis, tuple)
    //   perpendicular = axis.cross(Vector(1, 0, 0))
    //   if perpendicular == Vector(0, 0, 0): perpendicular = Vector(0, 1, 0)
    auto new_vector = [&](long x, long y, long z) -> Ref {
        // Vector is resolved through global on every call, not cached, so each construction sees
        // the current binding of that name.
        Ref Vector = global(c, {"Vector"});
        return Vector ? vector(Vector.get(), x, y, z) : Ref();
    };
    PyObject* axis = c.arg<"axis">();
    Ref A;
    // A missing axis becomes Vector(0, 0, 1). A tuple is unpacked into Vector, and any other
    // object is used as the axis vector unchanged.
    if (axis == Py_None) {
        A = new_vector(0, 0, 1);
    } else {
        int is_tuple = struva::road::isinstance_of(c, axis, "tuple");
        if (is_tuple < 0) return nullptr;
        if (is_tuple) {
            Ref Vector = global(c, {"Vector"});
            // tuple is resolved only after Vector resolved, so a failed Vector lookup is the error
            // reported.
            Ref tuple = Vector ? global(c, {"tuple"}) : Ref();
            Ref items;
            // When the name tuple is still the builtin type, PySequence_Tuple gives the same
            // result without a call. A rebound tuple is called like any function.
            if (tuple && tuple.get() == reinterpret_cast<PyObject*>(&PyTuple_Type))
                items = Ref(PySequence_Tuple(axis));
            else if (tuple)
                items = Ref(PyObject_CallOneArg(tuple.get(), axis));
            // f(*items): a tuple as it is, anything else through its iterator
            if (items && !PyTuple_CheckExact(items.get())) items = Ref(PySequence_Tuple(items.get()));
            // PyObject_Call needs an exact tuple of positional arguments. Example: axis (0, 0, 2)
            // yields Vector(0, 0, 2).
            A = items ? Ref(PyObject_Call(Vector.get(), items.get(), nullptr)) : Ref();
        } else {
            A = Ref::borrow(axis);
        }
    }
    if (!A) return nullptr;
    // The cross method is fetched before Vector(1, 0, 0) is built, the same order as the
    // expression in the comment above.
    Ref cross(PyObject_GetAttr(A.get(), id<"cross">()));
    Ref R = cross ? new_vector(1, 0, 0) : Ref();
    Ref P(R ? PyObject_CallOneArg(cross.get(), R.get()) : nullptr);
    Ref zero(P ? new_vector(0, 0, 0) : Ref());
    // equals returns -1 on error, which also stands in for any earlier step that failed. So the
    // single check on the next line covers cross, Vector and the comparison.
    int parallel = zero ? equals(P.get(), zero.get()) : -1;
    if (parallel < 0) return nullptr;
    // When the cross product equals the zero vector, P is replaced by Vector(0, 1, 0). A failed
    // construction ends the call, since nothing has been added to the model yet.
    if (parallel && !(P = new_vector(0, 1, 0))) return nullptr;
    Ref two(PyLong_FromLong(2));
    // The 2 is made before normalize is called, and it is reused as the divisor on the next line.
    Ref unit(two ? PyObject_CallMethodNoArgs(P.get(), id<"normalize">()) : nullptr);
    // True division keeps half a diameter of 3 at 1.5 instead of rounding it to 1. S is then the
    // unit perpendicular scaled to the radius.
    Ref half(unit ? PyNumber_TrueDivide(c.arg<"diameter">(), two.get()) : nullptr);
    Ref S(half ? PyNumber_Multiply(unit.get(), half.get()) : nullptr);
    // The axis point is the centre plus the axis, read attribute by attribute. Example: centre (1,
    // 1, 0) with axis (0, 0, 1) gives (1, 1, 1).
    Ref axis_point(S ? shifted(center, A.get()) : Ref());
    if (!axis_point) return nullptr;
    // self.create_node(c.name + "_vertex", c.x + radius.x, c.y + radius.y, c.z + radius.z):
    // the method first, then its arguments from left to right.
    Ref create_node(PyObject_GetAttr(self, id<"create_node">()));
    // create_node is looked up on self through normal attribute lookup, so an override on the
    // model's class is the one called.
    Ref center_name(create_node ? read_attr(center, id<"name">()) : nullptr);
    Ref suffix(center_name ? PyUnicode_FromString("_vertex") : nullptr);
    // The vertex name joins the centre node's name with "_vertex", so a centre named N1 gives
    // N1_vertex. A name that cannot be added to a str ends the call here.
    Ref vertex_name(suffix ? PyNumber_Add(center_name.get(), suffix.get()) : nullptr);
    // The vertex sits one radius from the centre along the perpendicular. Example: centre (0, 0,
    // 0), diameter 4 and default axis give (0, 2, 0) when the perpendicular is (0, 1, 0).
    Ref vertex_at(vertex_name ? shifted(center, S.get()) : Ref());
    if (!vertex_at) return nullptr;
    // These items are borrowed from vertex_at, which stays alive until the function returns, so
    // they are valid for the call below.
    PyObject* node_args[] = {vertex_name.get(), PyTuple_GET_ITEM(vertex_at.get(), 0),
                             PyTuple_GET_ITEM(vertex_at.get(), 1), PyTuple_GET_ITEM(vertex_at.get(), 2)};
    // From here on the vertex node may already be in Nodes, so every later failure must go through
    // refused instead of returning directly.
    Ref vertex(PyObject_Vectorcall(create_node.get(), node_args, 4, nullptr));
    if (!vertex) return nullptr;
    // The plane itself.
    auto refused = [&]() -> PyObject* {
        // Removes the vertex node from Nodes again before the error that is already set is passed
        // on.
        refused_after_append(c, self, Nodes, vertex.get());
        return nullptr;
    };
    // object_id = len(self._planes) + 1
    // plane = Plane(object_id, name if name else f"S{object_id}", ...): the class before the name's truth.
    Ref oid(next_id(c, self, Planes));
    // Plane is looked up before the given name is tested for truth, the same order as the text in
    // the comment above.
    Ref cls(oid ? global(c, {"Plane"}) : Ref());
    if (!cls) return refused();
    PyObject* given_name = c.arg<"name">();
    int named = PyObject_IsTrue(given_name);
    if (named < 0) return refused();
    // With no given name, or an empty one, the default is built from "S" and the id, so a model
    // holding three planes gives S4.
    Ref name(named ? Ref::borrow(given_name) : Ref(default_name("S", oid.get())));
    if (!name) return refused();
    // The keyword-name tuple is built once per process and kept. If packing fails it stays null,
    // so the next call tries again.
    static PyObject* kwnames = nullptr;
    if (!kwnames) {
        kwnames = PyTuple_Pack(10, id<"plane_type">(), id<"layer">(), id<"center_node">(), id<"vertex_node">(),
                               id<"axis">(), id<"internal_nodes">(), id<"swap_orientation">(), id<"lcs_rotation">(),
                               id<"fem_model">(), id<"orthotropy">());
        if (!kwnames) return refused();
    }
    // The first four entries are positional. The ten after them must follow the kwnames order
    // exactly. The axis keyword receives the axis point, not the axis vector.
    PyObject* args[] = {oid.get(), name.get(), c.arg<"thickness">(), c.arg<"material">(),
                        c.arg<"plane_type">(), c.arg<"layer">(), center, vertex.get(), axis_point.get(),
                        internal.get(), c.arg<"swap_orientation">(), c.arg<"lcs_rotation">(),
                        c.arg<"fem_model">(), c.arg<"orthotropy">()};
    // The count 4 is the number of positional arguments; the keyword values are counted from
    // kwnames.
    Ref plane(PyObject_Vectorcall(cls.get(), args, 4, kwnames));
    // A failed append also undoes the vertex node, so on a refusal the model keeps neither the
    // vertex nor the plane.
    if (!plane || append_to(self, Planes, plane.get()) < 0) return refused();
    // release hands the new reference to the caller and leaves the Ref empty.
    return plane.release();
}

}  // namespace

// Builds the method table. Each entry gives the method name, its parameters (req is positional and
// required, kw_req keyword and required, kw_opt keyword and optional, and explicit entries add a
// default and KwOnly), the return type name and the docstring. create_circular_plane is the only
// entry written as a plain Def, with Deco::None and the hand-written function above, because it
// makes a node and can undo it.
Defs members_creators() {
    return {
        creator<node>("create_node", {
            req("name", "str"),
            req("x", "float"),
            req("y", "float"),
            req("z", "float"),
        }, "Node",
            "Create a node.\n"
            "\n"
            ":param name: name of the node\n"
            ":param x: x-coordinate [m]\n"
            ":param y: y-coordinate [m]\n"
            ":param z: z-coordinate [m]\n"
            ":return: the new node\n"),
        creator<beam>("create_beam", {
            req("begin_node", "Node"),
            req("end_node", "Node"),
            req("cross_section", "CrossSection"),
            kw_opt("name", "str"),
            kw_opt("ez", "float"),
            kw_opt("lcs_rotation", "float"),
            kw_opt("layer", "Layer"),
        }, "Beam",
            "Create a beam between two nodes.\n"
            "\n"
            ":param begin_node: node at the start of the beam\n"
            ":param end_node: node at the end of the beam\n"
            ":param cross_section: cross-section of the beam\n"
            ":param name: name of the beam; default 'B{i}'\n"
            ":param ez: eccentricity in z with respect to the centre line of the beam [m]\n"
            ":param lcs_rotation: rotation of the local coordinate system [deg]\n"
            ":param layer: layer to which the beam belongs\n"
            ":return: the new beam\n"),
        creator<cross_link>("create_cross_link", {
            req("beam_1", "Beam"),
            req("beam_2", "Beam"),
            kw_opt("name", "str"),
        }, "CrossLink",
            "Create a cross link between two beams.\n"
            "\n"
            ":param beam_1: first beam\n"
            ":param beam_2: second beam\n"
            ":param name: name of the cross link; default 'CL{i}'\n"
            ":return: the new cross link\n"),
        creator<arbitrary_profile>("create_arbitrary_profile", {
            req("name", "str"),
            req("beam", "Beam"),
            req("c_def", "ArbitraryProfile.CDef"),
            req("cross_section", "CrossSection"),
            req("spans", "List[ArbitraryProfileSpan]"),
        }, "ArbitraryProfile",
            "Create an arbitrary profile along a beam.\n"
            "\n"
            ":param name: name of the profile\n"
            ":param beam: beam that the profile follows\n"
            ":param c_def: coordinate definition, ABSOLUTE or RELATIVE\n"
            ":param cross_section: cross-section of the profile\n"
            ":param spans: the spans of the profile, in order\n"
            ":return: the new arbitrary profile\n"),
        creator<hinge_on_beam>("create_hinge_on_beam", {
            req("beam", "Beam"),
            req("position", "HingeOnBeam.Position"),
            kw_opt("name", "str"),
            {"freedom_ux", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.RIGID"), KwOnly},
            {"freedom_uy", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.RIGID"), KwOnly},
            {"freedom_uz", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.RIGID"), KwOnly},
            {"freedom_fix", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.RIGID"), KwOnly},
            {"freedom_fiy", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.FREE"), KwOnly},
            {"freedom_fiz", "HingeOnBeam.Freedom", computed("HingeOnBeam.Freedom.RIGID"), KwOnly},
            {"stiffness_ux", "float", integer(0), KwOnly},
            {"stiffness_uy", "float", integer(0), KwOnly},
            {"stiffness_uz", "float", integer(0), KwOnly},
            {"stiffness_fix", "float", integer(0), KwOnly},
            {"stiffness_fiy", "float", integer(0), KwOnly},
            {"stiffness_fiz", "float", integer(0), KwOnly},
        }, "HingeOnBeam",
            "Create a hinge at one or both ends of a beam.\n"
            "\n"
            ":param beam: beam that carries the hinge\n"
            ":param position: BEGIN, END or BOTH: the beam end or ends where the hinge acts\n"
            ":param name: name of the hinge; default 'H{i}'\n"
            ":param freedom_ux: freedom in ux; default RIGID\n"
            ":param freedom_uy: freedom in uy; default RIGID\n"
            ":param freedom_uz: freedom in uz; default RIGID\n"
            ":param freedom_fix: freedom in fix; default RIGID\n"
            ":param freedom_fiy: freedom in fiy; default FREE\n"
            ":param freedom_fiz: freedom in fiz; default RIGID\n"
            ":param stiffness_ux: stiffness in ux, used when FLEXIBLE [N/m]\n"
            ":param stiffness_uy: stiffness in uy, used when FLEXIBLE [N/m]\n"
            ":param stiffness_uz: stiffness in uz, used when FLEXIBLE [N/m]\n"
            ":param stiffness_fix: stiffness in fix, used when FLEXIBLE [Nm/rad]\n"
            ":param stiffness_fiy: stiffness in fiy, used when FLEXIBLE [Nm/rad]\n"
            ":param stiffness_fiz: stiffness in fiz, used when FLEXIBLE [Nm/rad]\n"
            ":return: the new hinge\n"),
        creator<section_on_beam>("create_section_on_beam", {
            req("name", "str"),
            req("beam", "Beam"),
            req("c_def", "SectionOnBeam.CDef"),
            req("position_x", "float"),
            req("origin", "SectionOnBeam.Origin"),
            req("repeat", "int"),
            req("delta_x", "float"),
        }, "SectionOnBeam",
            "Create a result section on a beam.\n"
            "\n"
            ":param name: name of the section\n"
            ":param beam: beam that carries the section\n"
            ":param c_def: coordinate definition of position_x, ABSOLUTE or RELATIVE\n"
            ":param position_x: position of the section on the beam\n"
            ":param origin: FROM_START or FROM_END: the beam end from which position_x counts\n"
            ":param repeat: number of sections defined at once\n"
            ":param delta_x: distance between consecutive sections when repeat is greater than 1\n"
            ":return: the new section\n"),
        creator<section_on_plane>("create_section_on_plane", {
            req("point_1", "Tuple[float, float, float]"),
            req("point_2", "Tuple[float, float, float]"),
            kw_req("name", "str"),
            kw_opt("draw", "SectionOnPlane.Draw"),
            kw_opt("direction_of_cut", "Tuple[float, float, float]"),
        }, "SectionOnPlane",
            "Create a result section across planes.\n"
            "\n"
            ":param point_1: start of the section (x, y, z) [m]\n"
            ":param point_2: end of the section (x, y, z) [m]\n"
            ":param name: name of the section; 'SE{i}' when None\n"
            ":param draw: plane in which the section is drawn\n"
            ":param direction_of_cut: in-plane vector (x, y, z) [m] that gives the direction of the cut\n"
            ":return: the new section\n"),
        creator<rigid_arm>("create_rigid_arm", {
            req("name", "str"),
            req("master_node", "Node"),
            req("slave_node", "Node"),
            req("hinge_on_master", "bool"),
            req("hinge_on_slave", "bool"),
        }, "RigidArm",
            "Create a rigid arm between two nodes.\n"
            "\n"
            ":param name: name of the rigid arm; 'N{i}' when None\n"
            ":param master_node: master node\n"
            ":param slave_node: slave node\n"
            ":param hinge_on_master: true inserts a hinge at the master node\n"
            ":param hinge_on_slave: true inserts a hinge at the slave node\n"
            ":return: the new rigid arm\n"),
        creator<plane>("create_plane", {
            req("corner_nodes", "List[Node]"),
            req("thickness", "float"),
            kw_req("material", "Material"),
            kw_opt("name", "str"),
            kw_opt("plane_type", "Plane.Type"),
            kw_opt("layer", "Layer"),
            kw_opt("internal_nodes", "List[Node]"),
            kw_opt("swap_orientation", "bool"),
            kw_opt("lcs_rotation", "float"),
            kw_opt("fem_model", "Plane.FEMModel"),
            kw_opt("orthotropy", "Orthotropy"),
        }, "Plane",
            "Create a plane from its corner nodes.\n"
            "\n"
            ":param corner_nodes: nodes at the corners of the plane; edge 1 runs from the first to the second\n"
            ":param thickness: thickness [m]\n"
            ":param material: material of the plane\n"
            ":param name: name of the plane; default 'S{i}'\n"
            ":param plane_type: kind of plane (plate, wall, shell)\n"
            ":param layer: layer that holds the plane\n"
            ":param internal_nodes: nodes inside the plane\n"
            ":param swap_orientation: whether the orientation of the plane is swapped\n"
            ":param lcs_rotation: rotation of the local coordinate system [deg]\n"
            ":param fem_model: finite-element model, isotropic or orthotropic\n"
            ":param orthotropy: orthotropy, for an orthotropic fem_model\n"
            ":return: the new plane\n"),
        Def{"create_circular_plane", {
            req("center_node", "Node"),
            req("diameter", "float"),
            req("thickness", "float"),
            kw_req("material", "Material"),
            kw_opt("axis", "Union[Vector, Tuple[float, float, float]]"),
            kw_opt("name", "str"),
            kw_opt("plane_type", "Plane.Type"),
            kw_opt("layer", "Layer"),
            kw_opt("internal_nodes", "List[Node]"),
            kw_opt("swap_orientation", "bool"),
            kw_opt("lcs_rotation", "float"),
            kw_opt("fem_model", "Plane.FEMModel"),
            kw_opt("orthotropy", "Orthotropy"),
        }, "Plane",
            "Create a circular plane from its centre node, diameter and axis.\n"
            "\n"
            ":param center_node: node at the centre of the plane\n"
            ":param diameter: diameter [m]\n"
            ":param thickness: thickness [m]\n"
            ":param material: material of the plane\n"
            ":param axis: direction of the axis of the plane; (0, 0, 1) when not given\n"
            ":param name: name of the plane; default 'S{i}'\n"
            ":param plane_type: kind of plane (plate, wall, shell)\n"
            ":param layer: layer that holds the plane\n"
            ":param internal_nodes: nodes inside the plane\n"
            ":param swap_orientation: whether the orientation of the plane is swapped\n"
            ":param lcs_rotation: rotation of the local coordinate system [deg]\n"
            ":param fem_model: finite-element model, isotropic or orthotropic\n"
            ":param orthotropy: orthotropy, for an orthotropic fem_model\n"
            ":return: the new plane\n", Deco::None, create_circular_plane},
        creator<open_slab>("create_open_slab", {
            req("name", "str"),
            req("plane", "Plane"),
            req("corner_nodes", "List[Node]"),
        }, "OpenSlab",
            "Create an opening in a plane.\n"
            "\n"
            ":param name: name of the opening\n"
            ":param plane: plane that has the opening\n"
            ":param corner_nodes: nodes at the corners of the opening\n"
            ":return: the new opening\n"),
        creator<internal_edge>("create_internal_edge", {
            req("plane", "Plane"),
            req("node_1", "Node"),
            req("node_2", "Node"),
            kw_opt("name", "str"),
        }, "InternalEdge",
            "Create an edge inside a plane between two of its nodes.\n"
            "\n"
            ":param plane: plane that holds the edge\n"
            ":param node_1: node at the start of the edge\n"
            ":param node_2: node at the end of the edge\n"
            ":param name: name of the edge; default 'ES{i}'\n"
            ":return: the new internal edge\n"),
        creator<integration_strip>("create_integration_strip", {
            req("plane", "Plane"),
            req("point_1", "Tuple[float, float, float]"),
            req("point_2", "Tuple[float, float, float]"),
            req("width", "float"),
        }, "IntegrationStrip",
            "Create an integration strip on a plane; it is named 'CM{i}'.\n"
            "\n"
            ":param plane: plane that carries the strip\n"
            ":param point_1: start position (x, y, z) [m]\n"
            ":param point_2: end position (x, y, z) [m]\n"
            ":param width: width of the strip [m]\n"
            ":return: the new integration strip\n"),
        creator<averaging_strip>("create_averaging_strip", {
            req("plane", "Plane"),
            kw_req("strip_type", "AveragingStrip.Type"),
            kw_req("point_1", "Tuple[float, float, float]"),
            kw_req("width", "float"),
            kw_req("length", "float"),
            kw_req("angle", "float"),
            kw_req("direction", "AveragingStrip.Direction"),
            kw_opt("name", "str"),
        }, "AveragingStrip",
            "Create an averaging strip on a plane.\n"
            "\n"
            ":param plane: plane that carries the strip\n"
            ":param strip_type: kind of strip (POINT)\n"
            ":param point_1: centre of the strip (x, y, z) [m]\n"
            ":param width: width of the strip [m]\n"
            ":param length: length of the strip [m]\n"
            ":param angle: direction of the strip [deg]\n"
            ":param direction: direction in which the averaging is calculated\n"
            ":param name: name of the strip; default 'RS{i}'\n"
            ":return: the new averaging strip\n"),
    };
}

}  // namespace struva_model
