// Module kelmora.external.pelvor: the pelvor model, recorded as instructions,
// and its analysis job.
#include "classes.hpp"
#include "fast.hpp"

namespace pelvor {
namespace {

// Lists every class of the module by concatenating the twelve groups in the order written; each
// group keeps its own internal order, so a group's base classes, such as Object before Reference,
// stay ahead of the classes declared after them in that group.
std::vector<const ClassDecl*> creation_order() {
    std::vector<const ClassDecl*> out;
    for (const Group* g : {&analysis_classes, &record_classes, &reference_classes, &handle_classes,
                           &interface_base_classes, &first_interface_classes, &line_interface_classes,
                           &domain_classes, &support_classes, &load_classes, &section_result_classes,
                           &model_classes})
        out.insert(out.end(), g->begin(), g->end());
    // Returned by value, so make_module gets its own copy of the pointers, while the ClassDecl
    // objects themselves remain in their groups.
    return out;
}

ModuleDecl make_module() {
    // The fields in order are: dotted module name, short name, source path, the imports (each with
    // the names taken from it), the exported names, the class creation order, the fast start hook,
    // and two flags; classes such as _Point3D, _InstructionList and the _Reference kinds are
    // created but missing from the export list.
    return ModuleDecl{
        "kelmora.external.pelvor",
        "pelvor",
        "kelmora/external/pelvor.cpp",
        {
            {"base64", {}},
            {"abc", {"ABC", "abstractmethod"}},
            {"typing", {"List", "Tuple", "Any", "Dict", "Optional", "Iterator", "Union"}},
            {"enum", {"Enum", "auto"}},
            {"io", {"BytesIO"}},
            {".external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}},
            {"..core", {"File"}},
            {"..errors", {"ModelError"}},
        },
        {
            "PelvorAnalysis", "CircleArc", "CrossSection", "CrossSectionInterface", "Domain", "DomainInterface",
            "Line", "LineInterface", "LineSupport", "LineSupportInterface", "Load", "LoadCase",
            "LoadCaseInterface", "LoadCombination", "LoadCombinationInterface", "LoadInterface", "Material",
            "MaterialInterface", "Member", "Model", "Node", "NodeInterface", "NodeSupport",
            "NodeSupportInterface", "Object", "Reference", "ReferenceInterface", "ResultInterface", "Section",
            "SectionInterface",
        },
        creation_order(),
        fast::start,
        false,  // no __test__
        true,   // one module object, handed back to every later import
    };
}

// Has static storage because the module definition must outlive every module made from it; it is
// handed to rt::module_init together with the declaration.
PyModuleDef definition;

}  // namespace
}  // namespace pelvor

PyMODINIT_FUNC PyInit_pelvor(void) {
    // This is a function-local static, so it is built once on the first import and stays alive for
    // the process, since module_init keeps only a pointer to it.
    static const rt::ModuleDecl decl = pelvor::make_module();
    return rt::module_init(&pelvor::definition, &decl);
}
