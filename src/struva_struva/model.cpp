// The struva `Model`: its constructor, its object lists and their read-only
// properties, and the class assembled from the runs of members of every file.
#include "creation.hpp"
#include "../runtime/lookup.hpp"
#include <deque>
#include <string>

namespace struva_model {

namespace {

// Index 0, 1 and 2 name the settings attributes in the same order as the classes in model_init and
// the settings entries in model_class, so callers must pass only those three values.
const char* settings_text(int i) {
    static const char* const texts[3] = {"_mesh_setup", "_solver_setup", "_project_data"};
    return texts[i];
}

// Each name is interned on first use and cached in its own slot; if intern gives null, the slot
// stays empty and the next call tries again.
PyObject* settings_attr(int i) {
    static PyObject* names[3] = {};
    if (!names[i]) names[i] = intern(settings_text(i));
    return names[i];
}

// The layers mapping is stored first, then one empty list per list kind, then the three settings,
// so a failure leaves only the attributes stored so far and returns null.
PyObject* model_init(Call& c) {
    PyObject* self = c.self();
    Ref layers(PyDict_New());
    if (!layers || store_attr(self, list_attr(Layers), layers.get()) < 0) return nullptr;
    // This loop stops before kLists; the layers mapping is not one of these lists and is stored
    // separately above.
    for (int i = 0; i < kLists; ++i) {
        Ref l(PyList_New(0));
        if (!l || store_attr(self, list_attr(List(i)), l.get()) < 0) return nullptr;
    }
    // Ordered to match settings_text, so MeshSetup fills _mesh_setup, SolverSetup fills
    // _solver_setup and ProjectData fills _project_data.
    static const char* const classes[3] = {"MeshSetup", "SolverSetup", "ProjectData"};
    for (int i = 0; i < 3; ++i) {
        // Slot 0 of c.a is self, so the three keyword arguments sit at 1, 2 and 3.
        PyObject* given = c.a[1 + i];
        // Truth decides, not identity with None: any falsy argument, such as None, is replaced by
        // a fresh default instance, and an error from its __bool__ is passed up.
        int t = PyObject_IsTrue(given);
        if (t < 0) return nullptr;
        Ref value;
        if (t) {
            value = Ref::borrow(given);
        } else {
            // The class is read through the module's globals at each call, so a rebound MeshSetup,
            // SolverSetup or ProjectData is the one instantiated.
            Ref cls = global(c, {classes[i]});
            if (!cls) return nullptr;
            value = Ref(PyObject_CallNoArgs(cls.get()));
        }
        if (!value || store_attr(self, settings_attr(i), value.get()) < 0) return nullptr;
    }
    Py_RETURN_NONE;
}

// A new tuple of the layers, in creation order.
PyObject* layers_tuple(Call& c) {
    // return tuple(self._layers.values()): the name read first.
    Ref tuple;
    // With non-plain builtins, tuple is looked up before self._layers is read, as Python evaluates
    // tuple(self._layers.values()); with plain builtins it stays empty and the host's tuple
    // conversion is used.
    if (!builtins_plain() && !(tuple = lookup_name(c, id<"tuple">()))) return nullptr;
    Ref layers(read_attr(c.self(), list_attr(Layers)));
    if (!layers) return nullptr;
    // The shortcut to the values list is taken only for an exact dict with plain builtins; any
    // other mapping has its own values() called.
    Ref values(PyDict_CheckExact(layers.get()) && !tuple ? PyDict_Values(layers.get())
                                                         : PyObject_CallMethodNoArgs(layers.get(), id<"values">()));
    if (!values) return nullptr;
    return tuple ? call_found(tuple.get(), {values.get()}).release() : PySequence_Tuple(values.get());
}

// The Def has no parameters and is marked as a property; attr names the instance attribute behind
// it, and body is the getter that runs.
Def property(const char* name, const char* returns, const char* attr, BodyFn body) {
    Def d{name, {}, returns, nullptr, Deco::Property, body};
    d.attr = attr;
    return d;
}

// A list property: the property `name` shows the list `_name` as a tuple, as
// `def name(self): return tuple(self._name)` does.
Def tuple_prop(const char* name, const char* returns) {
    // A deque is used because emplace_back never moves existing elements, so every c_str pointer
    // handed to a Def stays valid while the program runs.
    static std::deque<std::string> texts;
    // For name "nodes" this gives attr "_nodes" and the text "def nodes(self):\n    return
    // tuple(self._nodes)\n"; no native body is given.
    Def d = property(name, returns, texts.emplace_back(std::string("_") + name).c_str(), nullptr);
    d.python = texts.emplace_back(std::string("def ") + name + "(self):\n    return tuple(self._" + name + ")\n")
                   .c_str();
    return d;
}

// The class docstring; the raw string starts with a newline, so the text starts on its own line.
const char* const model_doc = R"(
Model object with which a struva model is created and its input XML file generated; that file in its turn
serves as input of :class:`~.struva.StruvaAnalysis`.

Example

.. code-block:: python

