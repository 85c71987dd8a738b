// Free loads.
#include "classes.hpp"

namespace struva {

const Group free_loads_classes{};

}  // namespace struva
