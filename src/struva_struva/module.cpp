// Module kelmora.external.struva.struva: the struva model builder, the analysis
// job and the output reader.
#include "classes.hpp"
#include "road.hpp"

namespace struva {
namespace {

using namespace rt;

// run_imports in set_up executes these entries in order; names bound here are read later by
// globals lookups, such as ET.iterparse, StruvaParsingError and cast.
const std::vector<Import> imports = {
    {"base64"},
    {"gzip"},
    {"json"},
    {"xml.etree.ElementTree", 0, {}, "ET", {"etree", "ElementTree"}},
    {"enum", 0, {"Enum"}},
    {"io", 0, {"BytesIO"}},
    {"typing", 0, {"Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast", "Sequence"}},
    {"core", 3, {"_post_on_addon_endpoint", "File"}},
    {"errors", 3, {"ExecutionError", "InternalError", "StruvaParsingError"}},
    {"geometry", 3, {"Vector"}},
    {"external_program", 2, {"ExternalProgram", "_StreamedDict"}},
    {"object", 1, {
        "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam", "CrossSection",
        "RectangularCrossSection", "CircularCrossSection", "LineSupportLine", "LineSupportSurface", "OpenSlab",
        "RigidArm", "Plane", "Node", "PointSupport", "LineLoad", "PointLoad", "SurfaceLoad", "ThermalLoad",
        "ThermalSurfaceLoad", "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad", "LoadGroup", "LoadCase",
        "LoadCombination", "ResultClass", "PermanentLoadCase", "VariableLoadCase", "IntegrationStrip", "MeshSetup",
        "PointMomentNode", "HingeOnBeam", "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction",
        "Subsoil", "SurfaceSupportSurface", "CircularHollowCrossSection", "CircularComposedCrossSection",
        "HingeOnPlane", "Orthotropy", "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane", "InternalEdge",
        "Layer", "PointSupportLine", "NumericalCrossSection", "PointLoadNode", "SolverSetup", "LibraryCrossSection",
        "ProjectData", "CrossLink", "Selection", "StruvaObject", "AveragingStrip", "GeneralCrossSection",
        "GeneralCrossSectionElement"}},
};

// These become __all__ in this order, as interned strings.
const char* const all_names[] = {"CalcSetting", "Model", "OutputFileParser", "ResultType", "StruvaAnalysis"};

// The module's top-level statements, in order; __test__ follows.
int set_up(Exec& x) {
    x.line = 1;
    if (run_imports(x, imports) < 0) return -1;
    PyObject* json = nullptr;
    // A failed lookup is cleared and leaves json null, and the reference taken here is released
    // right after the call.
    if (PyDict_GetItemRef(x.dict, id<"json">(), &json) < 0) PyErr_Clear();
    struva_model::remember_json(json);
    Py_XDECREF(json);
    x.line = 2;
    Ref all(PyList_New(0));
    if (!all) return -1;
    for (const char* n : all_names) {
        Ref s(intern(n));
        if (!s || PyList_Append(all.get(), s.get()) < 0) return -1;
    }
    if (PyDict_SetItem(x.dict, id<"__all__">(), all.get()) < 0) return -1;
    // The calls short-circuit, so the first failure stops the rest; the enums come first, then
    // StruvaAnalysis, then Model, with OutputFileParser last.
    if (create_text_enum(x, calc_setting_enum) < 0 || create_text_enum(x, result_type_enum) < 0 ||
        run_class_statement(x, struva_analysis_class) < 0 || create_class(x, struva_model::model_class()) < 0)
        return -1;
    return run_class_statement(x, output_file_parser_class);
}

ModuleDecl make_module() {
    ModuleDecl decl{"kelmora.external.struva.struva", "struva", "kelmora/external/struva/struva.cpp", {}, {}, {},
                    set_up};
    decl.reuse_module = true;  // one module object, handed back to every later import
    return decl;
}

// Zero-initialised at namespace scope and passed to module_init by address on each init call.
PyModuleDef definition;

}  // namespace
}  // namespace struva

// The module declaration is built once, on the first init, and every call passes the same
// declaration and definition.
PyMODINIT_FUNC PyInit_struva(void) {
    static const rt::ModuleDecl decl = struva::make_module();
    return rt::module_init(&struva::definition, &decl);
}
