// Point, surface and thermal loads.
#include "classes.hpp"

namespace struva {

const Group point_surface_loads_classes{};

}  // namespace struva
