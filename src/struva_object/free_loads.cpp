// Free loads: line, point and surface loads placed by XY coordinates.
#include "classes.hpp"

namespace struva {

namespace {


// ValueError with "<head><value as f"{value}"><tail>".

// A new list of the stored points, or an empty list when nothing (or nothing true) is stored.
// return list(self._points or []): the name `list` read first.
PyObject* surface_points(Call& c) {
    // list stays empty when builtins_plain() reports true; the call to the looked-up name then
    // gives way to the C API copy at the end of the function, and both paths return a new list.
    Ref list;
    // The name is resolved before _points is read, so a failed lookup returns nullptr without
    // touching the instance.
    if (!builtins_plain() && !(list = lookup_name(c, id<"list">()))) return nullptr;
    Ref v(PyObject_GetAttr(c.self(), id<"_points">()));
    if (!v) return nullptr;
    // PyObject_IsTrue gives -1 on error, 0 for None or an empty sequence and 1 otherwise; the -1
    // case returns nullptr with the Python error left set.
    int t = PyObject_IsTrue(v.get());
    if (t < 0) return nullptr;
    if (list) {
        // A true value is passed as is, a false one as a fresh empty list; if PyList_New fails,
        // items is empty and nullptr is returned.
        Ref items(t ? Ref::borrow(v.get()) : Ref(PyList_New(0)));
        return items ? call_found(list.get(), {items.get()}).release() : nullptr;
    }
    // PySequence_List copies any iterable; for example, a stored tuple ((0, 0), (4, 0), (0, 3))
    // comes back as a three-item list.
    return t ? PySequence_List(v.get()) : PyList_New(0);
}

// Every free load: its load case, direction, validity, load type, selection mode and coordinate system.
PyObject* free_load_init(Call& c) {
    // The base constructor runs first; when it fails, none of the six attributes is set.
    if (call_super_args(c) < 0) return nullptr;
    // The six names set here are the six listed after FreeLoad's members, and the c_sys argument
    // lands in _c_sys.
    if (set_attrs(c, {
            {id<"_load_case">(), c.arg<"load_case">()},
            {id<"direction">(), c.arg<"direction">()},
            {id<"_validity">(), c.arg<"validity">()},
            {id<"_load_type">(), c.arg<"load_type">()},
            {id<"_select">(), c.arg<"select">()},
            {id<"_c_sys">(), c.arg<"c_sys">()},
        }) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// A polygon of at least three points.
int polygon_check(Call& c) {
    // if len(points or ()) < 3: raise ...
    PyObject* points = c.arg<"points">();
    // len is looked up only when builtins_plain() reports false, mirroring surface_points.
    Ref len;
    if (!builtins_plain() && !(len = lookup_name(c, id<"len">()))) return -1;
    // None or an empty sequence counts as no points, which is measured as an empty tuple, so it
    // always fails the check.
    int given = PyObject_IsTrue(points);
    if (given < 0) return -1;
    int few;
    if (len) {
        // When points are given, the points object itself is measured; otherwise the empty tuple
        // stands in.
        Ref items(given ? Py_NewRef(points) : PyTuple_New(0));
        Ref n = items ? call_found(len.get(), {items.get()}) : Ref();
        // Each step runs only if the step before it produced a value, so any failure along the
        // chain ends with few set to -1. The count is compared with a Python rich compare, not a C
        // comparison.
        Ref three(n ? PyLong_FromLong(3) : nullptr);
        Ref less(three ? PyObject_RichCompare(n.get(), three.get(), Py_LT) : nullptr);
        few = less ? PyObject_IsTrue(less.get()) : -1;
    } else {
        // PyObject_Size returns -1 on error; for example, two points give count 2, so few is 1 and
        // a ValueError follows, while three points give 0.
        Py_ssize_t count = given ? PyObject_Size(points) : 0;
        few = count < 0 ? -1 : count < 3;
    }
    if (few < 0) return -1;
    // The error path returns whatever value_error returns; a valid polygon returns 0.
    return few ? value_error("Polygon must have at least 3 points") : 0;
}

// The load values that the effective distribution needs (the message shows the argument):
//     if q2 is None and self.distribution in (FreeSurfaceLoad.Distribution.DIR_X,
//                                             FreeSurfaceLoad.Distribution.DIR_Y,
//                                             FreeSurfaceLoad.Distribution.POINTS): raise ...
//     if q3 is None and self.distribution == FreeSurfaceLoad.Distribution.POINTS: raise ...
// The property and the members are read only where a missing value is tested,
// anew for each test; a failed read ends the check.
int load_values_check(Call& c) {
    // This is the raw argument, used only in the message, so distribution=None with q2 missing
    // reports "distribution = None" even though the property has already fallen back to POINTS.
    PyObject* distribution = c.arg<"distribution">();
    // The test is identity with None, so q2=0.0 counts as defined.
    if (c.arg<"q2">() == Py_None) {
        // The property is read, not _distribution, so its fallback to POINTS applies; this works
        // only because the caller has stored the parameters first.
        Ref effective(PyObject_GetAttr(c.self(), id<"distribution">()));
        if (!effective) return -1;
        Ref dir_x = global(c, {"FreeSurfaceLoad", "Distribution", "DIR_X"});
        if (!dir_x) return -1;
        Ref dir_y = global(c, {"FreeSurfaceLoad", "Distribution", "DIR_Y"});
        if (!dir_y) return -1;
        Ref by_points = global(c, {"FreeSurfaceLoad", "Distribution", "POINTS"});
        if (!by_points) return -1;
        // A negative result from in_items is a lookup or comparison error and ends the check.
        int need = in_items(effective.get(), {dir_x.get(), dir_y.get(), by_points.get()});
        if (need < 0) return -1;
        if (need) return value_error_with("q2 should be defined with distribution = ", distribution, ".");
    }
    // This test is independent of the q2 test; for example, DIR_X with q2 set and q3 None passes
    // both, while POINTS with q2 set and q3 None fails here.
    if (c.arg<"q3">() == Py_None) {
        Ref effective(PyObject_GetAttr(c.self(), id<"distribution">()));
        if (!effective) return -1;
        Ref by_points = global(c, {"FreeSurfaceLoad", "Distribution", "POINTS"});
        if (!by_points) return -1;
        int need = equals(effective.get(), by_points.get());
        if (need < 0) return -1;
        if (need) return value_error_with("q3 should be defined with distribution = ", distribution, ".");
    }
    return 0;
}

// The selection mode follows from the selection; the load values are checked once stored.
PyObject* free_surface_load_init(Call& c) {
    // The polygon is checked before the base constructor runs, so a short polygon stores nothing.
    if (polygon_check(c) < 0) return nullptr;
    // The select value is not a parameter of this class. It is derived from selection: None or an
    // empty list gives AUTO, and any true selection gives SELECT.
    int selected = PyObject_IsTrue(c.arg<"selection">());
    if (selected < 0) return nullptr;
    Ref select = global(c, {"FreeLoad", "Select", selected ? "SELECT" : "AUTO"});
    if (!select) return nullptr;
    // These eight values follow the order of free_load_args; system sits where the base
    // constructor expects c_sys.
    PyObject* args[] = {c.arg<"object_id">(), c.arg<"name">(), c.arg<"load_case">(), c.arg<"direction">(),
                        select.get(),         c.arg<"validity">(), c.arg<"load_type">(), c.arg<"system">()};
    // The order of steps matters. load_values_check reads self.distribution, which needs the
    // stored parameters, and short-circuiting skips the later steps after any failure.
    if (super_init(c, args, 8) < 0 || store_params(c) < 0 || load_values_check(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

// The values every free load hands to the base constructor, in its order.
const std::vector<const char*> free_load_args{"object_id", "name",     "load_case", "direction",
                                              "select",    "validity", "load_type", "system"};

// The shared super_args list makes each subclass built here hand the eight named parameters to
// FreeLoad's constructor in that order.
Def free_load_ctor(const char* doc, std::vector<Param> params) {
    Def d = init(doc, std::move(params));
    d.super_args = free_load_args;
    return d;
}

// The expression text goes through computed() to become the default, and the parameter is
// positional; store names the attribute to fill, when one is given.
Param computed_opt(const char* n, const char* ann, const char* expr, const char* store = nullptr) {
    return {n, ann, computed(expr), Pos, store};
}

}  // namespace

// The trailing list names the same six attributes that free_load_init sets.
const ClassDecl FreeLoad{"FreeLoad", "StruvaObject", " Abstract base class of all free loads. ", {
    Direction(),
    EnumDecl{"Select", {{"AUTO", 0}, {"SELECT", 1}}},
    EnumDecl{"Type", {{"FORCE", 0}}},
    EnumDecl{"Validity", {{"ALL", 0}, {"NEG_Z", 1}, {"POS_Z", 2}, {"FROM_TO", 3}, {"ZERO_Z", 4},
                          {"NEG_Z_INCL_ZERO", 5}, {"POS_Z_INCL_ZERO", 6}}},
    EnumDecl{"CSys", {{"GLOBAL", 0}, {"MEMBER_LCS", 1}, {"LOAD_LCS", 2}}},
    Location(),
    [] {
        // The docstring points callers to the model's create methods instead of this constructor.
        Def d = init(notice_text("\n        Do not use this __init__ directly, but create the object by "
                                 ":meth:`~.struva.Model.create_free_point_load`,\n"
                                 "         :meth:`~.struva.Model.create_free_line_load` or "
                                 ":meth:`~.struva.Model.create_free_surface_load`\n        "), {
            object_id,
            name,
            {"load_case", "LoadCase"},
            {"direction", "Direction"},
            {"select", "Select"},
            opt("validity", "Validity"),
            opt("load_type", "Type"),
            opt("c_sys", "CSys"),
        });
        // The body is free_load_init, and the constructor carries Deco::Abstract, unlike the
        // subclass constructors in this file.
        d.body = free_load_init;
        d.deco = Deco::Abstract;
        return d;
    }(),
    prop("load_case", "LoadCase", "_load_case"),
}, {"_load_case", "direction", "_validity", "_load_type", "_select", "_c_sys"}};

// The writer emits keys in table order. Entries marked IfNotNone are skipped while the stored
// attribute is None, and entries marked Always are written every time.
const ClassDecl FreeLineLoad{"FreeLineLoad", "FreeLoad", nullptr, {
    Distribution(),
    free_load_ctor(notice("create_free_line_load"), {
        object_id,
        name,
        {"load_case", "LoadCase"},
        {"point_1", "Tuple[float, float]", required, Pos, "point_1"},
        {"point_2", "Tuple[float, float]", required, Pos, "point_2"},
        {"direction", "FreeLoad.Direction"},
        {"magnitude_1", "float", required, Pos, "magnitude_1"},
        {"magnitude_2", "float", required, Pos, "magnitude_2"},
        computed_opt("distribution", "Distribution", "Distribution.TRAPEZOIDAL", "_distribution"),
        computed_opt("validity", "FreeLoad.Validity", "FreeLoad.Validity(0)"),
        computed_opt("load_type", "FreeLoad.Type", "FreeLoad.Type(0)"),
        computed_opt("select", "FreeLoad.Select", "FreeLoad.Select(0)"),
        computed_opt("system", "FreeLoad.CSys", "FreeLoad.CSys(0)"),
        computed_opt("location", "FreeLoad.Location", "FreeLoad.Location(0)", "_location"),
    }),
    writer({
        {"point_1", "point_1"},
        {"point_2", "point_2"},
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"distribution", "_distribution", Always, Value},
        {"magnitude_1", "magnitude_1"},
        {"magnitude_2", "magnitude_2"},
        {"select", "_select", Always, Value},
        {"location", "_location", Always, Value},
        {"load_type", "_load_type", IfNotNone, Value},
        {"validity", "_validity", IfNotNone, Value},
        {"c_sys", "_c_sys", IfNotNone, Value},
    }),
}};

// Unlike FreeLineLoad, this class declares no Distribution enum and no location, and its writer
// has no such keys.
const ClassDecl FreePointLoad{"FreePointLoad", "FreeLoad", nullptr, {
    free_load_ctor(notice("create_free_point_load"), {
        object_id,
        name,
        {"load_case", "LoadCase"},
        {"direction", "FreeLoad.Direction"},
        {"magnitude", "float", required, Pos, "magnitude"},
        {"position", "Tuple[float, float]", required, Pos, "position"},
        computed_opt("load_type", "FreeLoad.Type", "FreeLoad.Type(0)"),
        computed_opt("validity", "FreeLoad.Validity", "FreeLoad.Validity(0)"),
        computed_opt("select", "FreeLoad.Select", "FreeLoad.Select(0)"),
        computed_opt("system", "FreeLoad.CSys", "FreeLoad.CSys(0)"),
    }),
    writer({
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"select", "_select", Always, Value},
        {"magnitude", "magnitude"},
        {"position", "position"},
        {"load_type", "_load_type", IfNotNone, Value},
        {"validity", "_validity", IfNotNone, Value},
        {"c_sys", "_c_sys", IfNotNone, Value},
    }),
}};

// This class declares its own Distribution enum, which the distribution property and
// load_values_check read through FreeSurfaceLoad.Distribution.
const ClassDecl FreeSurfaceLoad{"FreeSurfaceLoad", "FreeLoad", nullptr, {
    EnumDecl{"Distribution", {{"UNIFORM", 0}, {"DIR_X", 1}, {"DIR_Y", 2}, {"POINTS", 3}}},
    [] {
        // The class uses plain init instead of free_load_ctor, because its body builds the select
        // value itself and passes the eight base arguments positionally.
        Def d = init(notice("create_free_surface_load"), {
            object_id,
            name,
            {"load_case", "LoadCase"},
            {"direction", "FreeLoad.Direction"},
            {"q1", "float", required, Pos, "q1"},
            opt("q2", "float", "_q2"),
            opt("q3", "float", "_q3"),
            opt("points", "List[Tuple[float, float]]", "_points"),
            opt("distribution", "Distribution", "_distribution"),
            opt("load_type", "FreeLoad.Type"),
            opt("validity", "FreeLoad.Validity"),
            opt("system", "FreeLoad.CSys"),
            opt("location", "FreeLoad.Location", "_location"),
            opt("selection", "List[Plane]", "_selection"),
        });
        // The body runs the polygon check, derives select, calls the base constructor, stores the
        // parameters and then checks the load values.
        d.body = free_surface_load_init;
        return d;
    }(),
    prop("q2", "Optional[float]", "_q2"),
    prop("q3", "Optional[float]", "_q3"),
    // The constructor leaves at least three points stored: a copy made here is
    // faster than the host's list(), and the other branch is left to hostile
    // code that empties the stored points.
    prop_fn("points", "Optional[List[Tuple[float, float]]]", surface_points),
    // The stored distribution, POINTS when none (or nothing true) is stored.
    py_prop("distribution", "'FreeSurfaceLoad.Distribution'",
            "def distribution(self):\n"
            "    return self._distribution or FreeSurfaceLoad.Distribution.POINTS\n"),
    py_prop("selection", "Optional[List[Plane]]",
            "def selection(self):\n"
            "    return list(self._selection) if self._selection else []\n"),
    writer({
        {"load_case", "_load_case", Always, Id},
        {"direction", "direction", Always, Value},
        {"q1", "q1"},
        {"points", "_points"},
        {"q2", "_q2", IfNotNone},
        {"q3", "_q3", IfNotNone},
        {"load_type", "_load_type", IfNotNone, Value},
        {"distribution", "distribution", IfNotNone, Value, "_distribution"},
        {"validity", "_validity", IfNotNone, Value},
        {"selection", "_selection", IfTrue, Ids},
        {"c_sys", "_c_sys", IfNotNone, Value},
        {"location", "_location", IfNotNone, Value},
    }),
}};

// The group gathers all four free-load declarations of this file, base class first.
const Group free_loads_classes{&FreeLoad, &FreeLineLoad, &FreePointLoad, &FreeSurfaceLoad};

}  // namespace struva
