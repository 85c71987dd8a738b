// Point, surface and thermal loads.
#include "classes.hpp"

namespace struva {

namespace {

// The function-local static builds the text once, on the first call, and returns the same pointer
// afterwards. Calling it from the class declarations means they do not depend on definition order
// between namespace-scope objects.
const char* cdef_doc() {
    static const char* doc = enum_doc({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    });
    return doc;
}

// Built once, in the same way as cdef_doc().
const char* origin_doc() {
    static const char* doc = enum_doc({
        {"FROM_START", "position is measured from the beginning of the beam"},
        {"FROM_END", "position is measured from the end of the beam"},
    });
    return doc;
}

// The temperature distribution over the plane's thickness.
EnumDecl ThermalDistribution() { return {"Distribution", {{"CONSTANT", 0}, {"LINEAR", 1}}}; }

// Stores everything first, then tells a constant load (delta given) from a linear one (both faces given).
PyObject* thermal_surface_init(Call& c) {
    // Arguments are stored before the delta rule is checked, so a failing rule raises after the
    // attributes are already set on the object.
    if (call_super_args(c) < 0 || store_params(c) < 0) return nullptr;
    const char* kind = "CONSTANT";
    // A given delta, even 0, selects CONSTANT without looking at top_delta or bottom_delta, which
    // are still stored.
    if (c.arg<"delta">() == Py_None) {
        // Without delta both faces are needed, so delta=None, top_delta=5, bottom_delta=None
        // fails.
        if (c.arg<"top_delta">() == Py_None || c.arg<"bottom_delta">() == Py_None) {
            value_error("top_delta and bottom_delta must be defined if delta = None");
            return nullptr;
        }
        kind = "LINEAR";
    }
    // ThermalSurfaceLoad.Distribution.<kind>, the class read as the module global it is.
    Ref member = global(c, {"ThermalSurfaceLoad", "Distribution", kind});
    // This is the only attribute set outside store_params, and it is the name listed after
    // ThermalSurfaceLoad's writer.
    if (!member || set_attr(c, id<"_distribution">(), member.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Declares a parameter that defaults to None and is stored under its own name, positional unless
// `kind` says otherwise.
Param kept(const char* n, const char* ann, Kind kind = Pos) { return {n, ann, none, kind, n}; }
// Declares a required positional parameter stored under `store`.
Param req(const char* n, const char* ann, const char* store) { return {n, ann, required, Pos, store}; }
// Stored under its own name.
Param req(const char* n, const char* ann) { return req(n, ann, n); }

}  // namespace

// Node, load case and load are required. Direction, c_sys and angle default to None and are
// written only when not None.
const ClassDecl PointLoadNode{"PointLoadNode", "StruvaObject", nullptr, {
    CSys(),
    Direction(),
    init(notice("create_point_load_node"), {
        object_id,
        name,
        req("node", "Node", "_node"),
        req("load_case", "LoadCase", "_load_case"),
        req("load", "float"),
        kept("direction", "Direction"),
        kept("c_sys", "CSys"),
        kept("angle", "Tuple[float, float, float]"),
    }),
    prop("node", "Node", "_node"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"node", "_node", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"load", "load"},
        {"direction", "direction", IfNotNone, Value},
        {"c_sys", "c_sys", IfNotNone, Value},
        {"angle", "angle", IfNotNone},
    }),
}};

// angle is the only keyword-only parameter. Type has a single member, FORCE with value 0, and
// every optional value is written only when not None.
const ClassDecl PointLoad{"PointLoad", "StruvaObject", nullptr, {
    CSys(),
    CDef(cdef_doc()),
    Direction(),
    Distribution(),
    Origin(origin_doc()),
    EnumDecl{"Type", {{"FORCE", 0}}},
    init(notice("create_point_load"), {
        object_id,
        name,
        req("load_case", "LoadCase", "_load_case"),
        req("beam", "Beam", "_beam"),
        req("direction", "Direction"),
        req("load_type", "Type"),
        req("load_value", "float"),
        kept("c_sys", "CSys"),
        kept("c_def", "CDef"),
        kept("position_x", "float"),
        kept("origin", "Origin"),
        kept("repeat", "int"),
        kept("ey", "float"),
        kept("ez", "float"),
        kept("angle", "Tuple[float, float, float]", KwOnly),
    }),
    prop("beam", "Beam", "_beam"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"beam", "_beam", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"load_type", "load_type", Always, Value},
        {"load_value", "load_value"},
        {"c_sys", "c_sys", IfNotNone, Value},
        {"c_def", "c_def", IfNotNone, Value},
        {"position_x", "position_x", IfNotNone},
        {"origin", "origin", IfNotNone, Value},
        {"repeat", "repeat", IfNotNone},
        {"ey", "ey", IfNotNone},
        {"ez", "ez", IfNotNone},
        {"angle", "angle", IfNotNone},
    }),
}};

