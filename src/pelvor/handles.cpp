// The model objects the creation interfaces hand out: light handles that keep
// their id and the few values read back, with their nested enumerations.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// Annotation text for set_eccentricity's three reference points.
const char* const tuple3 = "Tuple[float, float, float]";

// A required positional __init__ parameter whose value is kept on the handle under attr, the
// attribute that the matching prop reads back.
Param kept(const char* name, const char* annotation, const char* attr) {
    return {name, annotation, required, Pos, attr};
}

// Material(id_, name): super().__init__ gets id_ alone and name is kept as _name. The DesignCode
// numbers skip 3, so no member has that number.
const ClassDecl Material{"Material", "Object", handle_doc, {
    EnumDecl{"DesignCode", {
        {"OTHER", 0}, {"HUNGARIAN_MSZ", 1}, {"EURO_CODE", 2}, {"ROMANIAN_STAS", 4}, {"DUTCH_NEN", 5},
        {"GERMAN_DIN1045_1", 6}, {"SWISS_SIA26X", 7}, {"EURO_CODE_GER", 8}, {"ITALIAN", 9},
        {"EURO_CODE_AUSTRIAN", 10}, {"EURO_CODE_UK", 11}, {"EURO_CODE_NL", 12}, {"EURO_CODE_FIN", 13},
        {"EURO_CODE_RO", 14}, {"EURO_CODE_HU", 15}, {"EURO_CODE_CZ", 16}, {"EURO_CODE_B", 17},
        {"EURO_CODE_PL", 18}, {"EURO_CODE_DK", 19}, {"EURO_CODE_S", 20}, {"US", 21}, {"CA_NBCC", 22},
        {"CA_ONTARIO", 23}, {"CA_BRIDGE", 24}, {"EURO_CODE_SK", 25},
    }, " National design code. ", MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("name", "str", "_name")}),
    prop("name", "str", "_name", " Name of the material. "),
}};

// Node(id_, x, y, z): the coordinates are kept as _x, _y and _z, and the properties return exactly
// what the constructor got.
const ClassDecl Node{"Node", "Object", handle_doc, {
    handle_init({{"id_", "int"}, kept("x", "float", "_x"), kept("y", "float", "_y"), kept("z", "float", "_z")}),
    prop("x", "float", "_x", " X-coordinate. "),
    prop("y", "float", "_y", " Y-coordinate. "),
    prop("z", "float", "_z", " Z-coordinate. "),
}};

// Process's OTHER, declared as 0, is create_rectangular's default for its process argument.
const ClassDecl CrossSection{"CrossSection", "Object", handle_doc, {
    EnumDecl{"Process", {{"OTHER", 0}, {"ROLLED", 1}, {"WELDED", 2}, {"COLD_FORMED", 3}},
             " Manufacturing process. ", MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("name", "str", "_name")}),
    prop("name", "str", "_name", " Name of the cross-section. "),
}};

// self._interface.define_as_beam(self, material, css_start, css_end, local_z_reference=...)
PyObject* line_define_as_beam(Call& c) {
    // The interface is read at each call, so reassigning _interface on a line redirects its later
    // calls.
    Ref interface(read_attr(c.self(), id<"_interface">()));
    if (!interface) return nullptr;
    // One tuple serves every call for the rest of the process; if PyTuple_Pack fails it stays
    // nullptr and the next call tries again.
    static PyObject* kwnames = nullptr;  // made once, kept for the process
    if (!kwnames && !(kwnames = PyTuple_Pack(1, id<"local_z_reference">()))) return nullptr;
    // There are five positional slots: the interface as method holder, the line itself (c.a[0]),
    // material, css_start and css_end. After them c.a[4] goes by keyword as local_z_reference; a
    // default None is passed on as None.
    PyObject* a[] = {interface.get(), c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]};
    // Whatever the interface's define_as_beam returns is handed back unchanged; the declared
    // return type is 'Member'.
    return PyObject_VectorcallMethod(id<"define_as_beam">(), a, 5 | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames);
}

