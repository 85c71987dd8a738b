// Cross-sections: the abstract bases, the kinds given by a few dimensions, by
// their section values, by a library profile or by polygons and openings.
#include "classes.hpp"

namespace struva {

namespace {

// A polygon needs a material, an opening must have none; checked before anything is stored.
int element_check(Call& c) {
    // The before-check of the element constructor. Both members are looked up afresh from the
    // module globals, and a failed lookup or comparison returns -1. For example, POLYGON with
    // material=None, or OPENING with any material, raises ValueError.
    Ref polygon = global(c, {"GeneralCrossSectionElement", "Type", "POLYGON"});
    if (!polygon) return -1;
    int eq = equals(c.arg<"element_type">(), polygon.get());
    if (eq < 0) return -1;
    if (eq && c.arg<"material">() == Py_None)
        return value_error("GeneralCrossSectionElement of type Polygon should be assigned a material");
    Ref opening = global(c, {"GeneralCrossSectionElement", "Type", "OPENING"});
    if (!opening) return -1;
    eq = equals(c.arg<"element_type">(), opening.get());
    if (eq < 0) return -1;
    if (eq && c.arg<"material">() != Py_None)
        return value_error("GeneralCrossSectionElement of type Opening cannot have a material assigned");
    return 0;
}

// The constructor of an abstract base: declared abstract, reached only through super().
Def abstract_init(std::vector<Param> params, std::vector<const char*> super_args) {
    // The constructor is marked abstract. `super_args` names the parameters handed to the base
    // constructor, e.g. CrossSection passes object_id and name up and stores material itself.
    Def d = init(nullptr, std::move(params));
    d.deco = Deco::Abstract;
    d.super_args = std::move(super_args);
    return d;
}

// A constructor that hands the identity and the materials to its base.
Def section_init(const char* method, std::vector<Param> params, std::vector<const char*> super_args) {
    // The docstring is the notice naming the model method; `super_args` lists what goes to the
    // base constructor.
    Def d = init(notice(method), std::move(params));
    d.super_args = std::move(super_args);
    return d;
}

// These parameters have no store column, so the sections pass them to their base through
// super_args instead of storing them.
Param material{"material", "Material"};
Param material_2{"material_2", "Material"};
// stored: a required positional parameter kept under its own name. section_value: a keyword-only
// parameter defaulting to None, kept under its own name.
Param stored(const char* n, const char* ann) { return {n, ann, required, Pos, n}; }
Param section_value(const char* n) { return {n, "float", none, KwOnly, n}; }

// The super_args of most sections: identity and material go to CrossSection, which stores the
// material.
const std::vector<const char*> identity_and_material{"object_id", "name", "material"};

}  // namespace

// Abstract: reached only from subclass constructors.
const ClassDecl CrossSection{"CrossSection", "StruvaObject", " Abstract base class of all cross sections. ", {
    abstract_init({object_id, name, stored("material", "Material")}, {"object_id", "name"}),
}};

// Width and height are stored here; material arrives through CrossSection and is written as
// stored.
const ClassDecl RectangularCrossSection{"RectangularCrossSection", "CrossSection", nullptr, {
    section_init("create_rectangular_cross_section", {
        object_id,
        name,
        material,
        stored("width", "float"),
        stored("height", "float"),
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"width", "width"},
        {"height", "height"},
    }),
}};

const ClassDecl CircularCrossSection{"CircularCrossSection", "CrossSection", nullptr, {
    section_init("create_circular_cross_section", {
        object_id,
        name,
        material,
        stored("diameter", "float"),
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"diameter", "diameter"},
    }),
}};

const ClassDecl CircularHollowCrossSection{"CircularHollowCrossSection", "CrossSection", nullptr, {
    section_init("create_circular_hollow_cross_section", {
        object_id,
        name,
        material,
        stored("diameter", "float"),
        stored("thickness", "float"),
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"diameter", "diameter"},
        {"thickness", "thickness"},
    }),
}};

// Passes identity and material to CrossSection and stores material_2 itself.
const ClassDecl ComposedCrossSection{"ComposedCrossSection", "CrossSection",
                                     " Abstract base class of all cross sections, composed of two materials. ", {
    abstract_init({object_id, name, material, stored("material_2", "Material")}, identity_and_material),
}};

