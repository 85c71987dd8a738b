// Every class of the struva object module, in creation order.
#pragma once
#include "common.hpp"

namespace struva {

// Root and basic objects
extern const ClassDecl StruvaObject, Layer, Material, NonLinearFunction, Subsoil, Orthotropy, Selection;

}  // namespace struva
