// Creation of layers, concrete material updates, non-linear functions,
// subsoils, orthotropy, selections, cross-sections and their parts.
#include "creation.hpp"

namespace struva_model {

Defs parts_creators() { return {}; }

}  // namespace struva_model
