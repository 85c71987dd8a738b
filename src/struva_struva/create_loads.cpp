// Creation of supports, plane hinges, load groups, load cases, combinations,
// result classes and loads.
#include "creation.hpp"

namespace struva_model {

namespace {

// Shared missing-reference messages. kLoadCase reaches all thirteen loads through load_case_check,
// kNode the three node creations, kBeam the six beam creations and kPlane the three plane
// creations.
const char* const kLoadCase = "Load case not defined in current model";
const char* const kNode = "Node not defined in current model";
const char* const kBeam = "Beam not defined in current model";
const char* const kPlane = "Plane not defined in current model";

// A plane edge: (plane, number) or an internal edge; the class tests the number.
const Check edge_check{"edge", Planes, nullptr, Edge};
// A required check: the argument is always looked up, unlike the IfGiven checks further down.
const Check load_case_check{"load_case", LoadCases, kLoadCase};

// ----- supports and plane hinges ------------------------------------------------

const Creation point_support{
    "PointSupport", PointSupports,
    {{"node", Nodes, kNode}},
    {new_id(), name_arg(), p("node"), p("spring_type"), p("freedom"), p("stiffness"), p("c_sys"), p("default_size"),
     p("angle")},
};

// Fields in the order used throughout: class name, model list, checks, argument list, and a prefix
// that appears only where name is optional, matching the 'Sb{i}' default in the docstring. After
// new_id come name_arg and 20 p() entries, one per parameter that params() builds (2 head + 12
// component + 7 tail = 21).
const Creation point_support_on_beam{
    "PointSupportLine", PointSupportsLine,
    {{"beam", Beams, kBeam}},
    {new_id(), name_arg(), p("beam"), p("x"), p("stiffness_x"), p("y"), p("stiffness_y"), p("z"), p("stiffness_z"),
     p("rx"), p("stiffness_rx"), p("ry"), p("stiffness_ry"), p("rz"), p("stiffness_rz"), p("default_size"),
     p("c_sys"), p("c_def"), p("position_x"), p("origin"), p("repeat"), p("delta_x")},
    "Sb",
};

// The beam is required. Each function check is IfGiven, so an omitted function is not looked up,
// while a given one must be in NonlinearFunctions. name_arg plus 25 p() entries match 2 + 18 + 6
// parameters.
const Creation line_support_on_beam{
    "LineSupportLine", LineSupportsLine,
    {
        {"beam", Beams, kBeam},
        {"function_x", NonlinearFunctions, "function_x is not defined in current model", IfGiven},
        {"function_y", NonlinearFunctions, "function_y is not defined in current model", IfGiven},
        {"function_z", NonlinearFunctions, "function_z is not defined in current model", IfGiven},
        {"function_rx", NonlinearFunctions, "function_rx is not defined in current model", IfGiven},
        {"function_ry", NonlinearFunctions, "function_ry is not defined in current model", IfGiven},
        {"function_rz", NonlinearFunctions, "function_rz is not defined in current model", IfGiven},
    },
    {new_id(), name_arg(), p("beam"), p("x"), p("stiffness_x"), p("function_x"), p("y"), p("stiffness_y"),
     p("function_y"), p("z"), p("stiffness_z"), p("function_z"), p("rx"), p("stiffness_rx"), p("function_rx"),
     p("ry"), p("stiffness_ry"), p("function_ry"), p("rz"), p("stiffness_rz"), p("function_rz"), p("c_sys"),
     p("extent"), p("c_def"), p("position_x1"), p("position_x2"), p("origin")},
    "Slb",
};

// Only the edge is checked; the six constraints and their stiffnesses pass through untested.
// name_arg plus 18 p() entries match 2 + 12 + 5 parameters.
const Creation line_support_on_plane{
    "LineSupportSurface", LineSupportsSurface,
    {edge_check},
    {new_id(), name_arg(), p("edge"), p("x"), p("stiffness_x"), p("y"), p("stiffness_y"), p("z"), p("stiffness_z"),
     p("rx"), p("stiffness_rx"), p("ry"), p("stiffness_ry"), p("rz"), p("stiffness_rz"), p("c_sys"), p("c_def"),
     p("position_x1"), p("position_x2"), p("origin")},
    "Sle",
};

// Two required references, checked as plane then subsoil. The subsoil message is written inline
// because no other creation in this file uses it.
const Creation surface_support{
    "SurfaceSupportSurface", SurfaceSupports,
    {{"plane", Planes, kPlane}, {"subsoil", Subsoils, "Subsoil not defined in current model"}},
    {new_id(), name_arg(), p("plane"), p("subsoil")},
    "SS",
};

// Four components (ux, uy, uz, fix) instead of six. name_arg plus 13 p() entries match 2 + 8 + 4
// parameters.
const Creation hinge_on_plane{
    "HingeOnPlane", HingesOnPlane,
    {edge_check},
    {new_id(), name_arg(), p("edge"), p("ux"), p("stiffness_ux"), p("uy"), p("stiffness_uy"), p("uz"),
     p("stiffness_uz"), p("fix"), p("stiffness_fix"), p("c_def"), p("position_x1"), p("position_x2"), p("origin")},
    "L",
};

// ----- load groups, load cases, combinations and result classes ----------------

const Creation load_group{
    "LoadGroup", LoadGroups,
    {},
    {new_id(), name_arg(), p("load_option"), p("relation"), p("load_type")},
};

// Shared by both load-case kinds. It is required because load_group has no default in either
// creator.
const Check load_group_check{"load_group", LoadGroups, "Load group not defined in current model"};
// IfGiven: primary_effect defaults to None in both creators and is looked up in LoadCases only
// when a value is passed.
const Check primary_effect_check{"primary_effect", LoadCases, "Primary effect load case not defined in current model",
                                 IfGiven};

// No prefix, because name is required in create_permanent_load_case. This is the only load-case
// kind that passes direction.
const Creation permanent_load_case{
    "PermanentLoadCase", LoadCases,
    {load_group_check, primary_effect_check},
    {new_id(), name_arg(), p("description"), p("load_group"), p("load_type"), p("direction"), p("primary_effect")},
};

// The same two checks as the permanent case. specification and duration take the place of
// direction, and primary_effect stays last.
const Creation variable_load_case{
    "VariableLoadCase", LoadCases,
    {load_group_check, primary_effect_check},
    {new_id(), name_arg(), p("description"), p("load_group"), p("load_type"), p("specification"), p("duration"),
     p("primary_effect")},
};

// Each: every load case in load_cases must be in the model. One message covers all of them, so it
// does not say which case is missing.
const Check combined_cases_check{"load_cases", LoadCases, "One or more load cases not defined in current model", Each};

// description reaches the class as a keyword, matching its keyword-only, optional parameter. No
// prefix is given because name is required.
const Creation load_combination{
    "LoadCombination", LoadCombinations,
    {combined_cases_check},
    {new_id(), name_arg(), p("load_type"), p("load_cases"), kw("description")},
};

// The same checks and arguments as load_combination, but registered in NonlinearLoadCombinations.
// It adds the "NC" prefix because name is keyword-only and optional here.
const Creation nonlinear_load_combination{
    "NonLinearLoadCombination", NonlinearLoadCombinations,
    {combined_cases_check},
    {new_id(), name_arg(), p("load_type"), p("load_cases"), kw("description")},
    "NC",
};

// EachIfGiven: either list may be omitted, and when given, each of its items is checked. Both
// lists reach the class through list_if_given instead of p().
const Creation result_class{
    "ResultClass", ResultClasses,
    {
        {"combinations", LoadCombinations, "One or more load combinations not defined in current model", EachIfGiven},
        {"nonlinear_combinations", NonlinearLoadCombinations,
         "One or more nonlinear load combinations not defined in current model", EachIfGiven},
    },
    {new_id(), name_arg(), list_if_given("combinations"), list_if_given("nonlinear_combinations")},
};

// ----- point loads ----------------------------------------------------------------

const Creation point_load_node{
    "PointLoadNode", PointLoadsNode,
    {load_case_check, {"node", Nodes, kNode}},
    {new_id(), name_arg(), p("node"), p("load_case"), p("load"), p("direction"), p("c_sys"), p("angle")},
    "F",
};

// The load case is checked before the beam. angle is keyword-only in the signature and reaches the
// class as a keyword; the other twelve values pass positionally.
const Creation point_load{
    "PointLoad", PointLoads,
    {load_case_check, {"beam", Beams, kBeam}},
    {new_id(), name_arg(), p("load_case"), p("beam"), p("direction"), p("load_type"), p("load_value"), p("c_sys"),
     p("c_def"), p("position_x"), p("origin"), p("repeat"), p("ey"), p("ez"), kw("angle")},
};

// The node check is listed before the load-case check, the reverse of point_load_node. The
// arguments keep node before load_case in both.
const Creation point_moment_node{
    "PointMomentNode", PointMomentsNode,
    {{"node", Nodes, kNode}, load_case_check},
    {new_id(), name_arg(), p("node"), p("load_case"), p("load"), p("direction"), p("c_sys")},
    "M",
};

// ----- line loads on beams and plane edges ----------------------------------------

const Creation line_load{
    "LineLoad", LineLoads,
    {load_case_check, {"beam", Beams, kBeam}},
    {new_id(), name_arg(), p("load_case"), p("beam"), p("load_type"), p("distribution"), p("load_start"),
     p("load_end"), p("direction"), p("c_sys"), p("position_start"), p("position_end"), p("c_def"), p("origin"),
     p("ey"), p("ez")},
};

// The beam comes before load_case in the arguments, although load_case is listed first among the
// checks. m2 passes through unchanged even when it is None.
const Creation line_moment_on_beam{
    "LineMomentOnBeam", LineMomentsOnBeam,
    {load_case_check, {"beam", Beams, kBeam}},
    {new_id(), name_arg(), p("beam"), p("load_case"), p("m1"), p("m2"), p("direction"), p("c_def"),
     p("position_x1"), p("position_x2"), p("origin")},
    "LM",
};

// The same arguments as the beam line moment, with the edge in place of the beam. It is checked
// through the shared edge_check instead of a Beams look-up.
const Creation line_moment_on_plane{
    "LineMomentOnPlane", LineMomentsOnPlane,
    {load_case_check, edge_check},
    {new_id(), name_arg(), p("edge"), p("load_case"), p("m1"), p("m2"), p("direction"), p("c_def"),
     p("position_x1"), p("position_x2"), p("origin")},
    "LMS",
};

// Registered in LineForceSurfaceList under the class LineForceSurface. location and c_sys are the
// two arguments it adds to those of the edge line moment.
const Creation line_load_on_plane{
    "LineForceSurface", LineForceSurfaceList,
    {load_case_check, edge_check},
    {new_id(), name_arg(), p("edge"), p("load_case"), p("p1"), p("p2"), p("direction"), p("location"), p("c_sys"),
     p("c_def"), p("position_x1"), p("position_x2"), p("origin")},
    "LFS",
};

// ----- surface and thermal loads ---------------------------------------------------

const Creation surface_load{
    "SurfaceLoad", SurfaceLoads,
    {load_case_check, {"plane", Planes, kPlane}},
    {new_id(), name_arg(), p("load_case"), p("plane"), p("direction"), p("load_type"), p("load_value"), p("c_sys"),
     p("location")},
};

// All five temperature values are passed through whatever distribution is chosen, together with
// the position range, c_def and origin.
const Creation thermal_load{
    "ThermalLoad", ThermalLoads,
    {load_case_check, {"beam", Beams, kBeam}},
    {new_id(), name_arg(), p("load_case"), p("beam"), p("distribution"), p("delta"), p("left_delta"),
     p("right_delta"), p("top_delta"), p("bottom_delta"), p("position_start"), p("position_end"), p("c_def"),
     p("origin")},
};

// No distribution argument here. delta, top_delta and bottom_delta are all optional and passed
// through as given.
const Creation thermal_surface_load{
    "ThermalSurfaceLoad", ThermalSurfaceLoads,
    {load_case_check, {"plane", Planes, kPlane}},
    {new_id(), name_arg(), p("load_case"), p("plane"), p("delta"), p("top_delta"), p("bottom_delta")},
};

// ----- free loads -------------------------------------------------------------------

// The selected planes are tested in turn, the first missing one ends the test.
// The selection reaches the load unchanged; only a one-pass iterator, which the
// test has used up, reaches it as the list of the planes that it gave.
int selected_planes(Call& c, Ref* prepared) {
    // selection is keyword-only and optional. A false value, such as None or an empty list, skips
    // the test and is passed on unchanged.
    PyObject* selection = c.arg<"selection">();
    // PyObject_IsTrue gives -1 when the object's own truth test raises.
    int given = PyObject_IsTrue(selection);
    if (given < 0) return -1;
    if (given) {
        // For an iterator, GetIter returns the same object; that identity is how a one-pass
        // selection is recognised below.
        Ref it(PyObject_GetIter(selection));
        if (!it) return -1;
        Ref kept;
        // Only a one-pass selection gets a list, because the test uses it up. A list or tuple can
        // be iterated again by the load, so it needs no copy.
        if (it.get() == selection && !(kept = Ref(PyList_New(0)))) return -1;
        // Worked example: with both planes defined, the selection iter([p1, p2]) gives the load
        // the new list [p1, p2], while the selection [p1, p2] gives it that same list object.
        while (PyObject* item = PyIter_Next(it.get())) {
            Ref hold(item);
            // require raises with this message for a plane that is not in Planes. An item is
            // appended only after it has passed, and the first failure ends the loop.
            if (require(c.self(), Planes, item, "One or more planes are not defined in current model") < 0 ||
                (kept && PyList_Append(kept.get(), item) < 0))
                return -1;
        }
        // Catches an error from the iterator itself, as opposed to its normal end.
        if (PyErr_Occurred()) return -1;
        if (kept) {
            // prepared[0] is the slot that prepared_arg(0) hands to the load as its selection
            // keyword.
            prepared[0] = std::move(kept);
            return 0;
        }
    }
    // The unchanged selection, whether false or re-iterable, is borrowed from the call's
    // arguments.
    prepared[0] = Ref::borrow(selection);
    return 0;
}

// No prefix (nullptr), because name is required. selected_planes is the preparation step, and its
// slot 0 becomes the selection keyword, while distribution passes as given.
const Creation free_surface_load{
    "FreeSurfaceLoad", FreeSurfaceLoads,
    {load_case_check},
    {new_id(), name_arg(), p("load_case"), p("direction"), p("q1"), p("q2"), p("q3"), p("points"),
     kw("distribution"), kw("selection", prepared_arg(0))},
    nullptr,
    selected_planes,
};

// Only the load case is checked; the two points and magnitudes pass through untested.
const Creation free_line_load{
    "FreeLineLoad", FreeLineLoads,
    {load_case_check},
    {new_id(), name_arg(), p("load_case"), p("point_1"), p("point_2"), p("direction"), p("magnitude_1"),
     p("magnitude_2")},
};

// The same single check. The position is a plain XY pair, not a model object.
const Creation free_point_load{
    "FreePointLoad", FreePointLoads,
    {load_case_check},
    {new_id(), name_arg(), p("load_case"), p("direction"), p("magnitude"), p("position")},
};

// ----- parameter runs ----------------------------------------------------------------

const char* const kEdge = "Union[Tuple[Plane, int], InternalEdge]";
// Annotation for three rotation angles, used by create_point_support, create_point_load_node and
// create_point_load.
const char* const kAngle = "Tuple[float, float, float]";

// Keyword-only components, each with its stiffness (and, on beams, its non-linear function).
void components(std::vector<Param>& out, std::initializer_list<const char*> names, const char* freedom,
                const char* const* stiffness_names, bool functions = false) {
    // Index into stiffness_names: one step per component name, or two with functions. The array
    // must hold names.size() entries, or twice that many.
    size_t i = 0;
    for (const char* c : names) {
        // freedom is annotation text used as given, so the quoted form passed for the beam point
        // support stays a string forward reference.
        out.push_back(kw_opt(c, freedom));
        out.push_back(kw_opt(stiffness_names[i++], "float"));
        // With functions set, the entry after each stiffness is the function name, which is why
        // six_with_functions alternates stiffness and function.
        if (functions) out.push_back(kw_opt(stiffness_names[i++], "NonLinearFunction"));
    }
}

// Six entries for the six component names; used by the beam point support and the edge line
// support.
const char* const six_stiffnesses[] = {"stiffness_x", "stiffness_y", "stiffness_z",
                                       "stiffness_rx", "stiffness_ry", "stiffness_rz"};
// Twelve entries, stiffness then function for each component, read two at a time when functions is
// true.
const char* const six_with_functions[] = {"stiffness_x", "function_x", "stiffness_y", "function_y",
                                          "stiffness_z", "function_z", "stiffness_rx", "function_rx",
                                          "stiffness_ry", "function_ry", "stiffness_rz", "function_rz"};
// Four entries for the hinge components ux, uy, uz and fix, in that order.
const char* const four_stiffnesses[] = {"stiffness_ux", "stiffness_uy", "stiffness_uz", "stiffness_fix"};

// Builds a signature as head, then whatever `more` appends, then tail. With no `more` it is just
// head followed by tail.
std::vector<Param> params(std::initializer_list<Param> head, void (*more)(std::vector<Param>&) = nullptr,
                          std::initializer_list<Param> tail = {}) {
    std::vector<Param> out(head);
    if (more) more(out);
    // tail always comes after the generated components, so options such as c_sys and origin follow
    // the last stiffness.
    out.insert(out.end(), tail);
    return out;
}

// Six support and hinge creators. Each parameter list is the signature of the generated Python
// method, and the last string is its docstring.
Defs support_creators() {
    return {
        creator<point_support>("create_point_support", {
            req("name", "str"),
            req("node", "Node"),
            req("spring_type", "PointSupport.Type"),
            req("freedom", "Tuple[PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, "
                           "PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom]"),
            req("stiffness", "Tuple[float, float, float, float, float, float]"),
            req("c_sys", "PointSupport.CSys"),
            {"default_size", "float", real(0.2)},
            kw_opt("angle", kAngle),
        }, "PointSupport",
            "Create a point support in a node.\n"
            "\n"
            ":param name: name of the support\n"
            ":param node: node (created by create_node) that carries the support\n"
            ":param spring_type: type of the support\n"
            ":param freedom: constraint per component, in the order X, Y, Z, Rx, Ry, Rz\n"
            ":param stiffness: stiffness per component, in the same order [N/m]\n"
            ":param c_sys: coordinate system\n"
            ":param default_size: size of the support [m] (default 0.2)\n"
            ":param angle: rotation (Rx, Ry, Rz) of the support about the global X, Y and Z axes [deg]\n"
            ":return: the new point support\n"),
        creator<point_support_on_beam>("create_point_support_on_beam", params(
            {req("beam", "Beam"), kw_opt("name", "str")},
            [](std::vector<Param>& out) {
                // Adds x, stiffness_x, y, stiffness_y, and so on up to rz, stiffness_rz: 12
                // keyword-only parameters, giving 21 with the 2 head and 7 tail parameters.
                components(out, {"x", "y", "z", "rx", "ry", "rz"}, "'PointSupportLine.Freedom'", six_stiffnesses);
            },
            {
                kw_opt("default_size", "float"),
                kw_opt("c_sys", "'PointSupportLine.CSys'"),
                kw_opt("c_def", "'PointSupportLine.CDef'"),
                kw_opt("position_x", "float"),
                kw_opt("origin", "'PointSupportLine.Origin'"),
                kw_opt("repeat", "int"),
                kw_opt("delta_x", "float"),
            }), "PointSupportLine",
            "Create one or more point supports on a beam.\n"
            "\n"
            ":param beam: beam (created by create_beam) that carries the support\n"
            ":param name: name of the support; default 'Sb{i}'\n"
            ":param x: constraint in the X direction\n"
            ":param stiffness_x: stiffness in the X direction, for a flexible constraint [N/m]\n"
            ":param y: constraint in the Y direction\n"
            ":param stiffness_y: stiffness in the Y direction, for a flexible constraint [N/m]\n"
            ":param z: constraint in the Z direction\n"
            ":param stiffness_z: stiffness in the Z direction, for a flexible constraint [N/m]\n"
            ":param rx: constraint about the X axis\n"
            ":param stiffness_rx: stiffness about the X axis, for a flexible constraint [Nm/rad]\n"
            ":param ry: constraint about the Y axis\n"
            ":param stiffness_ry: stiffness about the Y axis, for a flexible constraint [Nm/rad]\n"
            ":param rz: constraint about the Z axis\n"
            ":param stiffness_rz: stiffness about the Z axis, for a flexible constraint [Nm/rad]\n"
            ":param default_size: size of the support [m]\n"
            ":param c_sys: coordinate system\n"
            ":param c_def: coordinate definition: absolute [m] or relative\n"
            ":param position_x: position along the beam, measured from origin [m] (absolute) or [-] (relative)\n"
            ":param origin: end of the beam from which the position is measured\n"
            ":param repeat: number of uniformly distributed supports\n"
            ":param delta_x: distance between the repeated supports [m] (absolute) or [-] (relative)\n"
            ":return: the new point support on the beam\n"),
        creator<line_support_on_beam>("create_line_support_on_beam", params(
            {req("beam", "Beam"), kw_opt("name", "str")},
            [](std::vector<Param>& out) {
                // With functions true, each component adds three parameters (constraint,
                // stiffness, function), 18 in all, read from six_with_functions two names at a
                // time.
                components(out, {"x", "y", "z", "rx", "ry", "rz"}, "LineSupportLine.Freedom", six_with_functions,
                           true);
            },
            {
                kw_opt("c_sys", "LineSupportLine.CSys"),
                kw_opt("extent", "LineSupportLine.Extent"),
                kw_opt("c_def", "LineSupportLine.CDef"),
                kw_opt("position_x1", "float"),
                kw_opt("position_x2", "float"),
                kw_opt("origin", "LineSupportLine.Origin"),
            }), "LineSupportLine",
            "Create a line support along a beam.\n"
            "\n"
            ":param beam: beam (created by create_beam) that carries the support\n"
            ":param name: name of the support; default 'Slb{i}'\n"
            ":param x: constraint in the X direction\n"
            ":param stiffness_x: stiffness in the X direction [N/m2]\n"
            ":param function_x: non-linear function in the X direction (created by create_nonlinear_function)\n"
            ":param y: constraint in the Y direction\n"
            ":param stiffness_y: stiffness in the Y direction [N/m2]\n"
            ":param function_y: non-linear function in the Y direction\n"
            ":param z: constraint in the Z direction\n"
            ":param stiffness_z: stiffness in the Z direction [N/m2]\n"
            ":param function_z: non-linear function in the Z direction\n"
            ":param rx: constraint about the X axis\n"
            ":param stiffness_rx: stiffness about the X axis [Nm/m/rad]\n"
            ":param function_rx: non-linear function about the X axis\n"
            ":param ry: constraint about the Y axis\n"
            ":param stiffness_ry: stiffness about the Y axis [Nm/m/rad]\n"
            ":param function_ry: non-linear function about the Y axis\n"
            ":param rz: constraint about the Z axis\n"
            ":param stiffness_rz: stiffness about the Z axis [Nm/m/rad]\n"
            ":param function_rz: non-linear function about the Z axis\n"
            ":param c_sys: coordinate system\n"
            ":param extent: extent of the support along the beam\n"
            ":param c_def: coordinate definition: absolute [m] or relative\n"
            ":param position_x1: start of the support, measured from origin [m] (absolute) or [-] (relative)\n"
            ":param position_x2: end of the support, measured from origin [m] (absolute) or [-] (relative)\n"
            ":param origin: end of the beam from which the positions are measured\n"
            ":return: the new line support on the beam\n"),
        creator<line_support_on_plane>("create_line_support_on_plane", params(
            {req("edge", kEdge), kw_opt("name", "str")},
            [](std::vector<Param>& out) {
                // Twelve parameters, as on the beam point support, but here the freedom annotation
                // is unquoted.
                components(out, {"x", "y", "z", "rx", "ry", "rz"}, "LineSupportSurface.Freedom", six_stiffnesses);
            },
            {
                kw_opt("c_sys", "LineSupportSurface.CSys"),
                kw_opt("c_def", "LineSupportSurface.CDef"),
                kw_opt("position_x1", "float"),
                kw_opt("position_x2", "float"),
                kw_opt("origin", "LineSupportSurface.Origin"),
            }), "LineSupportSurface",
            "Create a line support along a plane edge.\n"
            "\n"
            ":param edge: the edge: a tuple of a plane (created by create_plane) and its edge number, counted from "
            "1, or an internal edge (created by create_internal_edge)\n"
            ":param name: name of the support; default 'Sle{i}'\n"
            ":param x: constraint in the X direction\n"
            ":param stiffness_x: stiffness in the X direction [N/m2]\n"
            ":param y: constraint in the Y direction\n"
            ":param stiffness_y: stiffness in the Y direction [N/m2]\n"
            ":param z: constraint in the Z direction\n"
            ":param stiffness_z: stiffness in the Z direction [N/m2]\n"
            ":param rx: constraint about the X axis\n"
            ":param stiffness_rx: stiffness about the X axis [Nm/m/rad]\n"
            ":param ry: constraint about the Y axis\n"
            ":param stiffness_ry: stiffness about the Y axis [Nm/m/rad]\n"
            ":param rz: constraint about the Z axis\n"
            ":param stiffness_rz: stiffness about the Z axis [Nm/m/rad]\n"
            ":param c_sys: coordinate system\n"
            ":param c_def: coordinate definition: absolute [m] or relative\n"
            ":param position_x1: start of the support along the edge, measured from origin [m] (absolute) or [-] "
            "(relative)\n"
            ":param position_x2: end of the support along the edge, measured from origin [m] (absolute) or [-] "
            "(relative)\n"
            ":param origin: end of the edge from which the positions are measured\n"
            ":return: the new line support on the plane edge\n"),
        creator<surface_support>("create_surface_support", {
            req("plane", "Plane"),
            req("subsoil", "Subsoil"),
            kw_opt("name", "str"),
        }, "SurfaceSupportSurface",
            "Create a surface support under a plane.\n"
            "\n"
            ":param plane: plane (created by create_plane) that the support carries\n"
            ":param subsoil: subsoil (created by create_subsoil) that represents the support\n"
            ":param name: name of the support; default 'SS{i}'\n"
            ":return: the new surface support\n"),
        creator<hinge_on_plane>("create_hinge_on_plane", params(
            {req("edge", kEdge), kw_opt("name", "str")},
            [](std::vector<Param>& out) {
                // Four components, written as ux, stiffness_ux, uy, stiffness_uy, uz,
                // stiffness_uz, fix, stiffness_fix: eight parameters.
                components(out, {"ux", "uy", "uz", "fix"}, "HingeOnPlane.Freedom", four_stiffnesses);
            },
            {
                kw_opt("c_def", "HingeOnPlane.CDef"),
                kw_opt("position_x1", "float"),
                kw_opt("position_x2", "float"),
                kw_opt("origin", "HingeOnPlane.Origin"),
            }), "HingeOnPlane",
            "Create a hinge along a plane edge.\n"
            "\n"
            ":param edge: the edge: a tuple of a plane (created by create_plane) and its edge number, counted from "
            "1, or an internal edge (created by create_internal_edge)\n"
            ":param name: name of the hinge; default 'L{i}'\n"
            ":param ux: constraint in the X direction\n"
            ":param stiffness_ux: stiffness in the X direction [N/m2]\n"
            ":param uy: constraint in the Y direction\n"
            ":param stiffness_uy: stiffness in the Y direction [N/m2]\n"
            ":param uz: constraint in the Z direction\n"
            ":param stiffness_uz: stiffness in the Z direction [N/m2]\n"
            ":param fix: constraint about the X axis\n"
            ":param stiffness_fix: stiffness about the X axis [Nm/m/rad]\n"
            ":param c_def: coordinate definition: absolute [m] or relative\n"
            ":param position_x1: start of the hinge along the edge, measured from origin [m] (absolute) or [-] "
            "(relative)\n"
            ":param position_x2: end of the hinge along the edge, measured from origin [m] (absolute) or [-] "
            "(relative)\n"
            ":param origin: end of the edge from which the positions are measured\n"
            ":return: the new hinge on the plane edge\n"),
    };
}

// Load group, load cases, combinations and result class. name is the first, required parameter in
// each except create_nonlinear_load_combination, where it is keyword-only and optional.
Defs loading_creators() {
    return {
        creator<load_group>("create_load_group", {
            req("name", "str"),
            req("load_option", "LoadGroup.LoadOption"),
            opt("relation", "LoadGroup.RelationOption"),
            opt("load_type", "LoadGroup.LoadTypeOption"),
        }, "LoadGroup",
            "Method to construct a load group.\n"
            "\n"
            ":param name: name of the load group, shown in struva\n"
            ":param load_option: kind of load group\n"
            ":param relation: relation of the load cases in the group\n"
            ":param load_type: load type of the group\n"
            ":return: the new load group\n"),
        creator<permanent_load_case>("create_permanent_load_case", {
            req("name", "str"),
            req("description", "str"),
            req("load_group", "LoadGroup"),
            req("load_type", "LoadCase.PermanentLoadType"),
            opt("direction", "LoadCase.Direction"),
            opt("primary_effect", "LoadCase"),
        }, "PermanentLoadCase",
            "Method to construct a permanent load case.\n"
            "\n"
            ":param name: name of the load case, shown in struva\n"
            ":param description: description of the load case, shown in struva\n"
            ":param load_group: load group (created by create_load_group) in which the load case is placed\n"
            ":param load_type: permanent load type\n"
            ":param direction: direction of the load for the SELF_WEIGHT load type (default NEG_Z)\n"
            ":param primary_effect: load case created before, for the PRIMARY_EFFECT load type\n"
            ":return: the new permanent load case\n"),
        creator<variable_load_case>("create_variable_load_case", {
            req("name", "str"),
            req("description", "str"),
            req("load_group", "LoadGroup"),
            req("load_type", "LoadCase.VariableLoadType"),
            opt("specification", "LoadCase.Specification"),
            opt("duration", "LoadCase.Duration"),
            opt("primary_effect", "LoadCase"),
        }, "VariableLoadCase",
            "Method to construct a variable load case.\n"
            "\n"
            ":param name: name of the load case, shown in struva\n"
            ":param description: description of the load case, shown in struva\n"
            ":param load_group: load group (created by create_load_group) in which the load case is placed\n"
            ":param load_type: variable load type\n"
            ":param specification: kind of variable load: standard, temperature, static wind, earthquake or snow\n"
            ":param duration: duration of the load case\n"
            ":param primary_effect: load case created before, for the PRIMARY_EFFECT load type\n"
            ":return: the new variable load case\n"),
        creator<load_combination>("create_load_combination", {
            req("name", "str"),
            req("load_type", "LoadCombination.Type"),
            req("load_cases", "Dict[LoadCase, float]"),
            kw_opt("description", "str"),
        }, "LoadCombination",
            "Method to construct a load combination.\n"
            "\n"
            ":param name: name of the combination, shown in struva\n"
            ":param load_type: type of the combination\n"
            ":param load_cases: load cases created before, each with its coefficient\n"
            ":param description: description of the combination\n"
            ":return: the new load combination\n"),
        creator<nonlinear_load_combination>("create_nonlinear_load_combination", {
            req("load_type", "NonLinearLoadCombination.Type"),
            req("load_cases", "Dict[LoadCase, float]"),
            kw_opt("name", "str"),
            kw_opt("description", "str"),
        }, "NonLinearLoadCombination",
            "Create a non-linear load combination.\n"
            "\n"
            ":param load_type: type of the combination\n"
            ":param load_cases: load cases created before, each with its coefficient\n"
            ":param name: name of the combination, shown in struva; default 'NC{i}'\n"
            ":param description: description of the combination\n"
            ":return: the new non-linear load combination\n"),
        creator<result_class>("create_result_class", {
            req("name", "str"),
            opt("combinations", "List[LoadCombination]"),
            opt("nonlinear_combinations", "List[NonLinearLoadCombination]"),
        }, "ResultClass",
            "Method to construct a result class.\n"
            "\n"
            ":param name: name of the result class, shown in struva\n"
            ":param combinations: load combinations created by create_load_combination\n"
            ":param nonlinear_combinations: non-linear load combinations created by "
            "create_nonlinear_load_combination\n"
            ":return: the new result class\n"),
    };
}

// Point creators. create_point_moment_node alone gives c_sys a computed default,
// PointMomentNode.CSys.GLOBAL, and lets name be passed positionally.
Defs point_load_creators() {
    return {
        creator<point_load_node>("create_point_load_node", {
            req("node", "Node"),
            req("load_case", "LoadCase"),
            req("load", "float"),
            kw_opt("name", "str"),
            kw_opt("direction", "PointLoadNode.Direction"),
            kw_opt("c_sys", "PointLoadNode.CSys"),
            kw_opt("angle", kAngle),
        }, "PointLoadNode",
            "Method to construct a point load in a node.\n"
            "\n"
            ":param node: node (created by create_node) on which the load acts\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param load: magnitude of the load [N]\n"
            ":param name: name of the load, shown in struva; default 'F{i}'\n"
            ":param direction: direction of the load (default Z)\n"
            ":param c_sys: coordinate system (default GLOBAL)\n"
            ":param angle: rotations (Rx, Ry, Rz) about the global X, Y and Z axes [deg]\n"
            ":return: the new point load in the node\n"),
        creator<point_load>("create_point_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("beam", "Beam"),
            req("direction", "PointLoad.Direction"),
            req("load_type", "PointLoad.Type"),
            req("load_value", "float"),
            opt("c_sys", "PointLoad.CSys"),
            opt("c_def", "PointLoad.CDef"),
            opt("position_x", "float"),
            opt("origin", "PointLoad.Origin"),
            opt("repeat", "int"),
            opt("ey", "float"),
            opt("ez", "float"),
            kw_opt("angle", kAngle),
        }, "PointLoad",
            "Method to construct a point load on a beam.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param beam: beam (created by create_beam) to which the load is applied\n"
            ":param direction: direction of the load\n"
            ":param load_type: type of the load\n"
            ":param load_value: magnitude of the load [N]\n"
            ":param c_sys: coordinate system (default GLOBAL)\n"
            ":param c_def: coordinate definition (default RELATIVE)\n"
            ":param position_x: position of the load (default 0)\n"
            ":param origin: origin of the position (default FROM_START)\n"
            ":param repeat: number of loads, distributed uniformly over the beam (default 1)\n"
            ":param ey: eccentricity in Y from the centre line of the beam [m] (default 0)\n"
            ":param ez: eccentricity in Z from the centre line of the beam [m] (default 0)\n"
            ":param angle: rotations (Rx, Ry, Rz) about the X, Y and Z axes [deg] (default 0)\n"
            ":return: the new point load on the beam\n"),
        creator<point_moment_node>("create_point_moment_node", {
            req("node", "Node"),
            req("load_case", "LoadCase"),
            req("load", "float"),
            req("direction", "PointMomentNode.Direction"),
            opt("name", "str"),
            {"c_sys", "PointMomentNode.CSys", computed("PointMomentNode.CSys.GLOBAL")},
        }, "PointMomentNode",
            "Create a point moment on an existing node.\n"
            "\n"
            ":param node: node (created by create_node) on which the moment acts\n"
            ":param load_case: load case created before, in which the moment is placed\n"
            ":param load: magnitude of the moment [Nm]\n"
            ":param direction: direction of the moment\n"
            ":param name: name of the moment, shown in struva; default 'M{i}'\n"
            ":param c_sys: coordinate system\n"
            ":return: the new point moment in the node\n"),
    };
}

// create_line_load has fifteen required parameters and no defaults. The other three take m1 or p1
// with an optional second magnitude; the two edge creators make load_case keyword-only but still
// required.
Defs line_load_creators() {
    return {
        creator<line_load>("create_line_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("beam", "Beam"),
            req("load_type", "LineLoad.Type"),
            req("distribution", "LineLoad.Distribution"),
            req("load_start", "float"),
            req("load_end", "float"),
            req("direction", "LineLoad.Direction"),
            req("position_start", "float"),
            req("position_end", "float"),
            req("c_def", "LineLoad.CDef"),
            req("c_sys", "LineLoad.CSys"),
            req("origin", "LineLoad.Origin"),
            req("ey", "float"),
            req("ez", "float"),
        }, "LineLoad",
            "Method to construct a line load on a beam.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param beam: beam (created by create_beam) on which the load acts\n"
            ":param load_type: type of the load\n"
            ":param distribution: distribution of the load\n"
            ":param load_start: magnitude of the load at the start point [N]\n"
            ":param load_end: magnitude of the load at the end point [N]\n"
            ":param direction: direction of the load\n"
            ":param position_start: position of the start point on the beam [m]\n"
            ":param position_end: position of the end point on the beam [m]\n"
            ":param c_def: coordinate definition\n"
            ":param c_sys: coordinate system\n"
            ":param origin: origin of the positions\n"
            ":param ey: eccentricity in Y from the centre line of the beam [m]\n"
            ":param ez: eccentricity in Z from the centre line of the beam [m]\n"
            ":return: the new line load on the beam\n"),
        creator<line_moment_on_beam>("create_line_moment_on_beam", {
            req("beam", "Beam"),
            req("load_case", "LoadCase"),
            req("m1", "float"),
            opt("m2", "float"),
            kw_opt("name", "str"),
            kw_opt("direction", "LineMomentOnBeam.Direction"),
            kw_opt("c_def", "LineMomentOnBeam.CDef"),
            kw_opt("position_x1", "float"),
            kw_opt("position_x2", "float"),
            kw_opt("origin", "LineMomentOnBeam.Origin"),
        }, "LineMomentOnBeam",
            "Method to construct a line moment on a beam.\n"
            "\n"
            ":param beam: beam (created by create_beam) on which the moment acts\n"
            ":param load_case: load case created before, in which the moment is placed\n"
            ":param m1: magnitude of the moment at point 1 [Nm/m]\n"
            ":param m2: magnitude of the moment at point 2 [Nm/m]; None for a uniform moment of magnitude m1\n"
            ":param name: name of the moment, shown in struva; default 'LM{i}'\n"
            ":param direction: direction of the moment (default Z)\n"
            ":param c_def: coordinate definition (default RELATIVE)\n"
            ":param position_x1: position of point 1 along the beam, from origin [m] (ABSOLUTE) or fraction "
            "(default 0.0)\n"
            ":param position_x2: position of point 2 along the beam, from origin [m] (ABSOLUTE) or fraction "
            "(default 1.0)\n"
            ":param origin: reference of the positions (default FROM_START)\n"
            ":return: the new line moment on the beam\n"),
        creator<line_moment_on_plane>("create_line_moment_on_plane", {
            req("edge", kEdge),
            req("m1", "float"),
            opt("m2", "float"),
            kw_req("load_case", "LoadCase"),
            kw_opt("name", "str"),
            kw_opt("direction", "LineMomentOnPlane.Direction"),
            kw_opt("c_def", "LineMomentOnPlane.CDef"),
            kw_opt("position_x1", "float"),
            kw_opt("position_x2", "float"),
            kw_opt("origin", "LineMomentOnPlane.Origin"),
        }, "LineMomentOnPlane",
            "Method to construct a line moment on a plane edge.\n"
            "\n"
            ":param edge: the edge: a tuple of a plane (created by create_plane) and its edge number on which the "
            "load acts, or an internal edge (created by create_internal_edge)\n"
            ":param m1: magnitude of the moment at point 1 [Nm/m]\n"
            ":param m2: magnitude of the moment at point 2 [Nm/m]; None for a uniform load of magnitude m1\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param name: name of the moment, shown in struva; default 'LMS{i}'\n"
            ":param direction: direction of the moment (default Z)\n"
            ":param c_def: coordinate definition (default RELATIVE)\n"
            ":param position_x1: position of point 1 along the edge, from origin [m] (ABSOLUTE) or fraction "
            "(default 0.0)\n"
            ":param position_x2: position of point 2 along the edge, from origin [m] (ABSOLUTE) or fraction "
            "(default 1.0)\n"
            ":param origin: reference of the positions (default FROM_START)\n"
            ":return: the new line moment on the plane edge\n"),
        creator<line_load_on_plane>("create_line_load_on_plane", {
            req("edge", kEdge),
            req("p1", "float"),
            opt("p2", "float"),
            kw_req("load_case", "LoadCase"),
            kw_opt("direction", "LineForceSurface.Direction"),
            kw_opt("name", "str"),
            kw_opt("location", "LineForceSurface.Location"),
            kw_opt("c_sys", "LineForceSurface.CSys"),
            kw_opt("c_def", "LineForceSurface.CDef"),
            kw_opt("position_x1", "float"),
            kw_opt("position_x2", "float"),
            kw_opt("origin", "LineForceSurface.Origin"),
        }, "LineForceSurface",
            "Method to construct a line load on a plane edge.\n"
            "\n"
            ":param edge: the edge: a tuple of a plane (created by create_plane) and its edge number on which the "
            "load acts, or an internal edge (created by create_internal_edge)\n"
            ":param p1: magnitude of the load at point 1 [N/m]\n"
            ":param p2: magnitude of the load at point 2 [N/m]; None for a uniform load of magnitude p1\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param direction: direction of the load (default Z)\n"
            ":param name: name of the load, shown in struva; default 'LFS{i}'\n"
            ":param location: location type (default LENGTH)\n"
            ":param c_sys: coordinate system (default LOCAL)\n"
            ":param c_def: coordinate definition (default RELATIVE)\n"
            ":param position_x1: position of point 1 along the edge, from origin [m] (ABSOLUTE) or fraction "
            "(default 0.0)\n"
            ":param position_x2: position of point 2 along the edge, from origin [m] (ABSOLUTE) or fraction "
            "(default 1.0)\n"
            ":param origin: reference of the positions (default FROM_START)\n"
            ":return: the new line load on the plane edge\n"),
    };
}

