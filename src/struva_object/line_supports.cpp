// Line and surface supports, open slabs and internal edges.
#include "classes.hpp"

namespace struva {

const Group line_supports_classes{};

}  // namespace struva
