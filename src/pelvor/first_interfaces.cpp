// The reference, material, node and cross-section interfaces.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// Annotation text for the (x, y, z) point parameters of create_vector, create_axis and
// create_plane.
const char* const tuple3 = "Tuple[float, float, float]";

// ----- ReferenceInterface -------------------------------------------------------------

// A reference of the kind with the next id and the arguments, recorded by _add_reference.
template <Literal Kind>
PyObject* create_reference(Call& c) {
    // id_ = len(self._objects) + 1; reference = Kind(id_, ...): the count, then the class.
    Ref new_id = next_id(c);
    // next_id gives len(self._objects) + 1, so with two objects already kept the new reference
    // gets id 3; on failure its error stands and nullptr passes it on.
    if (!new_id) return nullptr;
    // Kind.text names the reference class in the module. It is looked up at each call, so a module
    // attribute replaced since set-up is the class that gets called.
    Ref cls = global(c, {Kind.text});
    if (!cls) return nullptr;
    // Slot 0 takes the id where self sat among the bound arguments. Four slots fit the largest
    // case, create_plane, whose self and three points make four.
    PyObject* stack[4] = {new_id.get()};
    // argcount counts self plus the positional parameters, and these methods have no others.
    // create_point gives 4, so the call is _ReferencePoint(id, x, y, z); create_angle gives 2, so
    // it is _ReferenceAngle(id, angle).
    const Py_ssize_t n = c.f->argcount;  // self and the parameters
    for (Py_ssize_t i = 1; i < n; ++i) stack[i] = c.a[i];
    Ref reference(PyObject_Vectorcall(cls.get(), stack, size_t(n), nullptr));
    if (!reference) return nullptr;
    PyObject* a[] = {c.self(), reference.get()};
    // Looked up on self, so a subclass's or an instance's _add_reference is the one run; the
    // recording and keeping happen in that call.
    Ref r(PyObject_VectorcallMethod(id<"_add_reference">(), a, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    // The result of _add_reference is dropped; the caller gets the new reference.
    return r ? reference.release() : nullptr;
}

// c.a[0] is self and c.a[1] the reference. It records {"Item": {"ReferenceType": ...,
// "ReferenceData": ...}} under "Add" and only then appends the reference to self._objects.
PyObject* add_reference(Call& c) {
    PyObject* reference = c.a[1];
    // The instruction list and its add_function are read before any attribute of the reference,
    // the order Python uses for self._instructions.add_function(...) and its arguments.
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    Ref type(read_attr(reference, id<"_type">()));
    if (!type) return nullptr;
    Ref value(enum_value(type.get()));
    if (!value) return nullptr;
    PyObject* self = reference;
    // reference._serialize() is called with the reference as its only argument; the result goes in
    // unchanged as ReferenceData.
    Ref data(PyObject_VectorcallMethod(id<"_serialize">(), &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!data) return nullptr;
    Ref item = mapping({{id<"ReferenceType">(), value.get()}, {id<"ReferenceData">(), data.get()}});
    // Each dict has two keys, fewer than six, so mapping builds it plain. If item failed, params
    // stays empty and the next line returns the error.
    Ref params = item ? mapping({{id<"Item">(), item.get()}}) : Ref();
    if (!params || finish_record(c, r, id<"Add">(), params.get()) < 0) return nullptr;
    // adopt is given its own strong reference and returns it on success. kept drops it, which
    // leaves the reference held by the caller and by self._objects.
    Ref kept = Ref(adopt(c, Ref::borrow(reference)));
    if (!kept) return nullptr;
    Py_RETURN_NONE;
}

// The container members answer `in`, indexing, iteration and len from self._objects. Each create_*
// runs create_reference with the module name of its class.
const ClassDecl ReferenceInterface{"ReferenceInterface", "_Interface", interface_doc("references"),
    with_container("Reference", {
        Def{"create_point", {{"x", "float"}, {"y", "float"}, {"z", "float"}}, "Reference",
            method_doc("Create a reference point.",
                       {":param x: x-position [m].", ":param y: y-position [m].", ":param z: z-position [m]."}),
            Deco::None, create_reference<"_ReferencePoint">},
        Def{"create_vector", {{"point_1", tuple3}, {"point_2", tuple3}}, "Reference",
            method_doc("Create a reference vector.",
                       {":param point_1: (x, y, z) position [m] of the start point.",
                        ":param point_2: (x, y, z) position [m] of the end point."}),
            Deco::None, create_reference<"_ReferenceVector">},
        Def{"create_axis", {{"point_1", tuple3}, {"point_2", tuple3}}, "Reference",
            method_doc("Create a reference axis.",
                       {":param point_1: (x, y, z) position [m] of the start point.",
                        ":param point_2: (x, y, z) position [m] of the end point."}),
            Deco::None, create_reference<"_ReferenceAxis">},
        Def{"create_plane", {{"point_1", tuple3}, {"point_2", tuple3}, {"point_3", tuple3}}, "Reference",
            method_doc("Create a reference plane.",
                       {":param point_1: (x, y, z) position [m] of point 1.",
                        ":param point_2: (x, y, z) position [m] of point 2.",
                        ":param point_3: (x, y, z) position [m] of point 3."}),
            Deco::None, create_reference<"_ReferencePlane">},
        Def{"create_angle", {{"angle", "float"}}, "Reference",
            method_doc("Create a reference angle.", {":param angle: angle [rad]."}), Deco::None,
            create_reference<"_ReferenceAngle">},
        Def{"_add_reference", {{"reference", "Reference"}}, "None", nullptr, Deco::None, add_reference},
    })};

// ----- MaterialInterface ---------------------------------------------------------------

const Creation concrete_eurocode{
    "AddConcrete_EuroCode",
    {
        {"NationalDesignName", Empty},
        {"MaterialDesignName", ArgIfTrue, "material_code"},
        {"Name", TheName},
        {"FillColour", Int0},
        {"ContourColour", Int0},
        {"Ex", Arg, "e_x"},
        {"Ey", ArgOr, "e_y", "e_x"},
        {"Ez", ArgOr, "e_z", "e_x"},
        {"Nux", Arg, "nu_x"},
        {"Nuy", ArgOr, "nu_y", "nu_x"},
        {"Nuz", ArgOr, "nu_z", "nu_x"},
        {"Alfax", Arg, "alpha_x"},
        {"Alfay", ArgOr, "alpha_y", "alpha_x"},
        {"Alfaz", ArgOr, "alpha_z", "alpha_x"},
        {"Rho", Arg, "rho"},
        {"Fck", Arg, "f_ck"},
        {"GammaC", Arg, "gamma_c"},
        {"Alfacc", Arg, "alpha_cc"},
        {"Fit", Arg, "phi_t"},
    },
    "Material",
    {"name"},
    "Material with name '",
};

// This table has no naming text, so run_creation skips the name rule: it records first and counts
// self._objects afterwards for the id. MaterialName and the handle's name are both the caller's
// name as given.
const Creation from_catalog{
    "AddFromCatalog",
    {{"NationalDesignCode", ArgValue, "national_design_code"}, {"MaterialName", Arg, "name"}},
    "Material",
    {"name"},
};

// A float keyword-only parameter; it is required unless a default is passed.
Param kw(const char* name, Default d = required) { return {name, "float", d, KwOnly}; }

// concrete_eurocode has a naming text, so the id comes first and the name rule holds. With name
// omitted and two objects kept, the name is "3", and ModelError is raised if an object already has
// it. An omitted e_y (None) records e_x's value as Ey, and an omitted material_code records an
// empty text.
const ClassDecl MaterialInterface{"MaterialInterface", "_Interface", interface_doc("materials"),
    with_container("Material", {
        Def{"create_concrete_eurocode",
            {kw("e_x"), kw("e_y", none), kw("e_z", none), kw("nu_x"), kw("nu_y", none), kw("nu_z", none),
             kw("alpha_x", real(0.0)), kw("alpha_y", none), kw("alpha_z", none), kw("rho"), kw("f_ck"),
             kw("gamma_c"), kw("alpha_cc"), kw("phi_t", real(0.0)), {"material_code", "str", none, KwOnly},
             {"name", "str", none, KwOnly}},
            "Material",
            method_doc("Create a concrete material according to the Eurocode.",
                       {":param e_x: Young's modulus of elasticity in local x-direction [kN/m2].",
                        ":param e_y: Young's modulus of elasticity in local y-direction [kN/m2] (default: e_x).",
                        ":param e_z: Young's modulus of elasticity in local z-direction [kN/m2] (default: e_x).",
                        ":param nu_x: Poisson's ratio in local x-direction [-] (0 <= nu_x <= 0.5).",
                        ":param nu_y: Poisson's ratio in local y-direction [-] (default: nu_x).",
                        ":param nu_z: Poisson's ratio in local z-direction [-] (default: nu_x).",
                        ":param alpha_x: thermal expansion coefficient in local x-direction [1/C] (default: 0.0).",
                        ":param alpha_y: thermal expansion coefficient in local y-direction [1/C] "
                        "(default: alpha_x).",
                        ":param alpha_z: thermal expansion coefficient in local z-direction [1/C] "
                        "(default: alpha_x).",
                        ":param rho: density [kg/m3].",
                        ":param f_ck: characteristic compressive cylinder strength at 28 days [kN/m2].",
                        ":param gamma_c: safety factor [-].",
                        ":param alpha_cc: concrete strength-reduction factor for sustained loading [-].",
                        ":param phi_t: creeping factor [-] (default: 0.0).",
                        ":param material_code: material code name, as shown in PELVOR (default: automatic).",
                        ":param name: material name, as shown in PELVOR, must be unique (default: automatic)."}),
            Deco::None, create<concrete_eurocode>},
        Def{"add_from_catalog", {{"name", "str"}, {"national_design_code", "Material.DesignCode"}}, "Material",
            method_doc("Adds a material from the catalog.",
                       {":param name: name of the material, must exist in the given national design code.",
                        ":param national_design_code: national design code in which the material resides."}),
            Deco::None, create<from_catalog>},
    })};

// ----- NodeInterface ---------------------------------------------------------------------

const Creation node_add{"Add", {{"x", Arg, "x"}, {"y", Arg, "y"}, {"z", Arg, "z"}}, "Node", {"x", "y", "z"}};

// No naming text: "Add" is recorded with x, y and z as given, and the id is counted afterwards, so
// the first node made is Node(1, x, y, z).
const ClassDecl NodeInterface{"NodeInterface", "_Interface", interface_doc("nodes"),
    with_container("Node", {
        Def{"create", {{"x", "float"}, {"y", "float"}, {"z", "float"}}, "Node",
            method_doc("Create a node at the given position and with given degree-of-freedom.",
                       {":param x: x-position [m].", ":param y: y-position [m].", ":param z: z-position [m]."}),
            Deco::None, create<node_add>},
    })};

// ----- CrossSectionInterface -------------------------------------------------------------

const char* const css_taken = "Cross-section with name '";

// The name rule applies. With name omitted on an interface holding two cross-sections, the record
// is {"Name": "3", "d": diameter} and the handle is CrossSection(3, "3").
const Creation circle_add{"AddCircle", {{"Name", TheName}, {"d", Arg, "diameter"}}, "CrossSection", {"name"},
                          css_taken};

// Process is recorded through enum_value, as is the catalog's design code. Its default,
// CrossSection.Process.OTHER, is declared with the number 0.
const Creation rectangle_add{"AddRectangular",
                             {{"Name", TheName}, {"b", Arg, "width"}, {"h", Arg, "height"},
                              {"Process", ArgValue, "process"}},
                             "CrossSection",
                             {"name"},
                             css_taken};

const ClassDecl CrossSectionInterface{"CrossSectionInterface", "_Interface", interface_doc("cross_sections"),
    with_container("CrossSection", {
        Def{"create_circular", {{"diameter", "float"}, {"name", "str", none, KwOnly}}, "CrossSection",
            method_doc("Create a circular cross-section with given diameter.",
                       {":param diameter: diameter [m].",
                        ":param name: name of the cross-section, must be unique (default: automatic)."}),
            Deco::None, create<circle_add>},
        Def{"create_rectangular",
            {{"width", "float"}, {"height", "float"},
             {"process", "CrossSection.Process", computed("CrossSection.Process.OTHER"), KwOnly},
             {"name", "str", none, KwOnly}},
            "CrossSection",
            method_doc("Create a rectangular cross-section with given width and height.",
                       {":param width: width [m].", ":param height: height [m].",
                        ":param process: manufacturing process of the section (default: other).",
                        ":param name: name of the cross-section, must be unique (default: automatic)."}),
            Deco::None, create<rectangle_add>},
    })};

}  // namespace

// The four declarations leave the unnamed namespace only through this group.
const Group first_interface_classes{&ReferenceInterface, &MaterialInterface, &NodeInterface, &CrossSectionInterface};

}  // namespace pelvor
