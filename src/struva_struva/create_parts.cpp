// Creation of layers, concrete material updates, non-linear functions,
// subsoils, orthotropy, selections, cross-sections and their parts.
#include "creation.hpp"
#include "../runtime/lookup.hpp"

namespace struva_model {

namespace {

// Layers live in a mapping by name, and a name is taken only once.
PyObject* create_layer(Call& c) {
    PyObject* self = c.self();
    // The id is one more than the current length of self._layers and is taken before the name is
    // looked at. With two layers present it is 3, so a falsy name becomes "Layer3".
    Ref oid(next_id(c, self, Layers));
    if (!oid) return nullptr;
    PyObject* given = c.arg<"name">();
    // PyObject_IsTrue may run the argument's own __bool__ or __len__. A negative result means that
    // call raised, and the error is passed on unchanged.
    int t = PyObject_IsTrue(given);
    if (t < 0) return nullptr;
    // A truthy name is kept as given. A falsy one, such as None or the empty string, is replaced
    // by the prefix followed by the id in decimal, built by default_name.
    Ref name(t ? Ref::borrow(given) : Ref(default_name("Layer", oid.get())));
    if (!name) return nullptr;
    // `name in self._layers`: the mapping read again, after the name's truth was taken.
    Ref layers(read_attr(self, list_attr(Layers)));
    // On a dict, PySequence_Contains tests the keys, so the duplicate test is by name, not by
    // layer object. A failed read of the attribute yields -1 with its error already set.
    int taken = layers ? PySequence_Contains(layers.get(), name.get()) : -1;
    if (taken < 0) return nullptr;
    // value_error_with sets the ValueError, and the comma operator makes the statement return
    // nullptr so the error propagates.
    if (taken) return value_error_with("Layer '", name.get(), "' already exists in current model."), nullptr;
    // The Layer class is fetched only after the duplicate test, so a taken name is reported even
    // when the class is missing from the module.
    Ref cls = global(c, {"Layer"});
    if (!cls) return nullptr;
    // The five constructor arguments are all positional: the id, the resolved name, then the three
    // options as the call received them.
    PyObject* args[] = {oid.get(), name.get(), c.arg<"comment">(), c.arg<"structural_model_only">(),
                        c.arg<"current_used_activity">()};
    Ref layer(PyObject_Vectorcall(cls.get(), args, 5, nullptr));
    if (!layer) return nullptr;
    layers = Ref(read_attr(self, list_attr(Layers)));  // as it stands now, after the class call
    // The layer is stored under the same name the duplicate test checked. A mapping that replaced
    // the old one during the class call receives it.
    if (!layers || PyObject_SetItem(layers.get(), name.get(), layer.get()) < 0) return nullptr;
    // The caller gets the reference owned by `layer`; the mapping keeps its own.
    return layer.release();
}

// object_id and name come straight from the caller instead of new_id and name_arg. So no count is
// read and no default name is made, yet run_creation still appends the result to the
// ConcreteMaterials list. fck is listed with kw, which make_plan places after all the p() entries
// in the class call.
const Creation concrete{
    "Concrete", ConcreteMaterials,
    {},
    {p("object_id"), p("name"), p("part"), p("thermal_expansion"), p("unit_mass"), p("wet_density"),
     p("e_modulus"), p("poisson"), p("g_modulus"), p("log_decrement"), p("specific_heat"),
     p("thermal_conductivity"), kw("fck")},
};

// The id comes from the non-linear function count, e.g. 3 when two exist. With no prefix, the
// class is looked up before that count is taken, and the name is passed as given.
const Creation nonlinear_function{
    "NonLinearFunction", NonlinearFunctions,
    {},
    {new_id(), name_arg(), p("function_type"), p("positive_end"), p("negative_end"), p("impulse")},
};

// The IfGiven check asks for the argument's truth first. A falsy nonlinear_function such as None
// skips the lookup, and a truthy one must be a member of the model's non-linear functions or the
// call raises ValueError with the message shown.
const Creation subsoil{
    "Subsoil", Subsoils,
    {{"nonlinear_function", NonlinearFunctions, "Non-linear function not defined in current model", IfGiven}},
    {new_id(), name_arg(), p("stiffness"), p("c1x"), p("c1y"), p("c1z"), p("nonlinear_function"), p("c2x"),
     p("c2y"), p("is_drained"), p("water_air_in_clay_subgrade"), p("specific_weight"), p("fi"), p("sigma_oc"),
     p("c"), p("cu")},
};

// No reference checks: the material is passed to the class without being looked up in the model.
const Creation orthotropy{
    "Orthotropy", OrthotropyObjects,
    {},
    {new_id(), name_arg(), p("material"), p("thickness"), p("D11"), p("D22"), p("D12"), p("D33"), p("D44"),
     p("D55"), p("d11"), p("d22"), p("d12"), p("d33"), p("kxy"), p("kyx")},
};

// The selection record of every selected object: {"id", "name", "type"}.
int selection_records(Call& c, Ref* prepared) {
    // If PyList_New fails, `it` stays empty and the function returns -1 with that allocation error
    // set.
    Ref records(PyList_New(0));
    Ref it(records ? PyObject_GetIter(c.arg<"objects">()) : nullptr);
    if (!it) return -1;
    // PyIter_Next returns nullptr both at the end and on error. `hold` owns each item for the loop
    // body, and the PyErr_Occurred test after the loop tells the two cases apart.
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        // The four reads run in record order, each only if the previous one succeeded, so the
        // first missing attribute is the error raised. The type name comes from __class__, which
        // an object may override, not from its C-level type.
        Ref oid(read_attr(item, id<"_object_id">()));
        Ref name(oid ? read_attr(item, id<"_name">()) : nullptr);
        Ref cls(name ? read_attr(item, id<"__class__">()) : nullptr);
        Ref type(cls ? read_attr(cls.get(), id<"__name__">()) : nullptr);
        if (!type) return -1;
        Ref record(PyDict_New());
        // Any failed insertion stops the loop; the partly built list is released by its Ref and
        // nothing reaches `prepared`.
        if (!record || PyDict_SetItem(record.get(), id<"id">(), oid.get()) < 0 ||
            PyDict_SetItem(record.get(), id<"name">(), name.get()) < 0 ||
            PyDict_SetItem(record.get(), id<"type">(), type.get()) < 0 ||
            PyList_Append(records.get(), record.get()) < 0)
            return -1;
    }
    if (PyErr_Occurred()) return -1;
    // Slot 0 is the one prepared_arg(0) in the selection table reads. An empty objects argument
    // gives an empty list, and an object listed twice gives two records.
    prepared[0] = std::move(records);
    return 0;
}

// Only the records reach the Selection constructor, as its third positional argument after id and
// name, not the objects themselves. selection_records runs before the id count and the class
// lookup, so a bad object fails the call before the model's list is read.
const Creation selection{
    "Selection", Selections,
    {},
    {new_id(), name_arg(), prepared_arg(0)},
    nullptr,
    selection_records,
};

// No new_id or name_arg, so neither an id nor a name is passed. The two checks run in listed
// order, before the class is looked up.
const Creation arbitrary_profile_span{
    "ArbitraryProfileSpan", ArbitraryProfileSpans,
    {
        {"cross_section_start", CrossSections, "Cross-section start not defined in current model"},
        {"cross_section_end", CrossSections, "Cross-section end not defined in current model"},
    },
    {p("length"), p("type_of_css"), p("cross_section_start"), p("cross_section_end"), p("alignment")},
};

// Like the circular tables below, the id comes from the cross-section count, the name is passed as
// given, and the dimensions follow positionally. The material is not checked against the model.
const Creation rectangular{
    "RectangularCrossSection", CrossSections, {}, {new_id(), name_arg(), p("material"), p("width"), p("height")},
};

const Creation circular{
    "CircularCrossSection", CrossSections, {}, {new_id(), name_arg(), p("material"), p("diameter")},
};

// Same shape as the circular table, with the wall thickness appended after the diameter.
const Creation circular_hollow{
    "CircularHollowCrossSection", CrossSections, {},
    {new_id(), name_arg(), p("material"), p("diameter"), p("thickness")},
};

// The two materials go positionally in parameter order, material before material_2, then diameter
// and thickness.
const Creation circular_composed{
    "CircularComposedCrossSection", CrossSections, {},
    {new_id(), name_arg(), p("material"), p("material_2"), p("diameter"), p("thickness")},
};

// One list feeds both the class-call keywords (AS_KEYWORD) and the method parameters (AS_PARAM).
// Adding or removing a value here keeps the two in step; it expands to 24 entries.
#define SECTION_VALUES(X)                                                                                     \
    X(A) X(Ay) X(Az) X(AL) X(AD) X(cYUCS) X(cZUCS) X(alpha) X(Iy) X(Iz) X(Wely) X(Welz) X(Wply) X(Wplz)       \
    X(Mply_plus) X(Mply_min) X(Mplz_plus) X(Mplz_min) X(dy) X(dz) X(It) X(Iw) X(beta_y) X(beta_z)

// #v stringizes each entry, so X(Iy) becomes kw("Iy"). The trailing comma is accepted inside the
// brace list.
#define AS_KEYWORD(v) kw(#v),
// This makes 27 class-call arguments: id, name and material positionally, then the 24 values by
// keyword in list order. make_plan raises SystemError on the first call if the total exceeds
// kMaxParams.
const Creation numerical{
    "NumericalCrossSection", CrossSections, {},
    {new_id(), name_arg(), p("material"), SECTION_VALUES(AS_KEYWORD)},
};
#undef AS_KEYWORD

// The "CS" prefix makes the id count come before the class lookup, and gives a falsy name a
// default. With three cross-sections present the id is 4 and the name "CS4". Method parameter
// order differs from the class-call order; make_plan matches them by name.
const Creation library{
    "LibraryCrossSection", CrossSections, {},
    {new_id(), name_arg(), p("material"), p("section"), p("profile")},
    "CS",
};

// No id is passed. name, element_type and points go positionally, material by keyword, and an
// opening may leave it at its default.
const Creation general_element{
    "GeneralCrossSectionElement", GeneralCrossSectionElements, {},
    {name_arg(), p("element_type"), p("points"), kw("material")},
};

// Exactly one polygon; its material becomes the cross-section's:
//     polygons = [e for e in elements if e._element_type == GeneralCrossSectionElement.Type.POLYGON]
// (the member read for each element, after its type: none for no elements).
int polygon_material(Call& c, Ref* prepared) {
    // The Each check in the general table has already required every element to be registered,
    // since run_creation finishes all checks before calling prepare.
    Ref it(PyObject_GetIter(c.arg<"elements">()));
    if (!it) return -1;
    Ref polygons(PyList_New(0));
    if (!polygons) return -1;
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        Ref type(read_attr(item, id<"_element_type">()));
        // POLYGON is fetched afresh for each element, only after that element's type was read.
        // With no elements nothing is fetched at all.
        Ref polygon = type ? global(c, {"GeneralCrossSectionElement", "Type", "POLYGON"}) : Ref();
        // equals yields -1 on error, else 0 or 1. A failed type or POLYGON read also arrives here
        // as -1 with its error set.
        int eq = polygon ? equals(type.get(), polygon.get()) : -1;
        if (eq < 0) return -1;
        if (eq && PyList_Append(polygons.get(), item) < 0) return -1;
    }
    if (PyErr_Occurred()) return -1;
    // if len(polygons) != 1: ...
    int other_count;
    // When builtins_plain() holds, the list's own size is compared directly. Otherwise `len` is
    // resolved as the module would resolve it and called, and the result is compared with 1
    // through differs.
    if (builtins_plain()) {
        other_count = PyList_GET_SIZE(polygons.get()) != 1;
    } else {
        Ref len = lookup_name(c, id<"len">());
        Ref n = len ? call_found(len.get(), {polygons.get()}) : Ref();
        Ref one(n ? PyLong_FromLong(1) : nullptr);
        other_count = one ? differs(n.get(), one.get()) : -1;
    }
    if (other_count < 0) return -1;
    // Zero polygons (an empty elements or only openings) and two or more polygons raise the same
    // ValueError.
    if (other_count) return value_error("GeneralCrossSection should contain (only) one element of type POLYGON");
    // cast(Material, polygon._material), as the module names them now.
    Ref cast = global(c, {"cast"});
    Ref material_cls(cast ? global(c, {"Material"}) : Ref());
    // The new reference is to polygons[0], the only entry once the count check has passed.
    Ref found(material_cls ? PySequence_GetItem(polygons.get(), 0) : nullptr);
    Ref material(found ? read_attr(found.get(), id<"_material">()) : nullptr);
    if (!material) return -1;
    PyObject* args[] = {material_cls.get(), material.get()};
    // The result fills slot 0, which the general table passes after id and name. On failure the
    // call's error remains set and -1 is returned.
    prepared[0] = Ref(PyObject_Vectorcall(cast.get(), args, 2, nullptr));
    return prepared[0] ? 0 : -1;
}

