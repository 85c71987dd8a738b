// Line loads on beams and plane edges.
#include "classes.hpp"

namespace struva {

const Group line_loads_classes{};

}  // namespace struva
