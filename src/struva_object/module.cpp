// Module kelmora.external.struva.object: the struva object model.
#include "classes.hpp"

namespace struva {
namespace {

const ModuleDecl object_module{
    "kelmora.external.struva.object",
    "object",
    "kelmora/external/struva/object.cpp",
    {
        {"abc", {"ABC", "abstractmethod"}},
        {"enum", {"Enum"}},
        {"typing", {"Dict", "Tuple", "List", "Union", "Any", "Optional", "Sequence"}},
    },
    {
        "Layer", "Material", "NonLinearFunction", "Orthotropy", "Selection", "StruvaObject", "Subsoil",
    },
    {
        &StruvaObject, &Layer, &Material, &NonLinearFunction, &Subsoil, &Orthotropy, &Selection,
    },
};

PyModuleDef definition;

}  // namespace
}  // namespace struva

PyMODINIT_FUNC PyInit_object(void) { return rt::module_init(&struva::definition, &struva::object_module); }
