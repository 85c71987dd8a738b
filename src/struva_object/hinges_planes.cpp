// Hinges and planes.
#include "classes.hpp"

namespace struva {

const Group hinges_planes_classes{};

}  // namespace struva
