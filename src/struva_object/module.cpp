// Module kelmora.external.struva.object: the struva object model.
#include "classes.hpp"
#include <string_view>

namespace struva {
namespace {

// __all__, in its published order.
const char* const all_names[] = {
    "ArbitraryProfile", "ArbitraryProfileSpan", "AveragingStrip", "Beam", "CircularComposedCrossSection",
    "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection", "Concrete", "CrossLink",
    "CrossSection", "FreeLineLoad", "FreeLoad", "FreePointLoad", "FreeSurfaceLoad", "GeneralCrossSection",
    "GeneralCrossSectionElement", "HingeOnBeam", "HingeOnPlane", "IntegrationStrip", "InternalEdge", "Layer",
    "LibraryCrossSection", "LineForceSurface", "LineLoad", "LineMomentOnBeam", "LineMomentOnPlane", "LineSupport",
    "LineSupportLine", "LineSupportSurface", "LoadCase", "LoadCombination", "LoadGroup", "Material", "MeshSetup",
    "Node", "NonLinearFunction", "NonLinearLoadCombination", "NumericalCrossSection", "OpenSlab", "Orthotropy",
    "PermanentLoadCase", "Plane", "PointLoad", "PointLoadNode", "PointMomentNode", "PointSupport",
    "PointSupportLine", "ProjectData", "RectangularCrossSection", "ResultClass", "RigidArm", "StruvaObject",
    "SectionOnBeam", "SectionOnPlane", "Selection", "SolverSetup", "Subsoil", "SurfaceLoad",
    "SurfaceSupportSurface", "ThermalLoad", "ThermalSurfaceLoad", "VariableLoadCase",
};

// Concatenates the groups in this fixed order, each keeping its own internal order; the module
// receives its classes in this sequence.
std::vector<const ClassDecl*> creation_order() {
    std::vector<const ClassDecl*> out;
    for (const Group* g : {&base_classes, &cross_sections_classes, &members_classes, &hinges_planes_classes,
                           &line_supports_classes, &point_supports_classes, &load_cases_classes, &settings_classes,
                           &free_loads_classes, &line_loads_classes, &point_surface_loads_classes})
        out.insert(out.end(), g->begin(), g->end());
    return out;
}

// The published names of the classes this build declares.
std::vector<const char*> published(const std::vector<const ClassDecl*>& classes) {
    std::vector<const char*> out;
    for (const char* n : all_names)
        for (const ClassDecl* c : classes)
            if (std::string_view(c->name) == n) out.push_back(n);
    return out;
}

ModuleDecl make_module() {
    // The same class list feeds both the published names and the module's classes.
    auto classes = creation_order();
    ModuleDecl decl{
        "kelmora.external.struva.object",
        "object",
        "kelmora/external/struva/object.cpp",
        {
            {"abc", {"ABC", "abstractmethod"}},
            {"enum", {"Enum"}},
            {"typing", {"Dict", "Tuple", "List", "Union", "Any", "Optional", "Sequence"}},
        },
        published(classes),
        classes,
    };
    decl.import_text = ModuleDecl::ImportText::NameOnly;
    return decl;
}

// Kept at namespace scope so it outlives the init call that hands its address to module_init.
PyModuleDef definition;

}  // namespace
}  // namespace struva

// Python finds the entry point by the name PyInit_ followed by the module's short name "object".
PyMODINIT_FUNC PyInit_object(void) {
    // As a static local, the declaration is built on the first call only and stays alive for the
    // pointer passed on.
    static const rt::ModuleDecl decl = struva::make_module();
    return rt::module_init(&struva::definition, &decl);
}