// self._interface.split_by_number(self, n); returns None.
PyObject* line_split_by_number(Call& c) {
    Ref interface(read_attr(c.self(), id<"_interface">()));
    if (!interface) return nullptr;
    PyObject* a[] = {interface.get(), c.a[0], c.a[1]};
    // The interface's result is dropped, and split_by_number returns None whatever it gave.
    Ref r(PyObject_VectorcallMethod(id<"split_by_number">(), a, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!r) return nullptr;
    Py_RETURN_NONE;
}

// Line keeps the interface it came from and its two end nodes. define_as_beam and split_by_number
// hand the line itself to that interface, which does the work.
const ClassDecl Line{"Line", "Object", handle_doc, {
    EnumDecl{"_GeomType", {{"STRAIGHT_LINE", 0}, {"CIRCLE_ARC", 1}}, nullptr, MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("interface", "'LineInterface'", "_interface"),
                 kept("node1", "Node", "_node1"), kept("node2", "Node", "_node2")}),
    prop("start_node", "Node", "_node1", " Start node. "),
    prop("end_node", "Node", "_node2", " End node. "),
    Def{"define_as_beam",
        {{"material", "Material"}, {"css_start", "CrossSection"}, {"css_end", "CrossSection", none},
         {"local_z_reference", "Reference", none, KwOnly}},
        "'Member'",
        method_doc("Define the line as beam.",
                   {":param material: material of the beam.",
                    ":param css_start: cross-section at the start node.",
                    ":param css_end: cross-section at the end node (default: same as css_start).",
                    ":param local_z_reference: local z reference, must be of type 'vector' (default: automatic)."}),
        Deco::None, line_define_as_beam},
    Def{"split_by_number", {{"n", "int"}}, "None",
        method_doc("Split the line into n equal parts.", {":param n: number of parts after the split."}),
        Deco::None, line_split_by_number},
}};

// Member(line, type_): super().__init__ found, the line's id read and passed,
// then the line and the type stored.
PyObject* member_init(Call& c) {
    // Finding it first matches Python's order for super().__init__(line.id): the method is
    // resolved before the argument runs any code.
    BaseInit base;
    if (find_base_init(c, base) < 0) return nullptr;
    // id_of reads _id directly when the line's type is a kept handle class whose id returns _id;
    // otherwise it reads the id attribute, which may run code.
    Ref line_id = id_of(c.a[1]);
    if (!line_id) return nullptr;
    PyObject* a[] = {line_id.get()};
    // The base gets the line's id, so a member shares its line's id rather than counting one of
    // its own.
    if (call_base_init(c, base, a, 1) < 0) return nullptr;
    if (store_attr(c.self(), id<"_line">(), c.a[1]) < 0) return nullptr;
    // If this store fails, _line stays set on the object and the error propagates.
    if (store_attr(c.self(), id<"_type">(), c.a[2]) < 0) return nullptr;
    Py_RETURN_NONE;
}

// No handle_init here: the __init__ below takes the line and its type, not an id, and stores both
// itself.
const ClassDecl MemberHandle{"Member", "Object", handle_doc, {
    EnumDecl{"_Type", {{"BEAM", 1}, {"RIB", 2}}, nullptr, MemberAnnotations::Written},
    [] {
        // Built in a lambda so calls_super can be set before the member joins the class's list.
        Def d{"__init__", {{"line", "Line"}, {"type_", "_Type"}}, nullptr, nullptr, Deco::None, member_init};
        d.calls_super = true;
        return d;
    }(),
}, {"_line", "_type"}};

// self._interface.generate_mesh_on_domains([self], mesh_geometry, mesh_size, **options)
PyObject* domain_generate_mesh(Call& c) {
    Ref interface(read_attr(c.self(), id<"_interface">()));
    if (!interface) return nullptr;
    // A fresh one-item list [self] is made for each call. PyList_SET_ITEM fills its empty slot and
    // takes the reference made by Py_NewRef.
    Ref domains(PyList_New(1));
    if (!domains) return nullptr;
    PyList_SET_ITEM(domains.get(), 0, Py_NewRef(c.self()));
    // This tuple is made on each call and dropped at the end, unlike line_define_as_beam's kept
    // tuple.
    Ref kwnames(PyTuple_Pack(5, id<"mesh_type">(), id<"fit_to_point_loads">(), id<"fit_to_line_loads">(),
                             id<"fit_to_surface_loads">(), id<"quad_mesh_quality">()));
    if (!kwnames) return nullptr;
    // There are nine entries: four positional (interface, [self], mesh_geometry, mesh_size), then
    // c.a[3] to c.a[7] for the five keywords in the order named. The domain, c.a[0], goes in only
    // through the list.
    PyObject* a[] = {interface.get(), domains.get(), c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]};
    Ref r(PyObject_VectorcallMethod(id<"generate_mesh_on_domains">(), a, 4 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                    kwnames.get()));
    if (!r) return nullptr;
    Py_RETURN_NONE;
}

