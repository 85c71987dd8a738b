// Point supports, rigid arms and sections on beams.
#include "classes.hpp"

namespace struva {

const Group point_supports_classes{};

}  // namespace struva