// All four leading arguments go up, so material_2 is stored by ComposedCrossSection and only
// diameter and thickness are stored here.
const ClassDecl CircularComposedCrossSection{"CircularComposedCrossSection", "ComposedCrossSection", nullptr, {
    section_init("create_circular_composed_cross_section", {
        object_id,
        name,
        material,
        material_2,
        stored("diameter", "float"),
        stored("thickness", "float"),
    }, {"object_id", "name", "material", "material_2"}),
    writer({
        {"material", "material"},
        {"material_2", "material_2"},
        {"diameter", "diameter"},
        {"thickness", "thickness"},
    }),
}};

// Every section value is keyword-only, defaults to None and is written only when not None;
// material is always written.
const ClassDecl NumericalCrossSection{"NumericalCrossSection", "CrossSection", nullptr, {
    section_init("create_numerical_cross_section", {
        object_id,
        name,
        material,
        section_value("A"),
        section_value("Ay"),
        section_value("Az"),
        section_value("AL"),
        section_value("AD"),
        section_value("cYUCS"),
        section_value("cZUCS"),
        section_value("alpha"),
        section_value("Iy"),
        section_value("Iz"),
        section_value("Wely"),
        section_value("Welz"),
        section_value("Wply"),
        section_value("Wplz"),
        section_value("Mply_plus"),
        section_value("Mply_min"),
        section_value("Mplz_plus"),
        section_value("Mplz_min"),
        section_value("dy"),
        section_value("dz"),
        section_value("It"),
        section_value("Iw"),
        section_value("beta_y"),
        section_value("beta_z"),
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"A", "A", IfNotNone, Plain, nullptr, true},
        {"Ay", "Ay", IfNotNone, Plain, nullptr, true},
        {"Az", "Az", IfNotNone, Plain, nullptr, true},
        {"AL", "AL", IfNotNone, Plain, nullptr, true},
        {"AD", "AD", IfNotNone, Plain, nullptr, true},
        {"cYUCS", "cYUCS", IfNotNone, Plain, nullptr, true},
        {"cZUCS", "cZUCS", IfNotNone, Plain, nullptr, true},
        {"alpha", "alpha", IfNotNone, Plain, nullptr, true},
        {"Iy", "Iy", IfNotNone, Plain, nullptr, true},
        {"Iz", "Iz", IfNotNone, Plain, nullptr, true},
        {"Wely", "Wely", IfNotNone, Plain, nullptr, true},
        {"Welz", "Welz", IfNotNone, Plain, nullptr, true},
        {"Wply", "Wply", IfNotNone, Plain, nullptr, true},
        {"Wplz", "Wplz", IfNotNone, Plain, nullptr, true},
        {"Mply_plus", "Mply_plus", IfNotNone, Plain, nullptr, true},
        {"Mply_min", "Mply_min", IfNotNone, Plain, nullptr, true},
        {"Mplz_plus", "Mplz_plus", IfNotNone, Plain, nullptr, true},
        {"Mplz_min", "Mplz_min", IfNotNone, Plain, nullptr, true},
        {"dy", "dy", IfNotNone, Plain, nullptr, true},
        {"dz", "dz", IfNotNone, Plain, nullptr, true},
        {"It", "It", IfNotNone, Plain, nullptr, true},
        {"Iw", "Iw", IfNotNone, Plain, nullptr, true},
        {"beta_y", "beta_y", IfNotNone, Plain, nullptr, true},
        {"beta_z", "beta_z", IfNotNone, Plain, nullptr, true},
    }),
}};

