// Line loads on beams and plane edges.
#include "classes.hpp"

namespace struva {

namespace {


// Absolute positions need both positions: `c_def` against the class's own CDef.ABSOLUTE.
int positions_check(Call& c, const char* cls) {
    // The class name picks that class's own CDef.ABSOLUTE, so one check serves LineMomentOnBeam,
    // LineMomentOnPlane and LineForceSurface.
    Ref absolute = global(c, {cls, "CDef", "ABSOLUTE"});
    if (!absolute) return -1;
    PyObject* c_def = c.arg<"c_def">();
    int eq = equals(c_def, absolute.get());
    if (eq < 0) return -1;
    // Only None counts as missing; for example, ABSOLUTE with position_x1=0.0 and position_x2=2.5
    // passes.
    if (eq && (c.arg<"position_x1">() == Py_None || c.arg<"position_x2">() == Py_None))
        return value_error_with("position_x1 and position_x2 must be set if c_def = ", c_def);
    return 0;
}


// A beam moment has no edge, so only the position rule applies.
int beam_moment_check(Call& c) { return positions_check(c, "LineMomentOnBeam"); }

int plane_moment_check(Call& c) {
    // The edge is validated before the positions, so an edge error wins when both are wrong.
    if (plane_edge::check_counted(c, c.arg<"edge">()) < 0) return -1;
    return positions_check(c, "LineMomentOnPlane");
}

// Edge number (only on a plane with corner nodes), positions, then coordinate system against location.
PyObject* line_force_surface_init(Call& c) {
    // None of LineForceSurface's parameters names a store attribute; the body itself stores
    // everything at the end, after all checks pass.
    if (call_super_args(c) < 0) return nullptr;
    PyObject* edge = c.arg<"edge">();
    // The edge may be a (plane, n) pair or an InternalEdge; only a pair goes through the
    // edge-number check.
    int pair = plane_edge::is_pair(c, edge);
    if (pair < 0) return nullptr;
    if (pair) {
        Ref plane(plane_edge::item(edge, 0));
        if (!plane) return nullptr;
        Ref corner_nodes(PyObject_GetAttr(plane.get(), id<"_corner_nodes">()));
        if (!corner_nodes) return nullptr;
        // The counted check runs only when the plane's _corner_nodes is true; a plane with no
        // corner nodes skips it.
        int any = PyObject_IsTrue(corner_nodes.get());
        if (any < 0 || (any && plane_edge::check_pair_counted(c, edge) < 0)) return nullptr;
    }
    // The positions are checked after the edge and before the coordinate-system rule.
    if (positions_check(c, "LineForceSurface") < 0) return nullptr;
    // if c_sys == LineForceSurface.CSys.LOCAL and location != LineForceSurface.Location.LENGTH:
    //     raise ValueError(f"location must be {LineForceSurface.Location.LENGTH} with c_sys = {c_sys}.")
    Ref local = global(c, {"LineForceSurface", "CSys", "LOCAL"});
    if (!local) return nullptr;
    PyObject* c_sys = c.arg<"c_sys">();
    // The argument is compared as passed, not through the c_sys property, which falls back to
    // LOCAL.
    int is_local = equals(c_sys, local.get());
    if (is_local < 0) return nullptr;
    if (is_local) {
        Ref length = global(c, {"LineForceSurface", "Location", "LENGTH"});
        if (!length) return nullptr;
        int other = differs(c.arg<"location">(), length.get());
        if (other < 0) return nullptr;
        if (other) {
            // LENGTH is read again before formatting, as the f-string in the comment above reads
            // it a second time.
            length = global(c, {"LineForceSurface", "Location", "LENGTH"});
            if (!length) return nullptr;
            // PyObject_Format with a null spec matches format(x, "") as used by an f-string, and
            // c_sys is formatted only if this step succeeds.
            Ref length_text(PyObject_Format(length.get(), nullptr));
            Ref c_sys_text(length_text ? Ref(PyObject_Format(c_sys, nullptr)) : Ref());
            if (!c_sys_text) return nullptr;
            PyErr_Format(PyExc_ValueError, "location must be %U with c_sys = %U.", length_text.get(), c_sys_text.get());
            return nullptr;
        }
    }
    // Storing happens only after every check passes; the eleven names match the attribute list
    // after LineForceSurface's members.
    if (set_attrs(c, {
            {id<"_edge">(), edge},
            {id<"_load_case">(), c.arg<"load_case">()},
            {id<"direction">(), c.arg<"direction">()},
            {id<"p1">(), c.arg<"p1">()},
            {id<"p2">(), c.arg<"p2">()},
            {id<"_c_sys">(), c_sys},
            {id<"_location">(), c.arg<"location">()},
            {id<"_c_def">(), c.arg<"c_def">()},
            {id<"_position_x1">(), c.arg<"position_x1">()},
            {id<"_position_x2">(), c.arg<"position_x2">()},
            {id<"_origin">(), c.arg<"origin">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// UNIFORM without a second magnitude, TRAPEZOIDAL with one.
PyObject* force_distribution(Call& c) {
    // The test is identity with None, so p2=0.0 gives TRAPEZOIDAL.
    Ref p2(PyObject_GetAttr(c.self(), id<"p2">()));
    if (!p2) return nullptr;
    return global(c, {"LineForceSurface", "Distribution", p2.get() == Py_None ? "UNIFORM" : "TRAPEZOIDAL"}).release();
}

// "edge" first: [plane id, edge number] for a (plane, n) pair, else the internal edge's id;
// then the keys of the writer's table.
PyObject* edge_writer(Call& c) {
    Ref edge(PyObject_GetAttr(c.self(), id<"_edge">()));
    if (!edge) return nullptr;
    // form_of supplies the value of the "edge" key; a failure returns nullptr before the dict is
    // built.
    Ref form(plane_edge::form_of(c, edge.get(), true));
    if (!form) return nullptr;
    Ref out(new_dict(key_count(c) + 4));
    // "edge" is inserted before the table keys, so it comes first in the output.
    if (!out || PyDict_SetItem(out.get(), id<"edge">(), form.get()) < 0) return nullptr;
    if (write_keys_to(c, out.get()) < 0) return nullptr;
    return out.release();
}

// The helper gives LineMomentOnPlane and LineForceSurface the same writer body, so both output
// "edge" first.
Def edge_writer_with(std::vector<Key> keys) {
    Def d = writer(std::move(keys));
    d.body = edge_writer;
    return d;
}

// req builds a required positional parameter that store_params saves under store.
Param req(const char* n, const char* ann, const char* store) { return {n, ann, required, Pos, store}; }

// The beam docs are used by LineLoad and LineMomentOnBeam; the edge docs below by
// LineMomentOnPlane and LineForceSurface.
const char* beam_cdef_doc() {
    return enum_doc({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    });
}
const char* beam_origin_doc() {
    return enum_doc({
        {"FROM_START", "position is measured from the beginning of the beam"},
        {"FROM_END", "position is measured from the end of the beam"},
    });
}
const char* edge_cdef_doc() {
    return enum_doc({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the plane edge"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    });
}
const char* edge_origin_doc() {
    return enum_doc({
        {"FROM_START", "position is measured from the beginning of the plane edge"},
        {"FROM_END", "position is measured from the end of the plane edge"},
    });
}

}  // namespace

// Every parameter after name is required and stored directly, and no check function is attached.
const ClassDecl LineLoad{"LineLoad", "StruvaObject", nullptr, {
    CSys(),
    CDef(beam_cdef_doc()),
    Direction(),
    Distribution(),
    Origin(beam_origin_doc()),
    EnumDecl{"Type", {{"FORCE", 0}, {"SELF_WEIGHT", 1}}},
    init(notice("create_line_load"), {
        object_id,
        name,
        req("load_case", "LoadCase", "_load_case"),
        req("beam", "Beam", "_beam"),
        req("load_type", "Type", "load_type"),
        req("distribution", "Distribution", "distribution"),
        req("load_start", "float", "load_start"),
        req("load_end", "float", "load_end"),
        req("direction", "Direction", "direction"),
        req("c_sys", "CSys", "c_sys"),
        req("position_start", "float", "position_start"),
        req("position_end", "float", "position_end"),
        req("c_def", "CDef", "c_def"),
        req("origin", "Origin", "origin"),
        req("ey", "float", "ey"),
        req("ez", "float", "ez"),
    }),
    prop("beam", "Beam", "_beam"),
    prop("load_case", "LoadCase", "_load_case"),
    writer({
        {"beam", "_beam", Always, Id},
        {"load_type", "load_type", Always, Value},
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"distribution", "distribution", Always, Value},
        {"load_start", "load_start"},
        {"load_end", "load_end"},
        {"c_sys", "c_sys", Always, Value},
        {"position_start", "position_start"},
        {"position_end", "position_end"},
        {"c_def", "c_def", Always, Value},
        {"origin", "origin", Always, Value},
        {"ey", "ey"},
        {"ez", "ez"},
    }),
}};

// beam_moment_check runs as the check, so only the ABSOLUTE position rule applies.
const ClassDecl LineMomentOnBeam{"LineMomentOnBeam", "StruvaObject", nullptr, {
    CDef(beam_cdef_doc()),
    Direction(),
    Origin(beam_origin_doc()),
    init(notice_stop("create_line_moment_on_beam"), {
        object_id,
        name,
        req("beam", "Beam", "_beam"),
        req("load_case", "LoadCase", "_load_case"),
        req("m1", "float", "m1"),
        opt("m2", "float", "m2"),
        opt("direction", "Direction", "_direction"),
        opt("c_def", "CDef", "_c_def"),
        opt("position_x1", "float", "_position_x1"),
        opt("position_x2", "float", "_position_x2"),
        opt("origin", "Origin", "_origin"),
    }, nullptr, beam_moment_check),
    writer({
        {"beam", "_beam", Always, Id},
        {"load_case", "_load_case", Always, Id},
        {"m1", "m1"},
        {"m2", "m2", IfNotNone},
        {"direction", "_direction", IfNotNone, Value},
        {"c_def", "_c_def", IfNotNone, Value},
        {"position_x1", "_position_x1", IfNotNone},
        {"position_x2", "_position_x2", IfNotNone},
        {"origin", "_origin", IfNotNone, Value},
    }),
}};

// plane_moment_check validates the edge and then the positions.
const ClassDecl LineMomentOnPlane{"LineMomentOnPlane", "StruvaObject", nullptr, {
    CDef(edge_cdef_doc()),
    Direction(),
    Origin(edge_origin_doc()),
    init(notice_stop("create_line_moment_on_plane"), {
        object_id,
        name,
        req("edge", "Union[Tuple[Plane, int], 'InternalEdge']", "_edge"),
        req("load_case", "LoadCase", "_load_case"),
        req("m1", "float", "m1"),
        opt("m2", "float", "m2"),
        opt("direction", "Direction", "_direction"),
        opt("c_def", "CDef", "_c_def"),
        opt("position_x1", "float", "_position_x1"),
        opt("position_x2", "float", "_position_x2"),
        opt("origin", "Origin", "_origin"),
    }, nullptr, plane_moment_check),
    prop_fn("plane", "Plane", plane_edge::plane),
    edge_writer_with({
        {"load_case", "_load_case", Always, Id},
        {"m1", "m1"},
        {"m2", "m2", IfNotNone},
        {"direction", "_direction", IfNotNone, Value},
        {"c_def", "_c_def", IfNotNone, Value},
        {"position_x1", "_position_x1", IfNotNone},
        {"position_x2", "_position_x2", IfNotNone},
        {"origin", "_origin", IfNotNone, Value},
    }),
}};

// The getters fall back to defaults when stored values are false, while the writer emits only
// non-None stored values.
const ClassDecl LineForceSurface{"LineForceSurface", "StruvaObject", nullptr, {
    CSys(),
    Direction(),
    Distribution(),
    Location(),
    CDef(edge_cdef_doc()),
    Origin(edge_origin_doc()),
    [] {
        Def d = init(notice("create_line_load_on_plane"), {
            object_id,
            name,
            {"edge", "Union[Tuple['Plane', int], 'InternalEdge']"},
            {"load_case", "LoadCase"},
            {"p1", "float"},
            opt("p2", "float"),
            opt("direction", "Direction"),
            opt("location", "Location"),
            opt("c_sys", "CSys"),
            opt("c_def", "CDef"),
            opt("position_x1", "float"),
            opt("position_x2", "float"),
            opt("origin", "Origin"),
        });
        d.body = line_force_surface_init;
        return d;
    }(),
    prop_fn("plane", "Plane", plane_edge::plane),
    prop("load_case", "LoadCase", "_load_case"),
    py_prop("c_sys", "'LineForceSurface.CSys'",
            "def c_sys(self):\n"
            "    return self._c_sys or LineForceSurface.CSys.LOCAL\n"),
    py_prop("location", "'LineForceSurface.Location'",
            "def location(self):\n"
            "    return self._location or LineForceSurface.Location.LENGTH\n"),
    prop_fn("distribution", "'LineForceSurface.Distribution'", force_distribution),
    py_prop("c_def", "'LineForceSurface.CDef'",
            "def c_def(self):\n"
            "    return self._c_def or LineForceSurface.CDef.RELATIVE\n"),
    prop("position_x1", "Optional[float]", "_position_x1"),
    prop("position_x2", "Optional[float]", "_position_x2"),
    py_prop("origin", "'LineForceSurface.Origin'",
            "def origin(self):\n"
            "    return self._origin or LineForceSurface.Origin.FROM_START\n"),
    edge_writer_with({
        {"load_case", "_load_case", Always, Id},
        {"p1", "p1"},
        {"p2", "p2", IfNotNone},
        {"direction", "direction", IfNotNone, Value},
        {"c_sys", "_c_sys", IfNotNone, Value},
        {"location", "_location", IfNotNone, Value},
        {"c_def", "_c_def", IfNotNone, Value},
        {"position_x1", "_position_x1", IfNotNone},
        {"position_x2", "_position_x2", IfNotNone},
        {"origin", "_origin", IfNotNone, Value},
    }),
}, {
    "_c_def", "_c_sys", "_edge", "_load_case", "_location", "_origin", "_position_x1", "_position_x2",
    "direction", "p1", "p2"
}};

// The group lists all four line-load declarations of this file.
const Group line_loads_classes{&LineLoad, &LineMomentOnBeam, &LineMomentOnPlane, &LineForceSurface};

}  // namespace struva
