// Nodes, beams, cross links and arbitrary profiles.
#include "classes.hpp"

namespace struva {

const Group members_classes{};

}  // namespace struva
