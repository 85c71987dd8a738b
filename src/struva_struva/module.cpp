// Module kelmora.external.struva.struva: the struva model builder.
#include "classes.hpp"

namespace struva_model {
namespace {

// Standard modules bound under a name of their own: (name, module, attribute path).
int bind_modules(Exec& x) {
    static const char* const modules[][2] = {
        {"base64", "base64"}, {"gzip", "gzip"}, {"json", "json"}, {"ET", "xml.etree.ElementTree"},
    };
    for (auto [name, module] : modules) {
        Ref m(PyImport_ImportModule(module));
        if (!m || PyDict_SetItemString(x.dict, name, m.get()) < 0) return -1;
    }
    return 0;
}

ModuleDecl make_module() {
    return ModuleDecl{
        "kelmora.external.struva.struva",
        "struva",
        "kelmora/external/struva/struva.cpp",
        {
            {"enum", {"Enum"}},
            {"io", {"BytesIO"}},
            {"typing", {"Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast", "Sequence"}},
            {"kelmora.core", {"_post_on_addon_endpoint", "File"}},
            {"kelmora.errors", {"ExecutionError", "InternalError", "StruvaParsingError"}},
            {"kelmora.geometry", {"Vector"}},
            {"kelmora.external.external_program", {"ExternalProgram", "_StreamedDict"}},
            {"kelmora.external.struva.object", {
                "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam",
                "CrossSection", "RectangularCrossSection", "CircularCrossSection", "LineSupportLine",
                "LineSupportSurface", "OpenSlab", "RigidArm", "Plane", "Node", "PointSupport", "LineLoad",
                "PointLoad", "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad", "FreeSurfaceLoad", "FreeLineLoad",
                "FreePointLoad", "LoadGroup", "LoadCase", "LoadCombination", "ResultClass", "PermanentLoadCase",
                "VariableLoadCase", "IntegrationStrip", "MeshSetup", "PointMomentNode", "HingeOnBeam",
                "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction", "Subsoil",
                "SurfaceSupportSurface", "CircularHollowCrossSection", "CircularComposedCrossSection",
                "HingeOnPlane", "Orthotropy", "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane",
                "InternalEdge", "Layer", "PointSupportLine", "NumericalCrossSection", "PointLoadNode",
                "SolverSetup", "LibraryCrossSection", "ProjectData", "CrossLink", "Selection", "StruvaObject",
                "AveragingStrip", "GeneralCrossSection", "GeneralCrossSectionElement",
            }},
        },
        {"Model"},
        {&model_class()},
        bind_modules,
    };
}

PyModuleDef definition;

}  // namespace
}  // namespace struva_model

PyMODINIT_FUNC PyInit_struva(void) {
    static const rt::ModuleDecl decl = struva_model::make_module();
    return rt::module_init(&struva_model::definition, &decl);
}