// The member values are not contiguous; the section is written in its Value form.
const ClassDecl LibraryCrossSection{"LibraryCrossSection", "CrossSection", nullptr, {
    EnumDecl{"Section", {
        {"I", 1},
        {"RECTANGULAR_HOLLOW", 2},
        {"CIRCULAR_HOLLOW", 3},
        {"L", 4},
        {"CHANNEL", 5},
        {"T", 6},
        {"FULL_RECTANGULAR", 7},
        {"FULL_CIRCULAR", 11},
        {"ASYMMETRIC_I", 101},
        {"ROLLED_Z", 102},
        {"GENERAL_COLD_FORMED", 110},
        {"COLD_FORMED_ANGLE", 111},
        {"COLD_FORMED_CHANNEL", 112},
        {"COLD_FORMED_Z", 113},
        {"COLD_FORMED_C", 114},
        {"COLD_FORMED_OMEGA", 115},
        {"COLD_FORMED_C_EAVES_BEAM", 116},
        {"COLD_FORMED_C_PLUS", 117},
        {"COLD_FORMED_ZED", 118},
        {"COLD_FORMED_ZED_ASYMMETRIC_LIPS", 119},
        {"COLD_FORMED_ZED_INCLINED_LIP", 120},
        {"COLD_FORMED_SIGMA", 121},
        {"COLD_FORMED_SIGMA_STIFFENED", 122},
        {"COLD_FORMED_SIGMA_PLUS", 123},
        {"COLD_FORMED_SIGMA_EAVES_BEAM", 124},
        {"COLD_FORMED_SIGMA_PLUS_EAVES_BEAM", 125},
        {"COLD_FORMED_ZED_BOTH_LIPS_INCLINED", 126},
        {"COLD_FORMED_I_PLUS", 127},
        {"COLD_FORMED_IS_PLUS", 128},
        {"COLD_FORMED_SIGMA_ASYMMETRIC", 129},
        {"COLD_FORMED_2C", 130},
        {"RAIL_TYPE_KA", 150},
        {"RAIL_TYPE_KF", 151},
        {"RAIL_TYPE_KG", 152},
        {"SFB", 153},
        {"IFBA", 154},
        {"IFBB", 155},
        {"THQ", 156},
        {"VIRTUAL_JOIST", 160},
        {"MINUS_L", 1002},
    }},
    section_init("create_library_cross_section", {
        object_id,
        name,
        material,
        stored("section", "Section"),
        stored("profile", "str"),
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"section", "section", Always, Value},
        {"profile", "profile"},
    }),
}};

// Not derived from CrossSection or StruvaObject.
const ClassDecl GeneralCrossSectionElement{"GeneralCrossSectionElement", nullptr, nullptr, {
    EnumDecl{"Type", {{"POLYGON", 0}, {"OPENING", 1}}},
    [] {
        Def d = init(notice("create_general_cross_section_element"), {
            {"name", "str", required, Pos, "_name"},
            {"element_type", "Type", required, Pos, "_element_type"},
            {"points", "Sequence[Tuple[float, float]]", required, Pos, "_points"},
            {"material", "Material", none, KwOnly, "_material"},
        }, element_check);
        // No base to call, so the constructor skips the base-constructor call.
        d.calls_super = false;
        return d;
    }(),
    [] {
        Def d = writer({
            {"name", "_name"},
            {"element_type", "_element_type", Always, Value},
            {"points", "_points"},
            {"material", "_material"},
        });
        // Renamed so the element serialises as a flat dict; it has no serialize_frame to inherit.
        d.name = "_serialize";
        return d;
    }(),
}};

// The elements sequence is stored under _elements and written as stored.
const ClassDecl GeneralCrossSection{"GeneralCrossSection", "CrossSection", nullptr, {
    section_init("create_general_cross_section", {
        object_id,
        name,
        material,
        {"elements", "Sequence[GeneralCrossSectionElement]", required, Pos, "_elements"},
    }, identity_and_material),
    writer({
        {"material", "material"},
        {"elements", "_elements"},
    }),
}};

// In creation order: each base precedes its subclasses, e.g. ComposedCrossSection precedes
// CircularComposedCrossSection.
const Group cross_sections_classes{
    &CrossSection,
    &RectangularCrossSection,
    &CircularCrossSection,
    &CircularHollowCrossSection,
    &ComposedCrossSection,
    &CircularComposedCrossSection,
    &NumericalCrossSection,
    &LibraryCrossSection,
    &GeneralCrossSectionElement,
    &GeneralCrossSection,
};

}  // namespace struva