// Surface and temperature loads. name always comes first and is required, so none of their
// Creations carries a prefix.
Defs surface_load_creators() {
    return {
        creator<surface_load>("create_surface_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("plane", "Plane"),
            req("direction", "SurfaceLoad.Direction"),
            req("load_type", "SurfaceLoad.Type"),
            req("load_value", "float"),
            req("c_sys", "SurfaceLoad.CSys"),
            req("location", "SurfaceLoad.Location"),
        }, "SurfaceLoad",
            "Method to construct a surface load on a plane.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, which holds the load\n"
            ":param plane: plane (created by create_plane) on which the load acts\n"
            ":param direction: direction of the load\n"
            ":param load_type: type of the load\n"
            ":param load_value: magnitude of the load [N]\n"
            ":param c_sys: coordinate system\n"
            ":param location: location type\n"
            ":return: the new surface load\n"),
        creator<thermal_load>("create_thermal_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("beam", "Beam"),
            req("distribution", "ThermalLoad.Distribution"),
            req("delta", "float"),
            req("left_delta", "float"),
            req("right_delta", "float"),
            req("top_delta", "float"),
            req("bottom_delta", "float"),
            req("position_start", "float"),
            req("position_end", "float"),
            req("c_def", "ThermalLoad.CDef"),
            req("origin", "ThermalLoad.Origin"),
        }, "ThermalLoad",
            "Method to construct a temperature load on a beam.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, which holds the load\n"
            ":param beam: beam (created by create_beam) on which the load acts\n"
            ":param distribution: distribution of the temperature\n"
            ":param delta: temperature difference of a CONSTANT distribution\n"
            ":param left_delta: temperature difference in the +Y direction\n"
            ":param right_delta: temperature difference in the -Y direction\n"
            ":param top_delta: temperature difference in the +Z direction\n"
            ":param bottom_delta: temperature difference in the -Z direction\n"
            ":param position_start: start of the loaded stretch along the beam [m]\n"
            ":param position_end: end of the loaded stretch along the beam [m]\n"
            ":param c_def: coordinate definition: absolute or relative\n"
            ":param origin: end of the beam from which the positions are measured\n"
            ":return: the new temperature load on the beam\n"),
        creator<thermal_surface_load>("create_thermal_surface_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("plane", "Plane"),
            opt("delta", "float"),
            opt("top_delta", "float"),
            opt("bottom_delta", "float"),
        }, "ThermalSurfaceLoad",
            "Method to construct a temperature load on a plane.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, which holds the load\n"
            ":param plane: plane (created by create_plane) on which the load acts\n"
            ":param delta: temperature difference of a constant distribution\n"
            ":param top_delta: temperature difference in the +Z direction\n"
            ":param bottom_delta: temperature difference in the -Z direction\n"
            ":return: the new temperature load on the plane\n"),
    };
}

