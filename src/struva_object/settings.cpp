// Result classes, strips, sections on planes, settings and concrete updates.
#include "classes.hpp"

namespace struva {

namespace {

// Neither list may be empty together with the other, and neither may hold an object twice.
int unique_items(Call& c, PyObject* items, const char* message) {
    // The slow path mirrors the Python check through the host's own `len` and `set` names, so
    // rebinding either changes the outcome.
    if (!builtins_plain()) {
        // if len(items) != len(set(items)): raise ...
        Ref all = len_of(c, [&] { return Ref::borrow(items); });
        // len_of has already taken len(items); `len` and `set` are now looked up and applied. For
        // example, [a, b, a] gives 3 against 2 and raises.
        Ref len = all ? lookup_name(c, id<"len">()) : Ref();
        Ref set = len ? lookup_name(c, id<"set">()) : Ref();
        Ref distinct = set ? call_found(set.get(), {items}) : Ref();
        Ref n = distinct ? call_found(len.get(), {distinct.get()}) : Ref();
        int other = n ? differs(all.get(), n.get()) : -1;
        // A nonzero result raises, and a negative one passes the existing error through.
        return other ? (other < 0 ? -1 : value_error(message)) : 0;
    }
    // On the fast path an unhashable item makes PySet_New fail with TypeError, which is returned
    // as -1.
    Py_ssize_t n = PyObject_Size(items);
    if (n < 0) return -1;
    Ref distinct(PySet_New(items));
    if (!distinct) return -1;
    // Fewer set entries than items means an item appears twice.
    return PySet_GET_SIZE(distinct.get()) != n ? value_error(message) : 0;
}

// At least one list must be truthy. Each list is then checked for duplicates on its own, so the
// same object appearing once in each list passes.
int result_class_check(Call& c) {
    PyObject* combinations = c.arg<"combinations">();
    PyObject* nonlinear = c.arg<"nonlinear_combinations">();
    int any = PyObject_IsTrue(combinations);
    // The second list is consulted only when the first is falsy, so combinations=[] with
    // nonlinear_combinations=[n] passes.
    if (any == 0) any = PyObject_IsTrue(nonlinear);
    // -1 here comes from whichever truth test raised.
    if (any < 0) return -1;
    if (!any)
        return value_error("A result class should at least consist of 'combinations' or 'nonlinear_combinations'.");
    if (unique_items(c, combinations, "A result class can only consist of a unique set of load combinations.") < 0)
        return -1;
    return unique_items(c, nonlinear, "A result class can only consist of a unique set of nonlinear load combinations.");
}

// A truthy text setting must be one of the two choices: `if v and v not in (a, b): raise ...`.
int one_of(PyObject* v, PyObject* a, PyObject* b, const char* message) {
    // None or another falsy value skips the choice check, so an unset setting passes.
    int given = PyObject_IsTrue(v);
    if (given <= 0) return given;
    if (!a || !b) return -1;
    int in = in_items(v, {a, b});
    if (in < 0) return -1;
    // A value outside the two choices raises the message, and a value among them passes.
    return in ? 0 : value_error(message);
}

int solver_check(Call& c) {
    // bending_theory is checked first, so when both settings are bad only its error is raised.
    if (one_of(c.arg<"bending_theory">(), id<"mindlin">(), id<"kirchhoff">(),
               "'bending_theory' should be one of 'mindlin' | 'kirchhoff'") < 0)
        return -1;
    return one_of(c.arg<"solver_type">(), id<"direct">(), id<"iterative">(),
                  "'solver_type' should be one of 'direct' | 'iterative'");
}

// Settings objects: the base constructor with the fixed id 1 and an empty name,
// then the class's own check, then every argument stored.
PyObject* settings_init(Call& c) {
    // The fixed id 1 goes to the base constructor; none of the settings classes has an object_id
    // parameter.
    Ref one(PyLong_FromLong(1));
    // If either object is missing, the constructor stops before the argument array is built.
    if (!one || !id<"">()) return nullptr;
    PyObject* args[] = {one.get(), id<"">()};
    if (super_init(c, args, 2) < 0) return nullptr;
    // The check passed to settings() is read back here, and classes built without one skip this
    // step.
    CheckFn check = c.f->def->after;
    // The check sees the raw arguments before store_params, so a rejected setting leaves no
    // parameter attributes behind.
    if (check && check(c) < 0) return nullptr;
    if (store_params(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

Def settings(const char* doc, std::vector<Param> params, CheckFn check = nullptr) {
    // The check goes into init's fourth argument, where settings_init reads it back. settings_init
    // becomes the body.
    Def d = init(doc, std::move(params), nullptr, check);
    d.body = settings_init;
    return d;
}

// Declares a keyword-only parameter stored under `store`, defaulting to None unless a default is
// given.
Param kw(const char* n, const char* ann, const char* store, Default def = none) { return {n, ann, def, KwOnly, store}; }

}  // namespace

// Both lists are required and result_class_check is their check. Each list is written only when
// truthy.
const ClassDecl ResultClass{"ResultClass", "StruvaObject", nullptr, {
    init(notice("create_result_class"), {
        object_id,
        name,
        {"combinations", "List[LoadCombination]", required, Pos, "_combinations"},
        {"nonlinear_combinations", "List[NonLinearLoadCombination]", required, Pos, "_nonlinear_combinations"},
    }, nullptr, result_class_check),
    list_prop("combinations", "List[LoadCombination]", "_combinations"),
    list_prop("nonlinear_combinations", "List[NonLinearLoadCombination]", "_nonlinear_combinations"),
    writer({
        {"combinations", "_combinations", IfTrue, Ids},
        {"nonlinear_combinations", "_nonlinear_combinations", IfTrue, Ids},
    }),
}};

// The two effective-width options default to the members of value 0 of their
// enumerations, taken from the class body under construction.
const ClassDecl IntegrationStrip{"IntegrationStrip", "StruvaObject", nullptr, {
    EnumDecl{"_EffectiveWidthGeometry", {{"CONSTANT_SYMMETRIC", 0}, {"CONSTANT_ASYMMETRIC", 1}}},
    EnumDecl{"_EffectiveWidthDefinition", {{"WIDTH", 0}, {"NUMBER_OF_THICKNESS", 1}}},
    init(notice("create_integration_strip"), {
        object_id,
        name,
        {"plane", "Plane", required, Pos, "_plane"},
        {"point_1", "Tuple[float, float, float]", required, Pos, "point_1"},
        {"point_2", "Tuple[float, float, float]", required, Pos, "point_2"},
        {"width", "float", required, Pos, "width"},
        {"effective_width_geometry", "_EffectiveWidthGeometry",
         computed("_EffectiveWidthGeometry(0)"), Pos, "_effective_width_geometry"},
        {"effective_width_definition", "_EffectiveWidthDefinition",
         computed("_EffectiveWidthDefinition(0)"), Pos, "_effective_width_definition"},
    }),
    prop("plane", "Plane", "_plane"),
    writer({
        {"effective_width_geometry", "_effective_width_geometry", Always, Value},
        {"effective_width_definition", "_effective_width_definition", Always, Value},
        {"width", "width"},
        {"plane", "_plane", Always, Id},
        {"point_1", "point_1"},
        {"point_2", "point_2"},
    }),
}};

// Type has one member, POINT with value 1. The strip_type argument is stored in `_type` and
// written under "type".
const ClassDecl AveragingStrip{"AveragingStrip", "StruvaObject", nullptr, {
    EnumDecl{"Type", {{"POINT", 1}}, nullptr, MemberAnnotations::Dict, "'AveragingStrip.POINT'"},
    EnumDecl{"Direction", {{"LONGITUDINAL", 0}, {"PERPENDICULAR", 1}, {"BOTH", 2}, {"NONE", 3}}},
    init(notice("create_averaging_strip"), {
        object_id,
        name,
        {"plane", "Plane", required, Pos, "_plane"},
        {"strip_type", "Type", required, Pos, "_type"},
        {"point_1", "Tuple[float, float, float]", required, Pos, "point_1"},
        {"width", "float", required, Pos, "width"},
        {"length", "float", required, Pos, "length"},
        {"angle", "float", required, Pos, "angle"},
        {"direction", "Direction", required, Pos, "direction"},
    }),
    prop("plane", "Plane", "_plane"),
    writer({
        {"plane", "_plane", Always, Id},
        {"type", "_type", Always, Value},
        {"point_1", "point_1"},
        {"width", "width"},
        {"length", "length"},
        {"angle", "angle"},
        {"direction", "direction", Always, Value},
    }),
}};

// The two points are required. draw and direction_of_cut are optional and written only when not
// None.
const ClassDecl SectionOnPlane{"SectionOnPlane", "StruvaObject", nullptr, {
    EnumDecl{"Draw", {{"UPRIGHT_TO_ELEMENT", 0}, {"ELEMENT_PLANE", 1}, {"X_DIRECTION", 2}, {"Y_DIRECTION", 3},
                      {"Z_DIRECTION", 4}}},
    by_keyword(init(notice("create_section_on_plane"), {
        object_id,
        name,
        {"point_1", "Tuple[float, float, float]", required, Pos, "point_1"},
        {"point_2", "Tuple[float, float, float]", required, Pos, "point_2"},
        opt("draw", "'SectionOnPlane.Draw'", "_draw"),
        opt("direction_of_cut", "Tuple[float, float, float]", "_direction_of_cut"),
    })),
    writer({
        {"point_1", "point_1"},
        {"point_2", "point_2"},
        {"draw", "_draw", IfNotNone, Value},
        {"direction_of_cut", "_direction_of_cut", IfNotNone},
    }),
}};

// The project name is stored and written as `name_`, apart from the fixed name that settings_init
// passes to the base constructor.
const ClassDecl ProjectData{"ProjectData", "StruvaObject", nullptr, {
    settings(notice_text("\n"
                         "        Basic project data.\n"
                         "\n"
                         "        :param name: Project name (default: as defined in ESA model)\n"
                         "        :param part: Project part name (default: as defined in ESA model)\n"
                         "        :param description: Project description (default: as defined in ESA model)\n"
                         "        :param author: Name of the author (default: as defined in ESA model)\n"
                         "        :param date: Date of the last modification (default: as defined in ESA model)\n"
                         "        "), {
        kw("name", "str", "name_"),
        kw("part", "str", "part"),
        kw("description", "str", "description"),
        kw("author", "str", "author"),
        kw("date", "str", "date"),
    }),
    writer({
        {"name_", "name_", IfNotNone},
        {"part", "part", IfNotNone},
        {"description", "description", IfNotNone},
        {"author", "author", IfNotNone},
        {"date", "date", IfNotNone},
    }),
}};

// The defaults are 1.0, 1.0 and 50, and the writer emits the keys in the reverse of the parameter
// order.
const ClassDecl MeshSetup{"MeshSetup", "StruvaObject", nullptr, {
    settings(notice_text(" Mesh settings parameters.\n"
                         "\n"
                         "        :param average_1d: Average size of cables, tendons, elements on subsoil, nonlinear "
                         "soil spring [m] (default: 1.0).\n"
                         "        :param average_2d: Average size of 2d element/curved element [m] (default: 1.0).\n"
                         "        :param division_2d_1d: Division for 2D-1D upgrade (default: 50).\n"
                         "        "), {
        kw("average_1d", "float", "average_1d", real(1.0)),
        kw("average_2d", "float", "average_2d", real(1.0)),
        kw("division_2d_1d", "int", "division_2d_1d", integer(50)),
    }),
    writer({
        {"division_2d_1d", "division_2d_1d"},
        {"average_2d", "average_2d"},
        {"average_1d", "average_1d"},
    }),
}};

// solver_check runs in settings_init before storing, so an invalid bending_theory or solver_type
// leaves nothing stored. Each key is written only when not None.
const ClassDecl SolverSetup{"SolverSetup", "StruvaObject", nullptr, {
    settings(notice_text("\n"
                         "        Solver setup.\n"
                         "\n"
                         "        :param neglect_shear_force_deformation: Neglect shear force deformation (default: as "
                         "defined in ESA model)\n"
                         "        :param bending_theory: Bending theory of plate/shell analysis ('mindlin' | "
                         "'kirchhoff') (default: as defined in ESA model)\n"
                         "        :param solver_type: Type of solver ('direct' | 'iterative') (default: as defined in "
                         "ESA model)\n"
                         "        :param number_of_sections: Number of sections on average member (default: as defined "
                         "in ESA model)\n"
                         "        :param reinforcement_coefficient: Coefficient for reinforcement (default: as defined "
                         "in ESA model)\n"
                         "        "), {
        kw("neglect_shear_force_deformation", "bool", "neglect_shear_force_deformation"),
        kw("bending_theory", "str", "bending_theory"),
        kw("solver_type", "str", "solver_type"),
        kw("number_of_sections", "float", "number_of_sections"),
        kw("reinforcement_coefficient", "float", "reinforcement_coefficient"),
    }, solver_check),
    writer({
        {"neglect_shear_force_deformation", "neglect_shear_force_deformation", IfNotNone},
        {"bending_theory", "bending_theory", IfNotNone},
        {"solver_type", "solver_type", IfNotNone},
        {"number_of_sections", "number_of_sections", IfNotNone},
        {"reinforcement_coefficient", "reinforcement_coefficient", IfNotNone},
    }),
}};

// part is required and readable as ec_part. fck is keyword-only, and the other material values are
// optional and positional.
const ClassDecl Concrete{"Concrete", "StruvaObject", nullptr, {
    EnumDecl{"ECPart", {{"GENERAL", 0}, {"BRIDGES", 1}},
             enum_doc({{"GENERAL", "concrete EN 1992-1-1"}, {"BRIDGES", "concrete EN 1992-2"}})},
    init(notice("update_concrete_material"), {
        object_id,
        name,
        {"part", "ECPart", required, Pos, "_part"},
        opt("thermal_expansion", "float", "thermal_expansion"),
        opt("unit_mass", "float", "unit_mass"),
        opt("wet_density", "float", "wet_density"),
        opt("e_modulus", "float", "e_modulus"),
        opt("poisson", "float", "poisson"),
        opt("g_modulus", "float", "g_modulus"),
        opt("log_decrement", "float", "log_decrement"),
        opt("specific_heat", "float", "specific_heat"),
        opt("thermal_conductivity", "float", "thermal_conductivity"),
        kw("fck", "float", "fck"),
    }),
    prop("ec_part", "'Concrete.ECPart'", "_part"),
    writer({
        {"part", "_part", Always, Value},
        {"thermal_expansion", "thermal_expansion"},
        {"unit_mass", "unit_mass"},
        {"wet_density", "wet_density"},
        {"e_modulus", "e_modulus"},
        {"poisson", "poisson"},
        {"g_modulus", "g_modulus"},
        {"log_decrement", "log_decrement"},
        {"specific_heat", "specific_heat"},
        {"thermal_conductivity", "thermal_conductivity"},
        {"fck", "fck"},
    }),
}};

// Collects the eight declarations of this file.
const Group settings_classes{&ResultClass,  &IntegrationStrip, &AveragingStrip, &SectionOnPlane,
                             &ProjectData,  &MeshSetup,        &SolverSetup,    &Concrete};

}  // namespace struva