    from kelmora.external.struva.struva import Model
    from kelmora.external.struva.object import LoadCase, LoadCombination, LoadGroup, Material, PointSupport

    model = Model()

    node_1 = model.create_node('K1', 0, 0, 0)
    node_2 = model.create_node('K2', 5, 0, 0)
    cross_section = model.create_circular_cross_section('CS1', Material(1, 'C30/37'), 0.3)
    beam = model.create_beam(node_1, node_2, cross_section)

    freedom = tuple([PointSupport.Freedom.RIGID] * 6)
    stiffness = (0, 0, 0, 0, 0, 0)
    model.create_point_support('Sn1', node_1, PointSupport.Type.STANDARD, freedom, stiffness,
                               PointSupport.CSys.GLOBAL)

    load_group = model.create_load_group('LG1', LoadGroup.LoadOption.PERMANENT, LoadGroup.RelationOption.STANDARD)
    load_case = model.create_permanent_load_case('LC1', 'self weight', load_group,
                                                 LoadCase.PermanentLoadType.SELF_WEIGHT, LoadCase.Direction.NEG_Z)
    model.create_load_combination('C1', LoadCombination.Type.ENVELOPE_SERVICEABILITY, {load_case: 1})

    input_xml, input_def = model.generate_xml_input()
)";

}  // namespace