// Every parameter is required and every key is written with no condition.
const ClassDecl PointMomentNode{"PointMomentNode", "StruvaObject", nullptr, {
    CSys(),
    Direction(),
    init(notice_stop("create_point_moment_node"), {
        object_id,
        name,
        req("node", "Node", "_node"),
        req("load_case", "LoadCase", "_load_case"),
        req("load", "float"),
        req("direction", "Direction"),
        req("c_sys", "CSys"),
    }),
    prop("node", "Node", "_node"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"node", "_node", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"load", "load"},
        {"direction", "direction", Always, Value},
        {"c_sys", "c_sys", Always, Value},
    }),
}};

// All parameters are required, and the plane and load case are written as ids.
const ClassDecl SurfaceLoad{"SurfaceLoad", "StruvaObject", nullptr, {
    Direction(),
    EnumDecl{"Type", {{"FORCE", 0}, {"SELF_WEIGHT", 1}}},
    CSys(),
    Location(),
    init(notice("create_surface_load"), {
        object_id,
        name,
        req("load_case", "LoadCase", "_load_case"),
        req("plane", "Plane", "_plane"),
        req("direction", "Direction"),
        req("load_type", "Type"),
        req("load_value", "float"),
        req("c_sys", "CSys"),
        req("location", "Location"),
    }),
    prop("plane", "Plane", "_plane"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"plane", "_plane", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"load_type", "load_type", Always, Value},
        {"load_value", "load_value"},
        {"c_sys", "c_sys", Always, Value},
        {"location", "location", Always, Value},
    }),
}};

// The caller passes the distribution and every delta, and nothing is derived from them, unlike in
// ThermalSurfaceLoad.
const ClassDecl ThermalLoad{"ThermalLoad", "StruvaObject", nullptr, {
    ThermalDistribution(),
    CDef(cdef_doc()),
    Origin(origin_doc()),
    init(notice("create_thermal_load"), {
        object_id,
        name,
        req("load_case", "LoadCase", "_load_case"),
        req("beam", "Beam", "_beam"),
        req("distribution", "Distribution"),
        req("delta", "float"),
        req("left_delta", "float"),
        req("right_delta", "float"),
        req("top_delta", "float"),
        req("bottom_delta", "float"),
        req("position_start", "float"),
        req("position_end", "float"),
        req("c_def", "CDef"),
        req("origin", "Origin"),
    }),
    prop("beam", "Beam", "_beam"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"beam", "_beam", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"distribution", "distribution", Always, Value},
        {"delta", "delta"},
        {"left_delta", "left_delta"},
        {"right_delta", "right_delta"},
        {"top_delta", "top_delta"},
        {"bottom_delta", "bottom_delta"},
        {"c_def", "c_def", Always, Value},
        {"position_start", "position_start"},
        {"position_end", "position_end"},
        {"origin", "origin", Always, Value},
    }),
}};

// The derived distribution is kept in `_distribution` and is not among the keys this writer emits.
const ClassDecl ThermalSurfaceLoad{"ThermalSurfaceLoad", "StruvaObject", nullptr, {
    ThermalDistribution(),
    [] {
        // Declares the parameters with the default layout; the body is replaced just below.
        Def d = init(notice("create_thermal_surface_load"), {
            object_id,
            name,
            req("load_case", "LoadCase", "_load_case"),
            req("plane", "Plane", "_plane"),
            kept("delta", "float"),
            kept("top_delta", "float"),
            kept("bottom_delta", "float"),
        });
        // Sets thermal_surface_init as the body, the same step init_with takes in
        // point_supports.cpp.
        d.body = thermal_surface_init;
        return d;
    }(),
    writer({
        {"plane", "_plane", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"delta", "delta"},
        {"top_delta", "top_delta"},
        {"bottom_delta", "bottom_delta"},
    }),
}, {"_distribution"}};

// Collects the six load declarations.
const Group point_surface_loads_classes{&PointLoadNode, &PointLoad, &PointMomentNode,
                                        &SurfaceLoad, &ThermalLoad, &ThermalSurfaceLoad};

}  // namespace struva
