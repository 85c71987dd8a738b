// The model document and the template request that turns it into the struva
// input XML and its definition file.
#include "creation.hpp"

namespace struva_model {

Defs document_defs() { return {}; }

}  // namespace struva_model