// Members of the class in this order: __init__ with three optional keyword settings, the layers
// property with its own body, one tuple property per object list, and three settings getters.
Defs model_container_defs() {
    Def init{"__init__", {
        kw_opt("mesh_setup", "MeshSetup"),
        kw_opt("solver_setup", "SolverSetup"),
        kw_opt("project_data", "ProjectData"),
    }, "None",
        ":param mesh_setup: mesh settings of the model; default mesh settings when not given\n"
        ":param solver_setup: solver settings of the model; default solver settings when not given\n"
        ":param project_data: project settings of the model; default project settings when not given\n", Deco::None, model_init};
    // The settings properties use get_attr to read their attributes, _mesh_setup, _solver_setup
    // and _project_data, which model_init fills.
    return {
        init,
        property("layers", "Tuple[Layer, ...]", "_layers", layers_tuple),
        tuple_prop("concrete_materials", "Tuple[Concrete, ...]"),
        tuple_prop("nonlinear_functions", "Tuple[NonLinearFunction, ...]"),
        tuple_prop("subsoils", "Tuple[Subsoil, ...]"),
        tuple_prop("orthotropy_objects", "Tuple[Orthotropy, ...]"),
        tuple_prop("selections", "Tuple[Selection, ...]"),
        tuple_prop("cross_sections", "Tuple[CrossSection, ...]"),
        tuple_prop("nodes", "Tuple[Node, ...]"),
        tuple_prop("beams", "Tuple[Beam, ...]"),
        tuple_prop("cross_links", "Tuple[CrossLink, ...]"),
        tuple_prop("arbitrary_profiles", "Tuple[ArbitraryProfile, ...]"),
        tuple_prop("hinges_on_beam", "Tuple[HingeOnBeam, ...]"),
        tuple_prop("hinges_on_plane", "Tuple[HingeOnPlane, ...]"),
        tuple_prop("sections_on_beam", "Tuple[SectionOnBeam, ...]"),
        tuple_prop("sections_on_plane", "Tuple[SectionOnPlane, ...]"),
        tuple_prop("planes", "Tuple[Plane, ...]"),
        tuple_prop("open_slabs", "Tuple[OpenSlab, ...]"),
        tuple_prop("internal_edges", "Tuple[InternalEdge, ...]"),
        tuple_prop("rigid_arms", "Tuple[RigidArm, ...]"),
        tuple_prop("point_supports", "Tuple[PointSupport, ...]"),
        tuple_prop("point_supports_line", "Tuple[PointSupportLine, ...]"),
        tuple_prop("line_supports_line", "Tuple[LineSupportLine, ...]"),
        tuple_prop("line_supports_surface", "Tuple[LineSupportSurface, ...]"),
        tuple_prop("surface_supports", "Tuple[SurfaceSupportSurface, ...]"),
        tuple_prop("load_cases", "Tuple[LoadCase, ...]"),
        tuple_prop("load_groups", "Tuple[LoadGroup, ...]"),
        tuple_prop("load_combinations", "Tuple[LoadCombination, ...]"),
        tuple_prop("nonlinear_load_combinations", "Tuple[NonLinearLoadCombination, ...]"),
        tuple_prop("result_classes", "Tuple[ResultClass, ...]"),
        tuple_prop("point_loads_node", "Tuple[PointLoadNode, ...]"),
        tuple_prop("point_loads", "Tuple[PointLoad, ...]"),
        tuple_prop("point_moments_node", "Tuple[PointMomentNode, ...]"),
        tuple_prop("line_loads", "Tuple[LineLoad, ...]"),
        tuple_prop("line_moments_on_beam", "Tuple[LineMomentOnBeam, ...]"),
        tuple_prop("line_moments_on_plane", "Tuple[LineMomentOnPlane, ...]"),
        tuple_prop("line_force_surface_list", "Tuple[LineForceSurface, ...]"),
        tuple_prop("surface_loads", "Tuple[SurfaceLoad, ...]"),
        tuple_prop("thermal_loads", "Tuple[ThermalLoad, ...]"),
        tuple_prop("thermal_surface_loads", "Tuple[ThermalSurfaceLoad, ...]"),
        tuple_prop("free_surface_loads", "Tuple[FreeSurfaceLoad, ...]"),
        tuple_prop("free_line_loads", "Tuple[FreeLineLoad, ...]"),
        tuple_prop("free_point_loads", "Tuple[FreePointLoad, ...]"),
        tuple_prop("integration_strips", "Tuple[IntegrationStrip, ...]"),
        tuple_prop("averaging_strips", "Tuple[AveragingStrip, ...]"),
        property("mesh_setup", "MeshSetup", "_mesh_setup", get_attr),
        property("solver_setup", "SolverSetup", "_solver_setup", get_attr),
        property("project_data", "ProjectData", "_project_data", get_attr),
    };
}

// The declaration is built once, on the first call, as a function-local static, and every later
// call gets the same object.
const ClassDecl& model_class() {
    static const ClassDecl decl = [] {
        ClassDecl d{"Model", nullptr, model_doc, {}};
        // What the constructor stores: the object lists, the layer mapping and the settings.
        for (int i = 0; i <= kLists; ++i) d.static_attributes.push_back(list_attr_text(List(i)));
        for (int i = 0; i < 3; ++i) d.static_attributes.push_back(settings_text(i));
        // Member order follows the order of these five runs, and each Def is moved out of its
        // temporary vector.
        for (Defs (*run)() : {model_container_defs, parts_creators, members_creators, loads_creators, document_defs})
            for (Def& def : run()) d.members.emplace_back(std::move(def));
        return d;
    }();
    return decl;
}

}  // namespace struva_model