// self._interface.set_eccentricity(self, eccentricity_type, ecc_1=..., p1=..., ...)
PyObject* domain_set_eccentricity(Call& c) {
    Ref interface(read_attr(c.self(), id<"_interface">()));
    if (!interface) return nullptr;
    // The keyword names follow the parameter order, ecc_1, p1, ecc_2, p2, ecc_3, p3, so c.a[2] to
    // c.a[7] line up with them.
    Ref kwnames(PyTuple_Pack(6, id<"ecc_1">(), id<"p1">(), id<"ecc_2">(), id<"p2">(), id<"ecc_3">(), id<"p3">()));
    if (!kwnames) return nullptr;
    // There are three positional entries: the interface, the domain (c.a[0]) and
    // eccentricity_type. The six others follow as keywords and are None when not given.
    PyObject* a[] = {interface.get(), c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]};
    Ref r(PyObject_VectorcallMethod(id<"set_eccentricity">(), a, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.get()));
    if (!r) return nullptr;
    // The interface's result is dropped, and set_eccentricity returns None.
    Py_RETURN_NONE;
}

// Domain keeps only its interface, and generate_mesh and set_eccentricity pass the domain to it.
// mesh_type defaults to MeshType.UNIFORM and quad_mesh_quality to 2, both keyword-only.
const ClassDecl Domain{"Domain", "Object", handle_doc, {
    EnumDecl{"SurfaceType", {{"HOLE", 0}, {"MEMBRANE_STRESS", 1}, {"MEMBRANE_STRAIN", 2}, {"PLATE", 3}, {"SHELL", 4}},
             " Finite element type. ", MemberAnnotations::Written},
    EnumDecl{"MeshType", {{"ADAPTIVE", 0}, {"UNIFORM", 1}}, " Contour division method. ", MemberAnnotations::Written},
    EnumDecl{"MeshGeometry", {{"TRIANGLE", 0}, {"QUAD", 1}, {"MIXED", 2}}, " Mesh geometry type. ",
             MemberAnnotations::Written},
    EnumDecl{"EccentricityType",
             {{"CONSTANT", 1}, {"ONE_WAY", 2}, {"TWO_WAY", 3}, {"TOP_ALIGNED", 4}, {"BOTTOM_ALIGNED", 5}},
             " Type of eccentricity. ", MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("interface", "'DomainInterface'", "_interface")}),
    Def{"generate_mesh",
        {{"mesh_geometry", "MeshGeometry"}, {"mesh_size", "float"},
         {"mesh_type", "MeshType", computed("MeshType.UNIFORM"), KwOnly},
         {"fit_to_point_loads", "float", none, KwOnly}, {"fit_to_line_loads", "float", none, KwOnly},
         {"fit_to_surface_loads", "float", none, KwOnly}, {"quad_mesh_quality", "int", integer(2), KwOnly}},
        "None",
        method_doc("Generate the mesh of the domain.",
                   {":param mesh_geometry: mesh geometry type.",
                    ":param mesh_size: average mesh size [m].",
                    ":param mesh_type: contour division method.",
                    ":param fit_to_point_loads: fit the mesh to point loads (default: no fitting).",
                    ":param fit_to_line_loads: fit the mesh to line loads (default: no fitting).",
                    ":param fit_to_surface_loads: fit the mesh to surface loads (default: no fitting).",
                    ":param quad_mesh_quality: smoothing quality, 1 to 6."}),
        Deco::None, domain_generate_mesh},
    Def{"set_eccentricity",
        {{"eccentricity_type", "EccentricityType"}, {"ecc_1", "float", none, KwOnly}, {"p1", tuple3, none, KwOnly},
         {"ecc_2", "float", none, KwOnly}, {"p2", tuple3, none, KwOnly}, {"ecc_3", "float", none, KwOnly},
         {"p3", tuple3, none, KwOnly}},
        "None",
        method_doc("Set the eccentricity of the domain.",
                   {":param eccentricity_type: type of eccentricity.",
                    ":param ecc_1: eccentricity [m] at reference point 1.",
                    ":param p1: (x, y, z) position [m] of reference point 1.",
                    ":param ecc_2: eccentricity [m] at reference point 2.",
                    ":param p2: (x, y, z) position [m] of reference point 2.",
                    ":param ecc_3: eccentricity [m] at reference point 3.",
                    ":param p3: (x, y, z) position [m] of reference point 3."}),
        Deco::None, domain_set_eccentricity},
}};

// No members of its own: construction and all behaviour come from Object.
const ClassDecl NodeSupport{"NodeSupport", "Object", handle_doc, {}};