// The class call is GeneralCrossSection(id, name, material, elements). With five cross-sections
// present and a falsy name, the id is 6 and the name "CS6".
const Creation general{
    "GeneralCrossSection", CrossSections,
    {{"elements", GeneralCrossSectionElements, "One or more elements not defined in current model", Each}},
    {new_id(), name_arg(), prepared_arg(0), p("elements")},
    "CS",
    polygon_material,
};

}  // namespace

// The layer method is a hand-written Def around create_layer. Every other entry binds one of the
// tables above through creator<>.
Defs parts_creators() {
// Defined here so the numerical method's parameters are keyword-only optional floats built from
// the same SECTION_VALUES list; it is undefined before the function ends.
#define AS_PARAM(v) kw_opt(#v, "float"),
    // name may be passed positionally or by keyword; the other three parameters are keyword-only
    // and optional.
    Def layer{"create_layer", {
        opt("name", "str"),
        kw_opt("comment", "str"),
        kw_opt("structural_model_only", "bool"),
        kw_opt("current_used_activity", "bool"),
    }, "Layer",
        "Create a layer.\n"
        "\n"
        ":param name: name of the layer; default 'Layer{i}'\n"
        ":param comment: remark on the layer\n"
        ":param structural_model_only: true to keep the layer out of the calculation\n"
        ":param current_used_activity: whether the layer is shown on screen\n"
        ":return: the new layer\n", Deco::None, create_layer};
    // Each parameter name a table's p(), check or name entry refers to must appear in the matching
    // list here. Otherwise make_plan raises SystemError ("has no parameter") on the method's first
    // call.
    return {
        layer,
        creator<concrete>("update_concrete_material", {
            req("object_id", "int"),
            req("name", "str"),
            req("part", "Concrete.ECPart"),
            opt("thermal_expansion", "float"),
            opt("unit_mass", "float"),
            opt("wet_density", "float"),
            opt("e_modulus", "float"),
            opt("poisson", "float"),
            opt("g_modulus", "float"),
            opt("log_decrement", "float"),
            opt("specific_heat", "float"),
            opt("thermal_conductivity", "float"),
            kw_opt("fck", "float"),
        }, "Concrete",
            "Update the properties of a concrete material of the struva project.\n"
            "\n"
            ":param object_id: id of the material in the struva project\n"
            ":param name: name of the material\n"
            ":param part: part of the Eurocode that applies\n"
            ":param thermal_expansion: thermal expansion [m/mK]\n"
            ":param unit_mass: unit mass [kg/m3]\n"
            ":param wet_density: wet density [kg/m3]\n"
            ":param e_modulus: Young's modulus [Pa]\n"
            ":param poisson: Poisson ratio\n"
            ":param g_modulus: shear modulus [Pa]\n"
            ":param log_decrement: logarithmic decrement\n"
            ":param specific_heat: specific heat [J/kgK]\n"
            ":param thermal_conductivity: thermal conductivity [W/mK]\n"
            ":param fck: characteristic compressive cylinder strength [Pa]\n"
            ":return: the concrete material update\n"),
        creator<nonlinear_function>("create_nonlinear_function", {
            req("name", "str"),
            req("function_type", "NonLinearFunction.Type"),
            req("positive_end", "NonLinearFunction.Support"),
            req("negative_end", "NonLinearFunction.Support"),
            req("impulse", "List[Tuple[float, float]]"),
        }, "NonLinearFunction",
            "Create a non-linear function.\n"
            "\n"
            ":param name: name of the function\n"
            ":param function_type: kind of function\n"
            ":param positive_end: kind of support at the positive end\n"
            ":param negative_end: kind of support at the negative end\n"
            ":param impulse: X-Y pairs of the function: [m, N] for TRANSLATION, [rad, Nm] for ROTATION and "
            "[m, Pa] for NONLINEAR_SUBSOIL\n"
            ":return: the new non-linear function\n"),
        creator<subsoil>("create_subsoil", {
            req("name", "str"),
            kw_req("stiffness", "float"),
            kw_opt("c1x", "float"),
            kw_opt("c1y", "float"),
            kw_opt("c1z", "Subsoil.C1z"),
            kw_opt("nonlinear_function", "NonLinearFunction"),
            kw_opt("c2x", "float"),
            kw_opt("c2y", "float"),
            kw_opt("is_drained", "bool"),
            kw_opt("water_air_in_clay_subgrade", "bool"),
            kw_opt("specific_weight", "float"),
            kw_opt("fi", "float"),
            kw_opt("sigma_oc", "float"),
            kw_opt("c", "float"),
            kw_opt("cu", "float"),
        }, "Subsoil",
            "Create a subsoil.\n"
            "\n"
            ":param name: name of the subsoil\n"
            ":param stiffness: stiffness c1z [N/m3]\n"
            ":param c1x: stiffness c1x [N/m3]\n"
            ":param c1y: stiffness c1y [N/m3]\n"
            ":param c1z: kind of the c1z stiffness\n"
            ":param nonlinear_function: non-linear function of this model, used when c1z is NONLINEAR_FUNCTION\n"
            ":param c2x: stiffness c2x [N/m]\n"
            ":param c2y: stiffness c2y [N/m]\n"
            ":param is_drained: true for drained soil\n"
            ":param water_air_in_clay_subgrade: water and air in a clay subgrade\n"
            ":param specific_weight: specific weight [kg/m3]\n"
            ":param fi: angle fi' [deg]\n"
            ":param sigma_oc: sigma oc [Pa]\n"
            ":param c: c' [Pa]\n"
            ":param cu: cu [Pa]\n"
            ":return: the new subsoil\n"),
        creator<orthotropy>("create_orthotropy", {
            req("name", "str"),
            req("material", "Material"),
            req("thickness", "float"),
            opt("D11", "float"),
            opt("D22", "float"),
            opt("D12", "float"),
            opt("D33", "float"),
            opt("D44", "float"),
            opt("D55", "float"),
            opt("d11", "float"),
            opt("d22", "float"),
            opt("d12", "float"),
            opt("d33", "float"),
            opt("kxy", "float"),
            opt("kyx", "float"),
        }, "Orthotropy",
            "Create an orthotropy.\n"
            "\n"
            ":param name: name of the orthotropy\n"
            ":param material: material of the orthotropy\n"
            ":param thickness: thickness of the plate or wall [m]\n"
            ":param D11: plate stiffness parameter D11 [Nm]\n"
            ":param D22: plate stiffness parameter D22 [Nm]\n"
            ":param D12: plate stiffness parameter D12 [Nm]\n"
            ":param D33: plate stiffness parameter D33 [Nm]\n"
            ":param D44: plate stiffness parameter D44 [N/m]\n"
            ":param D55: plate stiffness parameter D55 [N/m]\n"
            ":param d11: membrane stiffness parameter d11 [N/m]\n"
            ":param d22: membrane stiffness parameter d22 [N/m]\n"
            ":param d12: membrane stiffness parameter d12 [N/m]\n"
            ":param d33: membrane stiffness parameter d33 [N/m]\n"
            ":param kxy: stiffness coefficient kxy [N/m]\n"
            ":param kyx: stiffness coefficient kyx [N/m]\n"
            ":return: the new orthotropy\n"),
        creator<selection>("create_selection", {
            req("name", "str"),
            req("objects", "List[StruvaObject]"),
        }, "Selection",
            "Create a named selection of model objects.\n"
            "\n"
            ":param name: name of the selection\n"
            ":param objects: the selected objects\n"
            ":return: the new selection\n"),
        creator<arbitrary_profile_span>("create_arbitrary_profile_span", {
            req("length", "float"),
            req("type_of_css", "ArbitraryProfileSpan.TypeOfCss"),
            req("cross_section_start", "CrossSection"),
            req("cross_section_end", "CrossSection"),
            req("alignment", "ArbitraryProfileSpan.Alignment"),
        }, "ArbitraryProfileSpan",
            "Create a span of an arbitrary profile.\n"
            "\n"
            ":param length: length of the span\n"
            ":param type_of_css: kind of cross-section of the span\n"
            ":param cross_section_start: cross-section at the start of the span\n"
            ":param cross_section_end: cross-section at the end of the span\n"
            ":param alignment: alignment of the span\n"
            ":return: the new span\n"),
        creator<rectangular>("create_rectangular_cross_section", {
            req("name", "str"),
            req("material", "Material"),
            req("width", "float"),
            req("height", "float"),
        }, "RectangularCrossSection",
            "Create a rectangular cross-section.\n"
            "\n"
            ":param name: name of the cross-section\n"
            ":param material: material of the cross-section\n"
            ":param width: width [m]\n"
            ":param height: height [m]\n"
            ":return: the new cross-section\n"),
        creator<circular>("create_circular_cross_section", {
            req("name", "str"),
            req("material", "Material"),
            req("diameter", "float"),
        }, "CircularCrossSection",
            "Create a circular cross-section.\n"
            "\n"
            ":param name: name of the cross-section\n"
            ":param material: material of the cross-section\n"
            ":param diameter: diameter [m]\n"
            ":return: the new cross-section\n"),
        creator<circular_hollow>("create_circular_hollow_cross_section", {
            req("name", "str"),
            req("material", "Material"),
            req("diameter", "float"),
            req("thickness", "float"),
        }, "CircularHollowCrossSection",
            "Create a circular hollow cross-section.\n"
            "\n"
            ":param name: name of the cross-section\n"
            ":param material: material of the cross-section\n"
            ":param diameter: diameter [m]\n"
            ":param thickness: wall thickness [m]\n"
            ":return: the new cross-section\n"),
        creator<circular_composed>("create_circular_composed_cross_section", {
            req("name", "str"),
            req("material", "Material"),
            req("material_2", "Material"),
            req("diameter", "float"),
            req("thickness", "float"),
        }, "CircularComposedCrossSection",
            "Create a circular composed cross-section.\n"
            "\n"
            ":param name: name of the cross-section\n"
            ":param material: outer material\n"
            ":param material_2: inner material\n"
            ":param diameter: diameter [m]\n"
            ":param thickness: thickness of the outer part [m]\n"
            ":return: the new cross-section\n"),
        creator<numerical>("create_numerical_cross_section", {
            req("name", "str"),
            req("material", "Material"),
            SECTION_VALUES(AS_PARAM)
        }, "NumericalCrossSection",
            "Create a numerical cross-section.\n"
            "\n"
            ":param name: name of the cross-section\n"
            ":param material: material of the cross-section\n"
            ":param A: cross-sectional area [m²]\n"
            ":param Ay: shear area in y-direction [m²]\n"
            ":param Az: shear area in z-direction [m²]\n"
            ":param AL: circumference per unit length [m²/m]\n"
            ":param AD: drying surface per unit length [m²/m]\n"
            ":param cYUCS: centroid in y-direction of the input axis system [mm]\n"
            ":param cZUCS: centroid in z-direction of the input axis system [mm]\n"
            ":param alpha: rotation angle of the axis system [deg]\n"
            ":param Iy: moment of inertia about the y-axis [m⁴]\n"
            ":param Iz: moment of inertia about the z-axis [m⁴]\n"
            ":param Wely: elastic section modulus about the y-axis [m³]\n"
            ":param Welz: elastic section modulus about the z-axis [m³]\n"
            ":param Wply: plastic section modulus about the y-axis [m³]\n"
            ":param Wplz: plastic section modulus about the z-axis [m³]\n"
            ":param Mply_plus: plastic moment about the y-axis for a positive moment [Nm]\n"
            ":param Mply_min: plastic moment about the y-axis for a negative moment [Nm]\n"
            ":param Mplz_plus: plastic moment about the z-axis for a positive moment [Nm]\n"
            ":param Mplz_min: plastic moment about the z-axis for a negative moment [Nm]\n"
            ":param dy: shear centre coordinate along y, measured from the centroid [mm]\n"
            ":param dz: shear centre coordinate along z, measured from the centroid [mm]\n"
            ":param It: torsional constant [m⁴]\n"
            ":param Iw: warping constant [m⁶]\n"
            ":param beta_y: mono-symmetry constant about the y-axis [mm]\n"
            ":param beta_z: mono-symmetry constant about the z-axis [mm]\n"
            ":return: the new cross-section\n"),
        creator<library>("create_library_cross_section", {
            req("section", "LibraryCrossSection.Section"),
            req("profile", "str"),
            req("material", "Material"),
            kw_opt("name", "str"),
        }, "LibraryCrossSection",
            "Create a cross-section from the struva library.\n"
            "\n"
            ":param section: kind of section\n"
            ":param profile: profile name with its dimensions as the library names it, e.g. 'SHS30/30/2.0'\n"
            ":param material: material of the cross-section\n"
            ":param name: name of the cross-section; default 'CS{i}'\n"
            ":return: the new cross-section\n"),
        creator<general_element>("create_general_cross_section_element", {
            req("name", "str"),
            req("element_type", "GeneralCrossSectionElement.Type"),
            req("points", "Sequence[Tuple[float, float]]"),
            kw_opt("material", "Material"),
        }, "GeneralCrossSectionElement",
            "Create a polygon or an opening of a general cross-section.\n"
            "\n"
            ":param name: name of the element\n"
            ":param element_type: POLYGON or OPENING\n"
            ":param points: outline of the element as coordinate pairs\n"
            ":param material: material of a polygon; an opening has none\n"
            ":return: the new element\n"),
        creator<general>("create_general_cross_section", {
            req("elements", "Sequence[GeneralCrossSectionElement]"),
            kw_opt("name", "str"),
        }, "GeneralCrossSection",
            "Create a general cross-section from one polygon and any number of openings.\n"
            "\n"
            ":param elements: the polygon and the openings of the cross-section\n"
            ":param name: name of the cross-section; default 'CS{i}'\n"
            ":return: the new cross-section\n"),
    };
#undef AS_PARAM
}

}  // namespace struva_model