// Free loads. load_case is their only checked reference, apart from the planes in a free surface
// load's selection, which selected_planes tests.
Defs free_load_creators() {
    return {
        creator<free_surface_load>("create_free_surface_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("direction", "FreeSurfaceLoad.Direction"),
            req("q1", "float"),
            opt("q2", "float"),
            opt("q3", "float"),
            opt("points", "List[Tuple[float, float]]"),
            kw_opt("distribution", "FreeSurfaceLoad.Distribution"),
            kw_opt("selection", "List[Plane]"),
        }, "FreeSurfaceLoad",
            "Create a free surface load, defined in the XY plane only.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param direction: direction of the load\n"
            ":param q1: magnitude of the load [N]\n"
            ":param q2: magnitude of the load [N]; only with distribution DIR_X, DIR_Y or POINTS\n"
            ":param q3: magnitude of the load [N]; only with distribution POINTS\n"
            ":param points: XY coordinates of the polygon; with DIR_X or DIR_Y q1 and q2 apply in the first and "
            "second point, with POINTS q1, q2 and q3 in the first three points\n"
            ":param distribution: distribution of the load (default POINTS)\n"
            ":param selection: one or more planes (created by create_plane) on which the load is generated; "
            "without it the selection mode is automatic\n"
            ":return: the new free surface load\n"),
        creator<free_line_load>("create_free_line_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("point_1", "Tuple[float, float]"),
            req("point_2", "Tuple[float, float]"),
            req("direction", "FreeLineLoad.Direction"),
            req("magnitude_1", "float"),
            req("magnitude_2", "float"),
        }, "FreeLineLoad",
            "Create a free line load.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param point_1: XY coordinates of the first point\n"
            ":param point_2: XY coordinates of the second point\n"
            ":param direction: direction of the load\n"
            ":param magnitude_1: magnitude of the load in the first point [N]\n"
            ":param magnitude_2: magnitude of the load in the second point [N]\n"
            ":return: the new free line load\n"),
        creator<free_point_load>("create_free_point_load", {
            req("name", "str"),
            req("load_case", "LoadCase"),
            req("direction", "FreePointLoad.Direction"),
            req("magnitude", "float"),
            req("position", "Tuple[float, float]"),
        }, "FreePointLoad",
            "Create a free point load.\n"
            "\n"
            ":param name: name of the load, shown in struva\n"
            ":param load_case: load case created before, in which the load is placed\n"
            ":param direction: direction of the load\n"
            ":param magnitude: magnitude of the load [N]\n"
            ":param position: XY coordinates of the load\n"
            ":return: the new free point load\n"),
    };
}

}  // namespace

// In declaration order: create_point_support ... create_hinge_on_plane, then
// create_load_group ... create_result_class, then the point, beam line,
// plane-edge, surface, thermal and free loads (create_point_load_node ...
// create_free_point_load).
Defs loads_creators() {
    // Runs the six groups in the order listed and moves each Def out of the temporary vector each
    // run returns. The result is one list of 25 methods: 6 + 6 + 3 + 4 + 3 + 3.
    Defs out;
    // Each run builds its vector afresh on every call, so the Defs are moved rather than copied.
    for (Defs (*run)() : {support_creators, loading_creators, point_load_creators, line_load_creators,
                          surface_load_creators, free_load_creators})
        for (Def& d : run()) out.push_back(std::move(d));
    return out;
}

}  // namespace struva_model