// It holds only the NonLinearity enumeration; construction comes from Object.
const ClassDecl LineSupport{"LineSupport", "Object", handle_doc, {
    EnumDecl{"NonLinearity", {{"LINEAR", 0}, {"TENSION_ONLY", 1}, {"COMPRESSION_ONLY", 2}},
             " Type of non-linear behaviour. ", MemberAnnotations::Written},
}};

// LoadCase(id_, name) keeps name as _name. _Type has the single member STANDARD, 0.
const ClassDecl LoadCase{"LoadCase", "Object", handle_doc, {
    EnumDecl{"_Type", {{"STANDARD", 0}}, nullptr, MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("name", "str", "_name")}),
    prop("name", "str", "_name", " Name of the load case. "),
}};

// Enumerations only. PROJECTED is 2 in DistributionType but 1 in SurfaceDistributionType, so the
// two are not interchangeable by number.
const ClassDecl Load{"Load", "Object", handle_doc, {
    EnumDecl{"DistributionType", {{"GLOBAL", 0}, {"LOCAL", 1}, {"PROJECTED", 2}}, nullptr, MemberAnnotations::Written},
    EnumDecl{"SurfaceDistributionType", {{"SURFACE", 0}, {"PROJECTED", 1}}, nullptr, MemberAnnotations::Written},
    EnumDecl{"System", {{"GLOBAL", 0}, {"LOCAL", 1}, {"REFERENCE", 2}}, nullptr, MemberAnnotations::Written},
    EnumDecl{"_LoadDistributionType", {{"CONSTANT", 0}, {"LINEAR", 1}}, nullptr, MemberAnnotations::Written},
    EnumDecl{"Axis", {{"X", 0}, {"Y", 1}, {"Z", 2}, {"XX", 3}, {"YY", 4}, {"ZZ", 5}}, nullptr,
             MemberAnnotations::Written},
}};

// Up to ULS_3 each number has two names, for example SLS_1 and SLS_CHAR both 1 and ULS_1 and ULS
// both 4. OTHER and every number from ULS_ALL (7) on have one name each.
const ClassDecl LoadCombination{"LoadCombination", "Object", handle_doc, {
    EnumDecl{"Type", {
        {"OTHER", 0}, {"SLS_1", 1}, {"SLS_CHAR", 1}, {"SLS_2", 2}, {"SLS_FREQ", 2}, {"SLS_3", 3},
        {"SLS_QUASI", 3}, {"ULS_1", 4}, {"ULS", 4}, {"ULS_2", 5}, {"ULS_SEISMIC", 5}, {"ULS_3", 6},
        {"ULS_EXCEPTIONAL", 6}, {"ULS_ALL", 7}, {"ULS_AB", 8}, {"ULS_A", 9}, {"ULS_B", 10}, {"ULS_ALL_AB", 11},
        {"ULS_A1", 12}, {"ULS_A2", 13}, {"ULS_A3", 14}, {"ULS_A4", 15}, {"ULS_A5", 16}, {"ULS_A6", 17},
        {"ULS_A7", 18}, {"ULS_A8", 19},
    }, nullptr, MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("name", "str", "_name")}),
    prop("name", "str", "_name", " Name of the load combination. "),
}};

// Declared under the Python name _Calculation, it holds only the UserInteraction enumeration.
const ClassDecl Calculation{"_Calculation", "Object", handle_doc, {
    EnumDecl{"UserInteraction", {{"USER_INTERACTION", 0}, {"AUTO_CORRECT", 1}, {"NO_AUTO_CORRECT", 2},
                                 {"AUTO_CORRECT_NO_SHOW", 3}, {"NO_AUTO_CORRECT_NO_SHOW", 4}},
             nullptr, MemberAnnotations::Written},
}};

// Section(id_, interface, name) keeps the interface as _interface and the name as _name; only name
// is read back, through its property.
const ClassDecl Section{"Section", "Object", handle_doc, {
    EnumDecl{"_Type", {{"PLANE", 0}, {"SEGMENT", 1}}, nullptr, MemberAnnotations::Written},
    handle_init({{"id_", "int"}, kept("interface", "'SectionInterface'", "_interface"), kept("name", "str", "_name")}),
    prop("name", "str", "_name", " Name of the section. "),
}};

}  // namespace

// The thirteen handle declarations leave the unnamed namespace only through this group.
const Group handle_classes{&Material, &Node,     &CrossSection, &Line,            &MemberHandle,       &Domain,  &NodeSupport,
                           &LineSupport, &LoadCase, &Load,      &LoadCombination, &Calculation, &Section};

}  // namespace pelvor
